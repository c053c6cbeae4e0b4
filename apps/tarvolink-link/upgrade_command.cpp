// tarvolink-link upgrade FILE: the firmware upgrade without a window. --yes
// stands for both confirmations; without it the file is checked against the
// unit, its product word and version are printed, and nothing is sent.

#include <cstdio>
#include <string>

#include "apps/common/device_link.h"
#include "apps/tarvolink-link/cli_args.h"
#include "apps/tarvolink-link/transfer_command.h"
#include "apps/tarvolink-link/unit_wait.h"
#include "devicelink/core/command_words.h"
#include "devicelink/qt/pump_wait.h"
#include "upgrade/core/firmware_upgrade.h"

namespace tarvolink::link {

namespace {

constexpr int kInfoAttempts = 300;  // 3 s in 10 ms steps

// The console checks a file against the unit's firmware version, which the
// unit reports in its answer to "ATI".
std::string readUnitVersion(DeviceLink& link)
{
    std::string version;
    const QMetaObject::Connection lines =
        QObject::connect(&link, &DeviceLink::lineReceived, [&](std::string_view line) {
            if (const auto reported = unitVersionFromReply(line))
                version = std::string(*reported);
        });
    (void)sendAndWait(link.port(), kUnitInfoCommand, kInfoAttempts);
    QObject::disconnect(lines);
    return version;
}

}  // namespace

int runUpgradeCommand(DeviceLink& link, const LinkCommandLine& cl, const Interrupted& interrupted)
{
    if (!waitForUnit(link, cl.waitSeconds, interrupted))
        return kExitNoUnit;
    const upgrade::UpgradeProgram product = cl.transfer.product;
    std::string unitVersion;
    if (product == upgrade::UpgradeProgram::Console)
        unitVersion = readUnitVersion(link);

    LinkPort& port = link.port();
    const transfer::CancelOnInterrupt cancel(port, interrupted);
    upgrade::FirmwareUpgrade procedure(product);
    transfer::ProgressLine progress("upgrading");
    upgrade::UpgradeCallbacks callbacks;
    callbacks.showMessage = [&](std::string_view text) {
        progress.finish();
        linkStatus(text);
    };
    callbacks.confirm = [&](std::string_view, const upgrade::UpgradeHeader& header) {
        if (cl.transfer.yes)
            return true;
        std::printf("%s %s\n", header.product.c_str(), header.version.c_str());
        std::fflush(stdout);
        return false;
    };
    callbacks.progress = [&](int64_t done, int64_t total) { progress.update(done, total); };
    const upgrade::UpgradeOutcome outcome = procedure.runUpgrade(port, cl.transfer.file, unitVersion, callbacks);
    progress.finish();
    switch (outcome) {
    case upgrade::UpgradeOutcome::Upgraded:
        linkStatus("Unit upgraded. Please wait for unit to restart");
        return kExitOk;
    case upgrade::UpgradeOutcome::Declined:
        linkStatus("nothing sent; add --yes to upgrade the unit");
        return kExitOk;
    default:
        return kExitFailed;
    }
}

}  // namespace tarvolink::link
