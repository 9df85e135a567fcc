// What the terminal sends back: the keys typed, and its answers to questions, both as
// escape sequences on the same line. Escape on its own is the Escape key; an Escape followed
// within EscapeWait by more bytes begins a sequence (a cursor key, Alt with a key, an
// answer), unless the next byte is another Escape: a key's sequence never holds two, so the
// first one was the key, and the second begins what follows it (often the terminal's answer
// to a status report, which comes every frame).
//
// While the terminal owes an answer, a lone ESC may be that answer's first byte, the rest
// delayed on a slow line: it then waits longer for what follows it. A '[' (which every
// answer has next) shows it was not the key; anything else after EscapeWait, or an ESC at
// any time (the answer itself, whole), shows it was.
//
// Nothing the terminal sends can hold the reader up: a key never needs more than the next
// byte to end it, and every ESC starts afresh. Strings (ESC P, ESC X, ESC ^, ESC _) are never
// asked for, so those bytes are Alt with a key, as typing Alt+] sends them. The one string
// asked for, a colour's value (OSC 4), is read as an answer while one is owed: from ESC ] to
// BEL or ESC \, and given up after StringMost bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "control/terminal/timing.h"

// An answer: a control sequence, ESC [ with an optional private marker, numbers and a final
// byte, such as ESC [ ? 63 ; 4 c or ESC [ 0 n; or an operating system command, ESC ] 4 ; 1 ;
// rgb:cdcd/0000/0000 ESC \, as final ']', the numbers before its first other character (4
// and 1) and the text from there.
struct TerminalReply {
    static constexpr int MaxParameters = 16;
    char marker = 0;       // '?', '=', '<' or '>' right after ESC [, or 0
    char intermediate = 0; // the last of the bytes ' ' to '/' before the final one, or 0
    char final = 0;        // '@' to '~'; ']' for an operating system command
    int count = 0;         // numbers given; an empty one counts as 0
    int parameters[MaxParameters] = {};
    char text[32] = {}; // an operating system command's text after its numbers, cut short

    int parameter(int i) const { return i < count ? parameters[i] : 0; }
    bool has(int value, int from) const; // one of parameters from..count-1 equals value
};

// The question the frames are paced by: the one the terminal answers. Every VT answers the
// status report (CSI 5 n: ESC [ 0 n); terminals that know only ANSI.SYS's sequences answer the
// cursor position report (CSI 6 n: ESC [ row ; column R); some terminals answer neither.
enum class StatusQuestion : uint8_t { None, Status, Cursor };

// The question's bytes, "" for None.
const char* questionText(StatusQuestion question);
// Whether `reply` answers the question.
bool answers(const TerminalReply& reply, StatusQuestion question);

class TerminalInput {
  public:
    // Bytes read at time `now` (nanoseconds on a monotonic clock).
    void feed(const uint8_t* bytes, size_t count, int64_t now);
    // The number of Escape keys pressed on their own, up to `now`; counted once.
    int takeEscapes(int64_t now);
    // When a lone Escape so far becomes the Escape key, if nothing follows it; -1: none waits.
    int64_t escapeDeadline() const {
        return state_ == State::Escape ? escapeTime_ + escapeWait_ : -1;
    }
    // The answers completed so far, in order; taking them empties the list.
    std::vector<TerminalReply> takeReplies();

    // Whether the terminal owes an answer from now on, and how long a lone ESC that arrives
    // meanwhile waits for the byte after it (at least EscapeWait).
    void setAnswerOwed(bool owed, int64_t wait) {
        owed_ = owed;
        answerWait_ = wait;
    }

    // The longest operating system command read as an answer.
    static constexpr int StringMost = 128;

  private:
    enum class State { Ground, Escape, Control, Shift3, String };
    void expire(int64_t now);
    void step(uint8_t byte, int64_t now);
    void escapeAt(int64_t now);

    State state_ = State::Ground;
    int64_t escapeTime_ = 0;
    int64_t escapeWait_ = EscapeWait;
    bool owed_ = false;
    int64_t answerWait_ = EscapeWait;
    int escapes_ = 0;
    bool started_ = false;       // the control sequence has more than ESC [ so far
    int stringLength_ = 0;       // the bytes of the string read so far
    bool stringNumbers_ = false; // only numbers and ';' in the string so far
    bool stringEnding_ = false;  // the ESC just read may be the string's terminator
    TerminalReply reply_;
    std::vector<TerminalReply> replies_;
};
