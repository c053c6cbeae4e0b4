#include "devicelink/qt/pump_wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace tarvolink::link {

void pumpWait(int ms)
{
    pumpWaitUntil(ms, {});
}

bool pumpWaitUntil(int ms, const std::function<bool()>& done)
{
    if (done && done())
        return true;
    if (ms <= 0)
        return false;
    const QDeadlineTimer deadline(ms, Qt::PreciseTimer);
    // The timer only exists to wake the dispatcher at the deadline, so the
    // wait sleeps in the dispatcher instead of polling. It is re-armed with
    // the remaining time each round: a timer that fires a fraction early must
    // not leave the loop waiting for an event that never comes.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    while (true) {
        const qint64 leftNs = deadline.remainingTimeNSecs();
        if (leftNs <= 0)
            return false;
        wake.start(static_cast<int>((leftNs + 999'999) / 1'000'000));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (done && done())
            return true;
    }
}

namespace {

// The caller's port, with `cancel` asked wherever the wait asks for Cancel.
class CancelTestPort final : public LinkPort {
public:
    CancelTestPort(LinkPort& port, const std::function<bool()>& cancel) : port_(port), cancel_(cancel) {}

    bool sendLine(std::string_view line) override { return port_.sendLine(line); }
    bool okFlag() const override { return port_.okFlag(); }
    bool errorFlag() const override { return port_.errorFlag(); }
    void clearFlags() override { port_.clearFlags(); }
    void pumpWait(int ms) override { port_.pumpWait(ms); }
    void waitForAnswer(int ms) override { port_.waitForAnswer(ms); }
    bool isConnected() const override { return port_.isConnected(); }
    bool cancelRequested() const override { return cancel_ && cancel_(); }

private:
    LinkPort& port_;
    const std::function<bool()>& cancel_;
};

}  // namespace

AckWait sendAndWait(LinkPort& port, std::string_view line, int attempts, int stepMs,
                    const std::function<bool()>& cancel)
{
    CancelTestPort watched(port, cancel);
    return sendAcknowledged(watched, line, attempts, stepMs);
}

}  // namespace tarvolink::link
