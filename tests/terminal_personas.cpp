#include "tests/terminal_personas.h"

#include <cstdio>
#include <cstdlib>
#include <sys/ioctl.h>

#include "tests/terminal_screen.h"

const std::vector<TerminalPersona>& terminalPersonas() {
    static const std::vector<TerminalPersona> personas = {
        {.name = "xterm",
         .columns = 100,
         .rows = 40,
         .cellWidth = 10,
         .cellHeight = 20,
         .pixelSize = true,
         .answers = {{"\033[c", "\033[?63;1;2;4;6;9;15;16;22;28c"},
                     {"\033[?1;1;0S", "\033[?1;0;256S"},
                     {"\033[?2;1;0S", "\033[?2;0;1000;800S"},
                     {"\033[?1070$p", "\033[?1070;1$y"}},
         .tellsPalette = true},
        {.name = "mlterm",
         .columns = 80,
         .rows = 24,
         .cellWidth = 10,
         .cellHeight = 22,
         .pixelSize = true,
         .answers = {{"\033[c", "\033[?63;1;2;3;4;6;7;15;18;22;29c"},
                     {"\033[16t", "\033[6;22;10t"},
                     {"\033[14t", "\033[4;528;800t"},
                     {"\033[?1;1;0S", "\033[?1;0;1024S"},
                     {"\033[?2;1;0S", "\033[?1;3;0S"},
                     {"\033[?1070$p", "\033[?1070;0$y"}}},
        {.name = "syncterm",
         .columns = 80,
         .rows = 25,
         .cellWidth = 8,
         .cellHeight = 16,
         .pixelSize = false,
         .answers = {{"\033[c", "\033[=67;84;101;114;109;1;316c"},
                     {"\033[<c", "\033[<0;1;2;3;4;5;6;7c"},
                     {"\033[=3n", "\033[=3;16;8n"}},
         .term = "syncterm",
         .alternateScreen = false,
         .utf8 = false},
        {.name = "area",
         .columns = 120,
         .rows = 45,
         .cellWidth = 8,
         .cellHeight = 16,
         .pixelSize = false,
         .answers = {{"\033[c", "\033[?62;4;22c"}, {"\033[14t", "\033[4;720;960t"}}},
        {.name = "plain",
         .columns = 80,
         .rows = 24,
         .cellWidth = 10,
         .cellHeight = 20,
         .pixelSize = true,
         .answers = {{"\033[c", "\033[?62;1;6;22c"}}},
        {.name = "vt100",
         .columns = 80,
         .rows = 24,
         .cellWidth = 10,
         .cellHeight = 20,
         .pixelSize = true,
         .answers = {{"\033[c", "\033[?1;4c"}},
         .term = "vt100"},
        {.name = "eight-registers",
         .columns = 80,
         .rows = 24,
         .cellWidth = 10,
         .cellHeight = 20,
         .pixelSize = true,
         .answers = {{"\033[c", "\033[?62;4c"}, {"\033[?1;1;0S", "\033[?1;0;8S"}}},
        {.name = "no-cell-size",
         .columns = 80,
         .rows = 24,
         .cellWidth = 10,
         .cellHeight = 20,
         .pixelSize = false,
         .answers = {{"\033[c", "\033[?62;4c"}}},
        {.name = "huge-cell",
         .columns = 80,
         .rows = 24,
         .cellWidth = 10,
         .cellHeight = 20,
         .pixelSize = false,
         .answers = {{"\033[c", "\033[?63;4c"},
                     {"\033[16t", "\033[6;999999999;999999999t"},
                     {"\033[?1;1;0S", "\033[?1;0;999999999S"}}},
        {.name = "silent",
         .columns = 80,
         .rows = 24,
         .cellWidth = 10,
         .cellHeight = 20,
         .pixelSize = true,
         .answers = {},
         .statusReports = false,
         .cursorReports = false,
         .term = "",
         .utf8 = false},
        {.name = "xterm-stock",
         .columns = 80,
         .rows = 24,
         .cellWidth = 6,
         .cellHeight = 13,
         .pixelSize = true,
         .answers = {{"\033[c", "\033[?64;1;2;6;9;15;16;17;18;21;22;28c"}},
         .tellsPalette = true},
        {.name = "konsole",
         .columns = 100,
         .rows = 40,
         .cellWidth = 10,
         .cellHeight = 20,
         .pixelSize = true,
         .answers = {{"\033[c", "\033[?62;1;4c"},
                     {"\033[16t", "\033[6;20;10t"},
                     {"\033[14t", "\033[4;800;1000t"},
                     {"\033[?1;1;0S", "\033[?1;0;256S"},
                     {"\033[?2;1;0S", "\033[?2;0;16384;16384S"}},
         .term = "xterm-256color",
         .colorTerm = "truecolor",
         .registersPerImage = true,
         .tellsPalette = true,
         .bellEndsAnswers = true,
         .takesPalette = false},
        {.name = "ansi-bbs",
         .columns = 80,
         .rows = 25,
         .cellWidth = 8,
         .cellHeight = 16,
         .pixelSize = false,
         .answers = {},
         .statusReports = false,
         .term = "ansi",
         .alternateScreen = false,
         .utf8 = false},
        {.name = "graphics-area",
         .columns = 100,
         .rows = 40,
         .cellWidth = 10,
         .cellHeight = 20,
         .pixelSize = false,
         .answers = {{"\033[c", "\033[?63;4c"}, {"\033[?2;1;0S", "\033[?2;0;1000;800S"}}},
        {.name = "garbage-pixels",
         .columns = 80,
         .rows = 25,
         .cellWidth = 8,
         .cellHeight = 16,
         .pixelSize = false,
         .answers = {{"\033[c", "\033[?63;4c"}},
         .kernelPixels = 65535},
    };
    return personas;
}

const TerminalPersona* findPersona(const std::string& name) {
    for (const TerminalPersona& persona : terminalPersonas())
        if (name == persona.name) return &persona;
    return nullptr;
}

std::string answerTo(const TerminalPersona& persona, const TerminalScreen& screen, size_t index) {
    const std::string& question = screen.sequences[index];
    if (question == "\033[5n") return persona.statusReports ? "\033[0n" : "";
    if (question == "\033[6n")
        return persona.cursorReports ? "\033[" + std::to_string(screen.cursorRow() + 1) + ";" +
                                           std::to_string(screen.cursorColumn() + 1) + "R"
                                     : "";
    if (question.rfind("\033]4;", 0) == 0) {
        if (!persona.tellsPalette) return "";
        const int n = std::atoi(question.c_str() + 4);
        const uint32_t colour = screen.colourAsked(index);
        char answer[48];
        std::snprintf(answer, sizeof answer, "\033]4;%d;rgb:%02x%02x/%02x%02x/%02x%02x%s", n,
                      colour >> 16, colour >> 16, colour >> 8 & 255, colour >> 8 & 255,
                      colour & 255, colour & 255, persona.bellEndsAnswers ? "\a" : "\033\\");
        return answer;
    }
    for (const auto& [asked, answer] : persona.answers)
        if (asked == question) return answer;
    return "";
}

winsize personaWindowSize(const TerminalPersona& persona, int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    if (persona.kernelPixels != 0) {
        size.ws_xpixel = size.ws_ypixel = static_cast<unsigned short>(persona.kernelPixels);
    } else if (persona.pixelSize) {
        // As xterm reports it: the text area with its 2-pixel border around it.
        size.ws_xpixel = static_cast<unsigned short>(columns * persona.cellWidth + 4);
        size.ws_ypixel = static_cast<unsigned short>(rows * persona.cellHeight + 4);
    }
    return size;
}
