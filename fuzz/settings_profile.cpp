// Reads a settings profile's bytes as "tarvolink-link settings apply" does:
// the text must come back whole when written, read the same again, and its
// values must make commands that change nothing but their own setting.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/core/settings_profile.h"
#include "fuzz/fuzz_check.h"

namespace {

using namespace tarvolink::console;

ProfileValues defaultUnit()
{
    ProfileValues unit;
    for (const char* line : {"+TRACK,21600,30,180,10000,20", "+LOWPOWER,1", "+IGNITION,1", "+USSD,*100#,24,",
                             "+GPRS,internet,,", "+IP,track.example.com,80,0"})
        takeUnitReply(line, unit);
    return unit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const SettingsProfile profile = readSettingsProfile(text);
    const std::string written = writeSettingsProfile(profile);
    CHECK(readSettingsProfile(written) == profile);
    for (const ProfileProblem& problem : profile.problems)
        CHECK(problem.line >= 1 && problem.line <= profile.lines.size());
    if (profileRefused(profile))
        return 0;

    static const ProfileValues unit = defaultUnit();
    const std::vector<ProfileChange> changes = profileChanges(profile.values, unit);
    std::vector<ProfileCommand> commands;
    std::string error;
    if (profileCommands(profile.values, unit, changes, commands, error) != CommandsOutcome::Built)
        return 0;
    CHECK(!changes.empty() || commands.empty());
    for (const ProfileCommand& command : commands) {
        CHECK(command.command.find_first_of("\r\n\"", 0) == std::string::npos);
        CHECK(settingWrittenBy(command.command) == command.kind);
    }
    return 0;
}
