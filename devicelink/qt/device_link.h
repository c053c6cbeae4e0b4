#pragma once
// DeviceLink: the link to the unit as every program uses it. It owns the
// transport, the receive buffer, the connection record and the reader thread,
// installs the reader's hooks, and gives the programs one narrow face on the
// GUI thread: send, the connection state, the quiet time, the transfer
// procedures' port, and two signals.

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "devicelink/core/connection_record.h"
#include "devicelink/core/receive_buffer.h"
#include "devicelink/core/usb_transport.h"
#include "devicelink/qt/qt_link_port.h"
#include "devicelink/qt/usb_comms.h"

namespace tarvolink::link {

class TfrmComms;

// Whether successful writes appear in the debug terminal as "->" lines. The
// workbench echoes; the console echoes its own commands itself and leaves
// lines typed into the terminal without one.
enum class CommandEcho { None, Terminal };

class DeviceLink : public QObject {
    Q_OBJECT
public:
    // `accessCheck` runs on the reader thread after a failed open and tells
    // what stands in the way of a listed unit (empty: Openable).
    explicit DeviceLink(std::unique_ptr<UsbTransport> transport, CommsTiming timing = {},
                        std::function<OpenCheck(UsbTransport&)> accessCheck = {});
    // Stops the reader before the connection record and the buffer go.
    ~DeviceLink() override;
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    // Sends one command line (the CR is appended); false when it did not go
    // out whole.
    [[nodiscard]] bool send(std::string_view line);
    bool isConnected() const;
    // Milliseconds since the link last handed a line on (lineReceived), or
    // since it was made.
    int quietMs() const;
    // The transfer procedures' port over this link.
    LinkPort& port() { return port_; }

    // Received lines go to the terminal, shown as `shown` makes them (as
    // they are when empty); with CommandEcho::Terminal so do the successful
    // writes. Call before start().
    void attachTerminal(TfrmComms& terminal, CommandEcho echo, std::function<QString(std::string_view)> shown = {});
    // Shows the charge-battery message and returns once the user has seen it,
    // instead of the reader's message box (standard error without widgets).
    void setMessageShower(std::function<void(std::string_view)> show);

    // Takes one received line as the reader's dispatch does: the terminal,
    // the flags, the message, lineReceived. GUI thread.
    void receive(std::string_view line);

    // Starts the reader. Its first hand-off is served once the event loop (or
    // a pumpWait) runs, so call it after every window exists.
    void start();
    // See USBcomms::stop().
    bool stop(int maxWaitMs = -1);

    // The time source of quietMs, in steady milliseconds; tests set their own.
    void setClock(std::function<int64_t()> nowMs);

    // Whether the reader thread runs (between start() and stop()).
    bool isReaderRunning() const;

    // The link's parts: the debug terminal sends through the connection
    // record, which also tells the open unit's identity and lets a program
    // let the unit go at exit; tests and benchmarks reach the transport and
    // the receive buffer.
    UsbTransport& transport() { return *transport_; }
    ReceiveBuffer& buffer() { return buffer_; }
    TfrmUSB& usb() { return usb_; }

    // For tests and benchmarks that fill buffer() themselves: one dispatch
    // step as the reader's hand-off runs it. GUI thread.
    void dispatchPending();

signals:
    // Every turn of the reader, with the connection state.
    void connectionChanged(bool connected);
    // Every received line that is no acknowledgement and is handed on
    // (handedOn). Direct connections: the reader waits for them.
    void lineReceived(std::string_view line);
    // Every received line, acknowledgements included, before the flags and
    // lineReceived see it.
    void lineArrived(std::string_view line);
    // Every turn while no unit is connected: what the last open attempt met
    // (Openable: nothing in the way, or no unit there at all).
    void unitAccessChanged(tarvolink::link::OpenCheck access);

private:
    ReaderHooks readerHooks(std::function<OpenCheck(UsbTransport&)> accessCheck);
    void handOn(std::string_view line);

    std::unique_ptr<UsbTransport> transport_;
    ReceiveBuffer buffer_;
    TfrmUSB usb_;
    std::function<void(std::string_view)> showMessage_ = showMessageBox;
    std::unique_ptr<USBcomms> comms_;
    QtLinkPort port_;
    std::function<int64_t()> clock_;
    int64_t lastLineMs_ = 0;
};

}  // namespace tarvolink::link
