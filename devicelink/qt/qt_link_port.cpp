/*
 * QtLinkPort forwards sends and connection state to the connection record, the flags to the
 * reader, and waits to pumpWait, so the GUI keeps serving hand-offs.
 */
#include "devicelink/qt/qt_link_port.h"

#include "devicelink/core/connection_record.h"
#include "devicelink/qt/pump_wait.h"
#include "devicelink/qt/usb_comms.h"

namespace tarvolink::link {

bool QtLinkPort::sendLine(std::string_view line)
{
    return usb_.sendLine(line) == 1;
}

bool QtLinkPort::okFlag() const
{
    return comms_.okFlag();
}

bool QtLinkPort::errorFlag() const
{
    return comms_.errorFlag();
}

void QtLinkPort::clearFlags()
{
    comms_.clearFlags();
}

void QtLinkPort::pumpWait(int ms)
{
    link::pumpWait(ms);
}

void QtLinkPort::waitForAnswer(int ms)
{
    // Returns early once answered() holds, otherwise after ms.
    pumpWaitUntil(ms, [this] { return answered(); });
}

bool QtLinkPort::isConnected() const
{
    return usb_.isConnected() != 0;
}

}  // namespace tarvolink::link
