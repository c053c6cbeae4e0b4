/*
 * DeviceLink builds the link's parts in declaration order (transport, buffer, connection record,
 * reader thread, transfer port), each taking references to those before it. The reader thread's
 * hooks, made in readerHooks, turn each reader step into a Qt signal or a call back into this
 * object. Lines that pass handedOn go through handOn, which stamps the quiet-time clock before
 * emitting lineReceived. The other public calls forward to the connection record or the reader.
 */
#include "devicelink/qt/device_link.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <limits>

#include "devicelink/core/line_dispatch.h"
#include "devicelink/qt/frm_comms.h"

namespace tarvolink::link {

namespace {

int64_t steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// lastLineMs_ is declared after clock_, so clock_ already holds steadyMs when it is read here;
// comms_ comes after showMessage_, which the hooks read later.
DeviceLink::DeviceLink(std::unique_ptr<UsbTransport> transport, CommsTiming timing,
                       std::function<OpenCheck(UsbTransport&)> accessCheck)
    : transport_(std::move(transport)),
      usb_(*transport_, buffer_),
      comms_(std::make_unique<USBcomms>(usb_, buffer_, readerHooks(std::move(accessCheck)), timing)),
      port_(*comms_, usb_),
      clock_(steadyMs),
      lastLineMs_(clock_())
{}

ReaderHooks DeviceLink::readerHooks(std::function<OpenCheck(UsbTransport&)> accessCheck)
{
    // The lambdas capture this and run through the reader's hand-off, so they touch members on the
    // GUI thread.
    ReaderHooks hooks;
    // On the reader thread, which alone uses the transport while no unit is open.
    if (accessCheck)
        hooks.checkUnitAccess = [check = std::move(accessCheck), transport = transport_.get()] {
            return check(*transport);
        };
    hooks.setConnected = [this](bool connected) { emit connectionChanged(connected); };
    hooks.setUnitAccess = [this](OpenCheck access) { emit unitAccessChanged(access); };
    hooks.appendTerminal = [this](std::string_view line) { emit lineArrived(line); };
    hooks.handleLine = [this](std::string_view line) { handOn(line); };
    // Reads showMessage_ at call time, so a later setMessageShower takes effect; an empty shower
    // drops the message.
    hooks.showMessage = [this](std::string_view text) {
        if (showMessage_)
            showMessage_(text);
    };
    return hooks;
}

DeviceLink::~DeviceLink()
{
    // Stops the reader while clock_ and port_ still exist; members are destroyed in reverse order,
    // and port_ and clock_ go before comms_, so handOn must not run after this.
    comms_->stop();
}

bool DeviceLink::send(std::string_view line)
{
    // Only a return of 1 from the record counts as sent whole; any other value is false.
    return usb_.sendLine(line) == 1;
}

bool DeviceLink::isConnected() const
{
    return usb_.isConnected() != 0;
}

int DeviceLink::quietMs() const
{
    // Clamped so a clock that runs backwards reads 0 and a very long gap reads INT_MAX; e.g.
    // lastLineMs_ 1000 and now 1250 give 250.
    const int64_t quiet = clock_() - lastLineMs_;
    return static_cast<int>(std::clamp<int64_t>(quiet, 0, std::numeric_limits<int>::max()));
}

void DeviceLink::handOn(std::string_view line)
{
    // Lines that handedOn rejects neither reset the quiet time nor reach lineReceived.
    if (!handedOn(line))
        return;
    lastLineMs_ = clock_();
    emit lineReceived(line);
}

void DeviceLink::attachTerminal(TfrmComms& terminal, CommandEcho echo, std::function<QString(std::string_view)> shown)
{
    if (shown)
        connect(this, &DeviceLink::lineArrived, &terminal,
                [&terminal, shown = std::move(shown)](std::string_view line) { terminal.appendLine(shown(line)); });
    else
        connect(this, &DeviceLink::lineArrived, &terminal,
                [&terminal](std::string_view line) { terminal.appendLine(line); });
    // The echo lives in the connection record, so a second attach replaces or removes the first
    // one's echo.
    if (echo == CommandEcho::Terminal)
        usb_.setEcho([&terminal](std::string_view line) { terminal.appendLine(line); });
    else
        usb_.setEcho({});
}

void DeviceLink::setMessageShower(std::function<void(std::string_view)> show)
{
    showMessage_ = std::move(show);
}

void DeviceLink::receive(std::string_view line)
{
    comms_->dispatchLine(line);
}

void DeviceLink::dispatchPending()
{
    comms_->dispatchLines();
}

bool DeviceLink::isReaderRunning() const
{
    return comms_->isRunning();
}

void DeviceLink::start()
{
    comms_->start();
}

bool DeviceLink::stop(int maxWaitMs)
{
    return comms_->stop(maxWaitMs);
}

void DeviceLink::setClock(std::function<int64_t()> nowMs)
{
    clock_ = std::move(nowMs);
    // The baseline is taken from the new clock so quietMs never subtracts values of two different
    // clocks.
    lastLineMs_ = clock_();
}

}  // namespace tarvolink::link
