#include "devicelink/qt/pump_wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include "devicelink/core/connection_record.h"
#include "devicelink/qt/usb_comms.h"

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

AckResult sendAndWait(USBcomms& comms, TfrmUSB& usb, std::string_view line, int attempts, int stepMs,
                      const std::function<bool()>& cancel)
{
    comms.okFlag = 0;
    comms.errorFlag = 0;
    usb.sendLine(line);
    const auto answered = [&comms] { return comms.okFlag != 0 || comms.errorFlag != 0; };
    for (int attempt = 1;; ++attempt) {
        // A refusal wins over an "OK" that arrived in the same transfer.
        if (comms.errorFlag)
            return AckResult::Error;
        if (comms.okFlag)
            return AckResult::Ok;
        if (attempt >= attempts)
            return AckResult::NoAnswer;
        if (cancel && cancel())
            return AckResult::Cancelled;
        if (!usb.isConnected())
            return AckResult::Disconnected;
        pumpWaitUntil(stepMs, answered);
    }
}

const char* toString(AckResult result)
{
    switch (result) {
    case AckResult::Ok:
        return "OK";
    case AckResult::Error:
        return "ERROR";
    case AckResult::NoAnswer:
        return "no answer";
    case AckResult::Cancelled:
        return "cancelled";
    case AckResult::Disconnected:
        return "disconnected";
    }
    return "?";
}

}  // namespace tarvolink::link
