#include "tests/terminal_personas.h"

const std::vector<TerminalPersona>& terminalPersonas() {
    static const std::vector<TerminalPersona> personas = {
        {"xterm",
         100,
         40,
         10,
         20,
         true,
         {{"\033[c", "\033[?63;1;2;4;6;9;15;16;22;28c"},
          {"\033[?1;1;0S", "\033[?1;0;256S"},
          {"\033[?2;1;0S", "\033[?2;0;1000;800S"},
          {"\033[?1070$p", "\033[?1070;1$y"},
          {"\033[5n", "\033[0n"}}},
        {"mlterm",
         80,
         24,
         10,
         22,
         true,
         {{"\033[c", "\033[?63;1;2;3;4;6;7;15;18;22;29c"},
          {"\033[16t", "\033[6;22;10t"},
          {"\033[14t", "\033[4;528;800t"},
          {"\033[18t", "\033[8;24;80t"},
          {"\033[?1;1;0S", "\033[?1;0;1024S"},
          {"\033[?2;1;0S", "\033[?1;3;0S"},
          {"\033[?1070$p", "\033[?1070;0$y"},
          {"\033[5n", "\033[0n"}}},
        {"syncterm",
         80,
         25,
         8,
         16,
         false,
         {{"\033[c", "\033[=67;84;101;114;109;1;316c"},
          {"\033[<c", "\033[<0;1;2;3;4;5;6;7c"},
          {"\033[=3n", "\033[=3;16;8n"},
          {"\033[5n", "\033[0n"}}},
        {"area",
         120,
         45,
         8,
         16,
         false,
         {{"\033[c", "\033[?62;4;22c"}, {"\033[14t", "\033[4;720;960t"}, {"\033[5n", "\033[0n"}}},
        {"plain", 80, 24, 10, 20, true, {{"\033[c", "\033[?62;1;6;22c"}, {"\033[5n", "\033[0n"}}},
        {"vt100", 80, 24, 10, 20, true, {{"\033[c", "\033[?1;4c"}}},
        {"eight-registers",
         80,
         24,
         10,
         20,
         true,
         {{"\033[c", "\033[?62;4c"}, {"\033[?1;1;0S", "\033[?1;0;8S"}}},
        {"no-cell-size", 80, 24, 10, 20, false, {{"\033[c", "\033[?62;4c"}}},
        {"huge-cell",
         80,
         24,
         10,
         20,
         false,
         {{"\033[c", "\033[?63;4c"},
          {"\033[16t", "\033[6;999999999;999999999t"},
          {"\033[?1;1;0S", "\033[?1;0;999999999S"},
          {"\033[5n", "\033[0n"}}},
        {"silent", 80, 24, 10, 20, true, {}},
    };
    return personas;
}

const TerminalPersona* findPersona(const std::string& name) {
    for (const TerminalPersona& persona : terminalPersonas())
        if (name == persona.name) return &persona;
    return nullptr;
}

std::string answerTo(const TerminalPersona& persona, const std::string& question) {
    for (const auto& [asked, answer] : persona.answers)
        if (asked == question) return answer;
    return "";
}
