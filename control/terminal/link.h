// The link to the terminal as the front end sees it: the bytes written, and the questions
// whose answers say that the terminal has taken everything written before them. From these it
// learns the round trip, the rate the link carries, and whether one more frame may go without
// queuing more than the link takes; and it judges whether the picture is more than the link
// carries at full rate.
//
// The rate comes from the answers: each one tells how many bytes the terminal took since the
// one before, and in what time (a delivery rate, as TCP's BBR measures it). The largest of
// the last RateWindow sizes what may be queued; the bytes taken over a longer time, while
// frames waited, judge the picture. A terminal that answers no question gets frames at
// QuietRate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "control/terminal/input.h"
#include "control/terminal/timing.h"

class TerminalLink {
  public:
    // Frames go while fewer than this many are unanswered, whatever their bytes.
    static constexpr int AlwaysOwed = 2;
    // More frames go while the bytes unanswered are under this many round trips' worth at the
    // link's rate: the link is kept busy over a long hop, and never holds more than it takes.
    static constexpr int RoundTripsQueued = 2;
    // At most this many unanswered, however fast and far the link.
    static constexpr int MostOwed = 256;
    // The rate is the largest measured over this time.
    static constexpr int64_t RateWindow = 3'000'000'000;
    // No link is taken to carry more bytes a second than this.
    static constexpr int64_t MostRate = 10'000'000'000;
    // The bytes a second a terminal that answers nothing is sent: a modem's.
    static constexpr int64_t QuietRate = ModemRate;
    // The picture is judged over this time: if a quarter of its frames or more were held back
    // while the link queued, and the link took fewer bytes a second than the picture needs, it
    // is more than the link carries.
    static constexpr int64_t JudgedOver = 3'000'000'000;

    // The question the terminal answers (None: frames go at QuietRate), and what asking it
    // taught: the round trip, the longest answer, and the rate of a first burst (0: not
    // measured).
    void start(StatusQuestion question, int64_t roundTrip, int64_t longestAnswer, int64_t rate,
               int64_t now);
    StatusQuestion question() const { return question_; }

    // `count` bytes went to the terminal at `now`.
    void wrote(size_t count, int64_t now);
    // The question went out whole at `now`, after the bytes written so far.
    void asked(int64_t now);
    // The oldest question owed was answered at `now`.
    void answered(int64_t now);
    // Questions asked and not yet answered.
    int owed() const { return static_cast<int>(questions_.size()); }

    // Whether the next frame may go at `now`.
    bool mayWrite(int64_t now) const;
    // When it may go, where only time holds it back (a terminal that answers nothing); -1 when
    // answers do.
    int64_t writeTime() const { return question_ == StatusQuestion::None ? quietUntil_ : -1; }

    // The shortest time a question took to be answered, and the longest; 0 when none was.
    int64_t roundTrip() const { return roundTrip_; }
    int64_t longestAnswer() const { return longestAnswer_; }
    // Bytes a second the link has been seen to carry within RateWindow; 0: not known.
    int64_t rate(int64_t now) const;

    // A frame was shown at `now`; `heldBack` when the one before it never went.
    void frameShown(bool heldBack, int64_t now);
    // Whether the picture, needing `need` bytes a second to go at full rate, is more than the
    // link carries: judged once every JudgedOver; true once when it is.
    bool fallsShort(int64_t need, int64_t now);
    // The bytes a second the terminal took over the time last judged.
    int64_t carried() const { return carried_; }
    // A new picture: judged afresh from `now`.
    void judgeFrom(int64_t now);

  private:
    struct Question {
        int64_t askedAt;
        uint64_t bytes;          // written in all when it went out
        uint64_t priorDelivered; // taken by the terminal as far as known then
        int64_t priorTime;       // and when that became known
        int64_t priorAskedAt;    // when the question that told it went out
    };
    struct Sample {
        int64_t time;
        int64_t rate;
    };
    void addSample(int64_t rate, int64_t now);

    StatusQuestion question_ = StatusQuestion::Status;
    std::deque<Question> questions_;
    uint64_t written_ = 0;
    uint64_t delivered_ = 0;
    int64_t deliveredTime_ = 0;
    int64_t deliveredAskedAt_ = 0;
    int64_t roundTrip_ = 0;
    int64_t longestAnswer_ = 0;
    int64_t lastAnswer_ = 0;
    int64_t quietUntil_ = 0;
    std::deque<Sample> samples_; // falling rates, newest last: the first is the window's largest
    int64_t judgedFrom_ = 0;
    uint64_t deliveredFrom_ = 0;
    int64_t carried_ = 0;
    int shown_ = 0;
    int heldBack_ = 0;
};
