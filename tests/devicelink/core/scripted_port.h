#pragma once
// A LinkPort for the transfer procedures' tests: a unit on a fake clock that
// answers each sent line as the test scripts it, after a chosen delay (a late
// answer still comes, after the next line went out, as a real unit's does),
// and can go away or have Cancel pressed at a chosen line. Waits cost no real
// time; the clock shows how long the procedure would have waited.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "devicelink/core/link_port.h"

namespace tarvolink::link::testing {

class ScriptedPort final : public LinkPort {
public:
    enum class Answer { Ok, Error, Silent };

    // Decides the answer to each line; every line is answered "OK" unless set.
    std::function<Answer(std::string_view line)> answer;
    // An answer raises its flag this long after its line was sent; `delay`,
    // when set, decides it per line instead.
    int answerDelayMs = 0;
    std::function<int(std::string_view line)> delay;
    // The unit goes away as this line (1-based) is sent; that line is lost.
    int unplugAtLine = 0;
    // Cancel is pressed while this line (1-based) waits for its answer.
    int cancelAtLine = 0;
    // Cancel is pressed once the fake clock reaches this (0: never).
    int64_t cancelAtMs = 0;
    // The write of this line (1-based) fails; the unit stays.
    int failWriteAtLine = 0;

    std::vector<std::string> sent;
    int64_t nowMs = 0;  // fake time spent waiting

    // Lines sent that begin with `prefix`.
    std::vector<std::string> sentStartingWith(std::string_view prefix) const
    {
        std::vector<std::string> out;
        for (const auto& line : sent)
            if (line.starts_with(prefix))
                out.push_back(line);
        return out;
    }

    bool sendLine(std::string_view line) override
    {
        sent.emplace_back(line);
        const int number = static_cast<int>(sent.size());
        if (number == unplugAtLine) {
            connected_ = false;
            pending_.clear();
        }
        if (number == cancelAtLine)
            requestCancel();
        if (!connected_ || number == failWriteAtLine)
            return false;
        const Answer reply = answer ? answer(line) : Answer::Ok;
        if (reply != Answer::Silent)
            pending_.push_back(Pending{nowMs + (delay ? delay(line) : answerDelayMs), reply});
        return true;
    }
    bool okFlag() const override { return ok_; }
    bool errorFlag() const override { return error_; }
    void clearFlags() override { ok_ = error_ = false; }
    void pumpWait(int ms) override
    {
        if (ms > 0)
            advanceTo(nowMs + ms);
    }
    void waitForAnswer(int ms) override
    {
        if (ms <= 0)
            return;
        int64_t until = nowMs + ms;
        if (!pending_.empty() && pending_.front().due <= until)
            until = std::max(nowMs, pending_.front().due);
        advanceTo(until);
    }
    bool isConnected() const override { return connected_; }

private:
    struct Pending {
        int64_t due;
        Answer reply;
    };
    void advanceTo(int64_t time)
    {
        nowMs = time;
        if (cancelAtMs > 0 && nowMs >= cancelAtMs)
            requestCancel();
        deliverDue();
    }
    void deliverDue()
    {
        while (!pending_.empty() && pending_.front().due <= nowMs) {
            (pending_.front().reply == Answer::Ok ? ok_ : error_) = true;
            pending_.pop_front();
        }
    }

    bool connected_ = true;
    bool ok_ = false;
    bool error_ = false;
    std::deque<Pending> pending_;  // in the order the lines went out
};

}  // namespace tarvolink::link::testing
