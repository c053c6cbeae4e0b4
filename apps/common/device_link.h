#pragma once
// The link to the unit as every program builds it: the transport chosen on
// the command line, the receive buffer, the connection record and the reader
// thread, owned together and wired in one place.

#include <memory>
#include <string>

#include "apps/common/link_options.h"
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

class DeviceLink {
public:
    // The transport `options` ask for: the virtual unit, or libusb. Returns
    // null with a one-line `error` when the virtual unit's fault text is not
    // understood.
    static std::unique_ptr<DeviceLink> create(const LinkOptions& options, std::string& error, CommsTiming timing = {});

    // The reader tells why a listed unit could not be opened (unitAccess).
    explicit DeviceLink(std::unique_ptr<UsbTransport> transport, CommsTiming timing = {});
    // Stops the reader before the connection record and the buffer go.
    ~DeviceLink();
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    UsbTransport& transport() { return *transport_; }
    ReceiveBuffer& buffer() { return buffer_; }
    TfrmUSB& usb() { return usb_; }
    USBcomms& comms() { return *comms_; }
    // The transfer procedures' port over this link.
    LinkPort& port() { return port_; }

    // Received lines go to the terminal; with CommandEcho::Terminal so do the
    // successful writes. Call before start().
    void attachTerminal(TfrmComms& terminal, CommandEcho echo);

    // Starts the reader. Its first hand-off is served once the event loop (or
    // a pumpWait) runs, so call it after every window exists.
    void start();
    // See USBcomms::stop().
    bool stop(int maxWaitMs = -1);

private:
    std::unique_ptr<UsbTransport> transport_;
    ReceiveBuffer buffer_;
    TfrmUSB usb_;
    std::unique_ptr<USBcomms> comms_;
    QtLinkPort port_;
};

}  // namespace tarvolink::link
