#include "control/terminal/input.h"

#include <algorithm>
#include <utility>

bool TerminalReply::has(int value, int from) const {
    for (int i = from; i < count; ++i)
        if (parameters[i] == value) return true;
    return false;
}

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
        if (byte == Esc) {
            // The terminal writes its answers whole, and they begin with ESC: this one is
            // an answer's (or the next key's), and the one before it was Escape on its own.
            ++escapes_;
            escapeAt(now);
            return;
        }
        if (byte != '[' && now - escapeTime_ >= EscapeWait) {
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
        default: // Alt with a key
            state_ = State::Ground;
            return;
        }
    case State::Control:
        if (byte >= '<' && byte <= '?' && !started_) {
            reply_.marker = static_cast<char>(byte);
        } else if (byte >= '0' && byte <= '9') {
            if (reply_.count == 0) reply_.count = 1;
            int& value = reply_.parameters[reply_.count - 1];
            if (value < 100'000'000) value = value * 10 + (byte - '0');
            started_ = true;
        } else if (byte == ';') {
            if (reply_.count == 0) reply_.count = 1; // an empty first number
            if (reply_.count < TerminalReply::MaxParameters) ++reply_.count;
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
    }
}
