#include "apps/tarvolink-link/fleet_run.h"

#include "apps/tarvolink-link/cli_args.h"
#include "apps/tarvolink-link/unit_wait.h"

namespace tarvolink::link {

int runFleet(UnitSource&, const std::vector<PresentUnit>&, const LinkCommandLine&, const std::function<bool()>&)
{
    linkStatus("--unit all is not available yet");
    return kExitFailed;
}

}  // namespace tarvolink::link
