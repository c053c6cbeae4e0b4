#pragma once
// The transfer procedures' LinkPort over the program's link: lines go out
// through the connection record, the flags are the reader thread's, and every
// wait keeps the GUI thread handling events (the reader's hand-offs, clicks,
// repaints) without spinning.

#include "devicelink/core/link_port.h"

namespace tarvolink::link {

class TfrmUSB;
class USBcomms;

class QtLinkPort final : public LinkPort {
public:
    // GUI thread only, like the flags it reads.
    QtLinkPort(USBcomms& comms, TfrmUSB& usb) : comms_(comms), usb_(usb) {}

    [[nodiscard]] bool sendLine(std::string_view line) override;
    bool okFlag() const override;
    bool errorFlag() const override;
    void clearFlags() override;
    void pumpWait(int ms) override;
    void waitForAnswer(int ms) override;
    bool isConnected() const override;

private:
    USBcomms& comms_;
    TfrmUSB& usb_;
};

}  // namespace tarvolink::link
