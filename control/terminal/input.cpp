#include "control/terminal/input.h"

#include <algorithm>
#include <cstring>
#include <utility>

bool TerminalReply::has(int value, int from) const {
    for (int i = from; i < count; ++i)
        if (parameters[i] == value) return true;
    return false;
}

namespace {

// A digit of the answer's last number; a number grows no larger than 10 digits allow.
void addDigit(TerminalReply& reply, uint8_t digit) {
    if (reply.count == 0) reply.count = 1;
    int& value = reply.parameters[reply.count - 1];
    if (value < 100'000'000) value = value * 10 + (digit - '0');
}

// A ';': the next number begins (an empty first one counts as 0).
void nextNumber(TerminalReply& reply) {
    if (reply.count == 0) reply.count = 1;
    if (reply.count < TerminalReply::MaxParameters) ++reply.count;
}

} // namespace

const char* questionText(StatusQuestion question) {
    switch (question) {
    case StatusQuestion::Status:
        return "\033[5n";
    case StatusQuestion::Cursor:
        return "\033[6n";
    case StatusQuestion::None:
        break;
    }
    return "";
}

// ESC [ 0 n is "ready", ESC [ 3 n "malfunction": an answer all the same.
bool answers(const TerminalReply& reply, StatusQuestion question) {
    if (reply.marker != 0 || reply.intermediate != 0) return false;
    if (question == StatusQuestion::Status) return reply.final == 'n';
    return question == StatusQuestion::Cursor && reply.final == 'R';
}

void TerminalInput::expire(int64_t now) {
    if (state_ == State::Escape && now - escapeTime_ >= escapeWait_) {
        ++escapes_;
        state_ = State::Ground;
    }
}

void TerminalInput::feed(const uint8_t* bytes, size_t count, int64_t now) {
    expire(now);
    for (size_t i = 0; i < count; ++i)
        step(bytes[i], now);
}

int TerminalInput::takeEscapes(int64_t now) {
    expire(now);
    return std::exchange(escapes_, 0);
}

std::vector<TerminalReply> TerminalInput::takeReplies() {
    return std::exchange(replies_, {});
}

// An ESC arrived: it may be the Escape key, or begin a sequence.
void TerminalInput::escapeAt(int64_t now) {
    state_ = State::Escape;
    stringEnding_ = false;
    escapeTime_ = now;
    escapeWait_ = owed_ ? std::max(answerWait_, EscapeWait) : EscapeWait;
}

void TerminalInput::step(uint8_t byte, int64_t now) {
    constexpr uint8_t Esc = 0x1B;
    switch (state_) {
    case State::Ground:
        // Other keys are read and dropped.
        if (byte == Esc) escapeAt(now);
        return;
    case State::Escape:
        if (std::exchange(stringEnding_, false) && byte == '\\') {
            replies_.push_back(reply_); // ESC \ ended the string
            state_ = State::Ground;
            return;
        }
        if (byte == Esc) {
            // The terminal writes its answers whole, and they begin with ESC: this one is
            // an answer's (or the next key's), and the one before it was Escape on its own.
            ++escapes_;
            escapeAt(now);
            return;
        }
        if (byte != '[' && !(byte == ']' && owed_) && now - escapeTime_ >= EscapeWait) {
            // Late, and not the rest of an answer: the ESC was the key, this byte another.
            ++escapes_;
            state_ = State::Ground;
            return;
        }
        switch (byte) {
        case '[':
            reply_ = {};
            started_ = false;
            state_ = State::Control;
            return;
        case 'O': // a function or cursor key: one more byte
            state_ = State::Shift3;
            return;
        case ']': // while an answer is owed, a colour's value; otherwise Alt+]
            if (!owed_) {
                state_ = State::Ground;
                return;
            }
            reply_ = {};
            reply_.final = ']';
            stringLength_ = 0;
            stringNumbers_ = true;
            state_ = State::String;
            return;
        default: // Alt with a key
            state_ = State::Ground;
            return;
        }
    case State::Control:
        if (byte >= '<' && byte <= '?' && !started_) {
            reply_.marker = static_cast<char>(byte);
        } else if (byte >= '0' && byte <= '9') {
            addDigit(reply_, byte);
            started_ = true;
        } else if (byte == ';') {
            nextNumber(reply_);
            started_ = true;
        } else if (byte >= ' ' && byte <= '/') {
            reply_.intermediate = static_cast<char>(byte);
            started_ = true;
        } else if (byte >= '@' && byte <= '~') {
            reply_.final = static_cast<char>(byte);
            replies_.push_back(reply_);
            state_ = State::Ground;
        } else if (byte == Esc) {
            escapeAt(now); // broken off: a new sequence begins
        } else {
            state_ = State::Ground;
        }
        return;
    case State::Shift3:
        if (byte == Esc)
            escapeAt(now); // Alt+O, then something new
        else
            state_ = State::Ground;
        return;
    case State::String:
        if (byte == Esc) {
            escapeAt(now); // ESC \ ends it; anything else after the ESC begins something new
            stringEnding_ = true;
        } else if (byte == '\a') {
            replies_.push_back(reply_);
            state_ = State::Ground;
        } else if (++stringLength_ > StringMost) {
            state_ = State::Ground; // no answer is this long: typed, and dropped
        } else if (stringNumbers_ && byte >= '0' && byte <= '9') {
            addDigit(reply_, byte);
        } else if (stringNumbers_ && byte == ';') {
            nextNumber(reply_);
        } else {
            stringNumbers_ = false;
            const size_t length = std::strlen(reply_.text);
            if (length + 1 < sizeof reply_.text) reply_.text[length] = static_cast<char>(byte);
        }
        return;
    }
}
