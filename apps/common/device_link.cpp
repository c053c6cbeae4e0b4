#include "apps/common/device_link.h"

#include "apps/common/unit_access.h"
#include "devicelink/libusb/libusb_transport.h"
#include "devicelink/qt/frm_comms.h"
#include "devicelink/virtualunit/virtual_unit.h"

namespace tarvolink::link {

std::unique_ptr<DeviceLink> DeviceLink::create(const LinkOptions& options, std::string& error, CommsTiming timing)
{
    std::unique_ptr<UsbTransport> transport;
    if (options.virtualUnit) {
        VirtualUnitOptions unitOptions;
        std::string why;
        if (!parseVirtualUnitOptions(options.faults, unitOptions, &why)) {
            error = "--virtual-unit: " + printable(why);
            return nullptr;
        }
        transport = std::make_unique<VirtualUnit>(std::move(unitOptions));
    } else {
        transport = std::make_unique<LibusbTransport>();
    }
    return std::make_unique<DeviceLink>(std::move(transport), timing);
}

DeviceLink::DeviceLink(std::unique_ptr<UsbTransport> transport, CommsTiming timing)
    : transport_(std::move(transport)),
      usb_(*transport_, buffer_),
      comms_(std::make_unique<USBcomms>(usb_, buffer_, timing)),
      port_(*comms_, usb_)
{
    // On the reader thread, which alone uses the transport while no unit is open.
    comms_->checkUnitAccess = [transport = transport_.get()] { return unitAccess(*transport); };
}

DeviceLink::~DeviceLink()
{
    comms_->stop();
}

void DeviceLink::attachTerminal(TfrmComms& terminal, CommandEcho echo)
{
    comms_->appendTerminal = [&terminal](std::string_view line) { terminal.appendLine(line); };
    if (echo == CommandEcho::Terminal)
        usb_.setEcho([&terminal](std::string_view line) { terminal.appendLine(line); });
    else
        usb_.setEcho({});
}

void DeviceLink::start()
{
    comms_->start();
}

bool DeviceLink::stop(int maxWaitMs)
{
    return comms_->stop(maxWaitMs);
}

}  // namespace tarvolink::link
