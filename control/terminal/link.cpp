#include "control/terminal/link.h"

#include <algorithm>

#include "control/terminal/timing.h"

namespace {

constexpr int64_t Second = 1'000'000'000;

} // namespace

void TerminalLink::start(StatusQuestion question, int64_t roundTrip, int64_t longestAnswer,
                         int64_t rate, int64_t now) {
    *this = TerminalLink{};
    question_ = question;
    roundTrip_ = roundTrip;
    longestAnswer_ = longestAnswer;
    deliveredTime_ = deliveredAskedAt_ = quietUntil_ = now;
    if (rate > 0) addSample(rate, now);
    judgeFrom(now);
}

void TerminalLink::wrote(size_t count, int64_t now) {
    if (count == 0) return;
    if (questions_.empty() && written_ == delivered_) {
        // After a pause: the time the terminal takes for these bytes starts now, not when it
        // last answered.
        deliveredTime_ = deliveredAskedAt_ = now;
    }
    written_ += count;
    if (question_ == StatusQuestion::None) {
        quietUntil_ = std::max(quietUntil_, now) + static_cast<int64_t>(count) * Second / QuietRate;
        delivered_ = written_; // nothing will say otherwise
    }
}

void TerminalLink::asked(int64_t now) {
    if (question_ == StatusQuestion::None) return;
    questions_.push_back({now, written_, delivered_, deliveredTime_, deliveredAskedAt_});
}

void TerminalLink::answered(int64_t now) {
    if (questions_.empty()) return;
    const Question question = questions_.front();
    questions_.pop_front();
    const int64_t took = std::max<int64_t>(now - question.askedAt, 1);
    roundTrip_ = roundTrip_ > 0 ? std::min(roundTrip_, took) : took;
    longestAnswer_ = std::max(longestAnswer_, took);
    lastAnswer_ = took;
    delivered_ = question.bytes;
    deliveredTime_ = now;
    deliveredAskedAt_ = question.askedAt;
    // The bytes taken since the answer known when this question went out, over the time since
    // that answer (or since the bytes went out, if the questions were sent in a burst faster
    // than the answers come back).
    const int64_t interval =
        std::max(now - question.priorTime, question.askedAt - question.priorAskedAt);
    if (interval > 0 && question.bytes > question.priorDelivered) {
        const uint64_t bytes =
            std::min<uint64_t>(question.bytes - question.priorDelivered, uint64_t{1} << 32);
        addSample(std::min<int64_t>(static_cast<int64_t>(bytes * Second / interval), MostRate),
                  now);
    }
}

void TerminalLink::addSample(int64_t rate, int64_t now) {
    while (!samples_.empty() && samples_.back().rate <= rate)
        samples_.pop_back();
    samples_.push_back({now, rate});
    while (samples_.front().time < now - RateWindow)
        samples_.pop_front();
}

int64_t TerminalLink::rate(int64_t now) const {
    for (const Sample& sample : samples_)
        if (sample.time >= now - RateWindow) return sample.rate;
    return 0;
}

bool TerminalLink::mayWrite(int64_t now) const {
    if (question_ == StatusQuestion::None) return now >= quietUntil_;
    if (owed() < AlwaysOwed) return true;
    if (owed() >= MostOwed) return false;
    // What the link carries in a round trip: bytes a second times microseconds, neither large
    // enough for that to overflow.
    const int64_t perRoundTrip =
        rate(now) * (std::min(roundTrip_, LongestAnswerWait) / 1'000) / 1'000'000;
    return written_ - delivered_ < static_cast<uint64_t>(RoundTripsQueued * perRoundTrip);
}

void TerminalLink::frameShown(bool heldBack, int64_t) {
    // Held back by the link, not while the frames that may go unanswered grow to fill a long
    // round trip: the link queues, and answers take half as long again as the shortest did.
    ++shown_;
    if (heldBack && lastAnswer_ * 2 >= roundTrip_ * 3) ++heldBack_;
}

bool TerminalLink::fallsShort(int64_t need, int64_t now) {
    if (now - judgedFrom_ < JudgedOver) return false;
    // While frames wait for it the link is busy: what it took over the time is its rate. (The
    // largest delivery rate overstates it where the link takes a burst faster.)
    const uint64_t bytes = std::min<uint64_t>(delivered_ - deliveredFrom_, uint64_t{1} << 32);
    carried_ = static_cast<int64_t>(bytes * static_cast<uint64_t>(Second) /
                                    static_cast<uint64_t>(now - judgedFrom_));
    const bool short_ = shown_ > 0 && heldBack_ * 4 >= shown_ && carried_ < need;
    judgeFrom(now);
    return short_;
}

void TerminalLink::judgeFrom(int64_t now) {
    judgedFrom_ = now;
    deliveredFrom_ = delivered_;
    shown_ = heldBack_ = 0;
}
