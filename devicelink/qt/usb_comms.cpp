#include "devicelink/qt/usb_comms.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QMetaObject>

#include <cstdio>

#include "devicelink/core/line_dispatch.h"

namespace tarvolink::link {

void showMessageBox(std::string_view text)
{
    const QString message = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    // A modal box needs a widget application; a console program prints instead.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), message, QMessageBox::Ok);
        box.exec();
        return;
    }
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

USBcomms::USBcomms(TfrmUSB& usb, ReceiveBuffer& buffer, ReaderHooks hooks, CommsTiming timing, QObject* parent)
    : QThread(parent), usb_(usb), buffer_(buffer), hooks_(std::move(hooks)), timing_(timing)
{}

USBcomms::~USBcomms()
{
    stop();
}

int64_t USBcomms::nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void USBcomms::clearFlags()
{
    okFlag_ = false;
    errorFlag_ = false;
}

void USBcomms::dispatchLines()
{
    // Once stopping, the hand-off only releases the reader: the hooks may
    // already refer to windows that are going away.
    if (stopping_)
        return;
    const bool connected = usb_.isConnected() != 0;
    if (hooks_.setConnected)
        hooks_.setConnected(connected);
    if (hooks_.setUnitAccess && !connected)
        hooks_.setUnitAccess(access_.load());
    if (buffer_.unread(1) == 0)
        return;
    while (true) {
        const int length = buffer_.getLine(1, line_);
        if (length <= 0)
            break;
        dispatchLine(std::string_view(line_, static_cast<size_t>(length)));
        // A hook may have stopped the link (program exit from inside a handler).
        if (stopping_)
            return;
    }
}

void USBcomms::dispatchLine(std::string_view line)
{
    if (hooks_.appendTerminal)
        hooks_.appendTerminal(line);
    switch (classifyReply(line)) {
    case ReplyKind::Ok:
        okFlag_ = true;
        break;
    case ReplyKind::ErrorChargeBattery:
        errorFlag_ = true;
        // Modal: the remaining lines and the reader wait until it is closed.
        if (hooks_.showMessage)
            hooks_.showMessage(kChargeBatteryMessage);
        break;
    case ReplyKind::Error:
        errorFlag_ = true;
        break;
    case ReplyKind::Other:
        if (hooks_.handleLine)
            hooks_.handleLine(line);
        break;
    }
}

bool USBcomms::handOff()
{
    if (isInterruptionRequested())
        return false;
    // Blocks until the GUI thread has run the step. The first one is served
    // only once the GUI's event loop runs, so nothing is touched before every
    // window exists. stop() serves it directly when the loop no longer runs.
    QMetaObject::invokeMethod(
        this, [this] { dispatchLines(); }, Qt::BlockingQueuedConnection);
    return !isInterruptionRequested();
}

void USBcomms::pause(int ms)
{
    std::unique_lock lock(pauseMutex_);
    pauseWake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return isInterruptionRequested(); });
}

void USBcomms::run()
{
    int64_t lastOpenAttempt = nowMs();
    while (handOff()) {
        if (!usb_.isConnected()) {
            pause(timing_.openPauseMs);
            if (isInterruptionRequested())
                break;
            const bool opened = usb_.openDevice(kUnitIdentities[0].vendorId, kUnitIdentities[0].productId) ||
                                usb_.openDevice(kUnitIdentities[1].vendorId, kUnitIdentities[1].productId);
            // Told after the attempt, not before: a unit that opens is never
            // probed, and the probe never races an open.
            access_.store(opened || !hooks_.checkUnitAccess ? OpenCheck::Openable : hooks_.checkUnitAccess());
            lastOpenAttempt = nowMs();
        }
        // Not renewed by the check itself: once due, it runs on every turn. A
        // handle whose device has gone is checked at once, so a unit that was
        // unplugged and plugged back in quickly is reopened instead of being
        // read through a dead handle.
        if (nowMs() - lastOpenAttempt > timing_.presenceAfterMs || usb_.handleLost())
            usb_.checkPresent();
        // A read that fails at once would otherwise turn the loop without
        // pause; the record counts such failures and gives the handle up
        // after a few, which the next turn's presence check acts on.
        if (usb_.isConnected() && !usb_.readChunk(timing_.readTimeoutMs) && usb_.lastReadFailed())
            pause(timing_.readFailurePauseMs);
    }
}

bool USBcomms::stop(int maxWaitMs)
{
    stopping_ = true;
    if (!isRunning())
        return true;
    {
        std::lock_guard lock(pauseMutex_);
        requestInterruption();
    }
    pauseWake_.notify_all();
    const QDeadlineTimer deadline = maxWaitMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(maxWaitMs);
    // The reader may be blocked in a hand-off that this thread has to serve:
    // deliver only that call, not arbitrary events, while waiting.
    while (!wait(QDeadlineTimer(5))) {
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        if (deadline.hasExpired())
            return false;
    }
    return true;
}

}  // namespace tarvolink::link
