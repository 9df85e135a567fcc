// A file that appears under its name only once it is complete. A regular file (or a name not
// yet taken) is written unnamed in its directory (O_TMPFILE; where the file system has none, under
// a short hidden temporary name) and linked into place by commit(), so that nothing is left
// behind whatever ends the process, and an existing file is replaced only by a complete one,
// which takes over its mode, owner and group. A symbolic link keeps being one: the file it
// points to is the one replaced. On Windows the file has a hidden temporary name from the
// start, and the system deletes it when the process ends until it is renamed into place.
//
// A character device, FIFO or socket is written into directly, never replaced. The name "-"
// stands for standard output, which is written directly and only flushed; so does any other
// name for the file, FIFO or socket that standard output is (/dev/stdout, for one). Bytes for
// a FIFO, pipe or socket are written only as fast as its reader takes them, never blocking:
// a stop request (OutputStopRequested) ends the wait for a reader that takes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Set by the program: whether it has been asked to stop. While it has not, an output waits
// for its reader for as long as it takes; once it has, a FIFO that no reader has opened is
// abandoned at once, and a pipe, FIFO or socket whose reader takes nothing for a second.
extern bool (*OutputStopRequested)();

// What names a file for the check that two options do not name the same one: the device
// and inode of an existing file (or of standard output, for "-"), or else the absolute path
// that would be created.
struct FileIdentity {
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    std::string path;
    bool operator==(const FileIdentity& other) const;
};
FileIdentity fileIdentity(const std::string& path);

// Whether anything has this name, even a symbolic link to nothing. A name that cannot be
// looked at counts as free: creating the file then says why it failed.
bool nameTaken(const std::string& path);

class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { discard(); }

    // Whether frames may be written to `path` at all, checked before anything is opened: not
    // to a terminal, and not into the file, pipe or socket that standard error writes to,
    // where messages would be mixed into them. False, with error() set, if not.
    bool allowed(const std::string& path);
    // Starts the file; on failure returns false and error() says why. A directory, a missing
    // or unwritable directory and a name too long fail here, before anything is written. A
    // FIFO is opened once it has a reader: until then this waits, unless a stop is requested.
    bool open(const std::string& path);
    // Starts a file in `directory` whose name is chosen once it is complete, with claim();
    // until then messages call it `shownName`, the name it is meant to have.
    bool openUnnamed(const std::string& directory, const std::string& shownName);
    bool isOpen() const { return kind_ != Kind::None; }
    bool toStandardOutput() const { return kind_ == Kind::StandardOutput; }
    // False once any write has failed (the rest are skipped).
    bool write(const void* bytes, size_t count);
    // Records a failure that is not the system's, such as an encoder's; returns false.
    bool failWith(const std::string& what);
    bool failed() const { return !error_.empty(); }
    // Whether it failed only because a stop was requested while it waited for its reader.
    bool abandoned() const { return abandoned_; }
    // Flushes and syncs the file, leaving the name untouched. False, with error() set, on
    // failure.
    bool complete();
    // Completes the file if need be and gives it a name in the target's directory: with
    // `replace`, a temporary one that publish() renames over the target; without, the
    // target's own name, failing if it is taken (even by a dangling link). Everything that can
    // fail for want of room or rights fails here. False, with error() set, on failure.
    bool stage(bool replace = true);
    // Renames a staged file into place.
    bool publish();
    // Renames staged files into place as one: if any of them cannot be, those renamed before
    // it are put back (the files they replaced under their names again, the names that were
    // free freed again), the one that failed has error() set, and all of them are discarded.
    static bool publishAll(OutputFile* const* files, size_t count);
    // Completes a file started with openUnnamed() and gives it `name` in its directory if
    // nothing there has that name yet (not even a dangling link); a name taken is no failure,
    // the caller may try another.
    enum class Claim { Done, Taken, Failed };
    Claim claim(const std::string& name);
    // stage(replace), then publish().
    bool commit(bool replace = true) { return stage(replace) && publish(); }
    // Removes what was written, if it has a name of its own; closes the file.
    void discard();
    const std::string& error() const { return error_; }
    // The name for messages: the path, or "standard output".
    const std::string& name() const { return name_; }

  private:
    enum class Kind { None, StandardOutput, Special, Unnamed, Temporary };
    // What publishing did at the target's name, for putting it back.
    enum class Replaced {
        Nothing,
        Created,     // the name was free
        Exchanged,   // the replaced file now has the temporary name
        BackedUp,    // the replaced file has a second name, backup_
        Overwritten, // the replaced file is gone: the file system has neither way back
    };

    // What is written into rather than replaced, and opened each in its own way.
    enum class SpecialType { Device, Fifo, Socket };

    bool fail(const std::string& what);
    bool abandon(const std::string& what);
    bool flushBuffer();
    bool claimOrFail();
    // The rest are the system's (output_file_posix.cpp and output_publish_posix.cpp, where fd_
    // and directory_ are descriptors; output_file_windows.cpp and output_publish_windows.cpp,
    // where fd_ and held_ are handles and the directory is directoryName_).
    bool openSpecial(const std::string& path, SpecialType type);
    bool create(const std::string& directory, const std::string& base);
    bool writeOut(const uint8_t* bytes, size_t count);
    bool awaitReader();
    void closeFile();
    static std::string temporaryName();
    static uint64_t temporarySeed(); // this process's own, a different one each time
    void takeAttributes(const std::string& replaced);
    bool linkTo(const char* name);
    bool nameUnnamed();
    bool targetIsDirectory() const;
    bool replaceTarget();
    void putBack();
    void dropReplaced();

    Kind kind_ = Kind::None;
    intptr_t fd_ = -1;      // the file being written: a descriptor, or a handle (-1 is neither)
    bool mayStall_ = false; // a pipe, FIFO, socket or device: written only as it takes bytes
    std::vector<uint8_t> buffer_;
    int64_t stalledSince_ = -1;  // when, after a stop request, the reader last took nothing
    int directory_ = -1;         // the target's directory
    std::wstring directoryName_; // the same by its full name, ending in a separator (Windows)
    intptr_t held_ = -1;    // after writing, the temporary file's handle: closing it deletes the
                            // file until it is in place (Windows)
    std::string base_;      // the target's name in it
    std::string temporary_; // a name of ours in it, while the file has one
    std::string backup_;    // a second name of the replaced file, while publishing
    Replaced replaced_ = Replaced::Nothing;
    bool completed_ = false;
    bool staged_ = false;
    bool published_ = false;
    bool abandoned_ = false;
    std::string name_;
    std::string error_;
};
