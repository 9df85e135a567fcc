// How long the terminal front end waits for the terminal, all in one place: for a lone ESC
// to become the Escape key, for the answers to its questions, and for the answers still on
// their way at the end. Times are nanoseconds on a monotonic clock.
#pragma once

#include <algorithm>
#include <cstdint>

// An ESC followed within this time by more bytes begins a sequence (a cursor key, Alt with a
// key); on its own it is the Escape key.
inline constexpr int64_t EscapeWait = 50'000'000;

// The first questions wait this long for their answers: a caller on the far side of the
// world, or behind a modem, answers within it. A terminal that answers nothing costs this
// much at the start.
inline constexpr int64_t FirstAnswerWait = 2'000'000'000;

// The least any later wait for answers lasts, however quickly the terminal answered before.
inline constexpr int64_t AnswerTimeout = 200'000'000;

// The bytes a second of the slowest link the front end waits for: a 56 kbit/s modem's.
inline constexpr int64_t ModemRate = 7'000;

// The longest wait for answers still owed, however slowly the terminal has answered.
inline constexpr int64_t LongestAnswerWait = 3'000'000'000;

// How long answers still owed are waited for, given the longest time the terminal has taken
// to answer so far: twice that, at least AnswerTimeout, at most LongestAnswerWait. Later
// questions at the start wait this long; at the end the program waits this long for the
// answers owed, so that none reaches the shell as typed keys; and a lone ESC while one is
// owed waits at most this long for the byte after it.
constexpr int64_t answerWait(int64_t longestAnswer) {
    return std::clamp(std::min(longestAnswer, LongestAnswerWait) * 2, AnswerTimeout,
                      LongestAnswerWait);
}
