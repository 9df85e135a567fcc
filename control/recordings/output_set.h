// The files a run records, as one set: the frames for --raw, --rgb, --gif and --webp, and the
// last frame for --screenshot, each enlarged to the same PictureShape. They are opened
// together before any front end starts, take every shown frame, and at the end are put in
// place together: either every one of them is written whole under its name, or none is left
// (see OutputFile). Nothing here prints: each failure comes back as one line for the caller
// to show.
#pragma once

#include <cstdint>
#include <string>

#include "control/picture/picture.h"

// Where each recording goes: a file name, "-" for standard output, or empty when it is not
// asked for.
struct OutputPaths {
    std::string raw;
    std::string screenshot;
    std::string gif;
    std::string rgb;
    std::string webp;
};

enum class OutputsOpened {
    Opened,    // every file asked for is open
    Refused,   // one may not be written at all (a terminal, where standard error goes): none
               // was opened
    Failed,    // one could not be opened: none is left behind
    Abandoned, // a stop was requested while a FIFO waited for its reader: none is open
};

// Opens the files; anything but Opened comes with one line in `error` saying why.
OutputsOpened openOutputs(const OutputPaths& paths, PictureShape shape, std::string& error);
// Whether one of them is standard output.
bool outputsToStandardOutput();
// Whether frames go to a file (a screenshot alone is written only at the end).
bool framesToFile();

// Records a shown frame in every open file. False when a file could not be written: from then
// on nothing more is recorded, and finishing the set reports that failure.
bool recordFrame(const uint8_t* video, const uint8_t* dac);

// Writes what is written at the end and puts every file in place. False, with one line in
// `error`, if any of them failed: then none of them is left, and `abandoned` says whether it
// was only given up because its reader took nothing after a stop was requested.
bool publishOutputs(std::string& error, bool& abandoned);

// Removes every file opened, written or not.
void discardOutputs();
