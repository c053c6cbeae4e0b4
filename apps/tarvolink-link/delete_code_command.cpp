// tarvolink-link delete-code: "Delete All Code on Unit" without asking.

#include "apps/tarvolink-link/transfer_command.h"

namespace tarvolink::link {

int runDeleteCodeCommand(DeviceLink& link, const LinkCommandLine& cl, const Interrupted& interrupted)
{
    return runCodeTransfer(link, cl, interrupted, nullptr);
}

}  // namespace tarvolink::link
