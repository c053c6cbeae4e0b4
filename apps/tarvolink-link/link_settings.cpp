// tarvolink-link settings get|apply: the unit's settings as a profile file,
// and a profile file's changes sent to the unit as the Settings tab's Save
// sends them.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "apps/common/device_link.h"
#include "apps/tarvolink-link/cli_args.h"
#include "apps/tarvolink-link/console_commands.h"
#include "apps/tarvolink-link/console_session.h"
#include "apps/tarvolink-link/unit_wait.h"
#include "console/core/console_lines.h"
#include "console/core/settings_profile.h"

namespace tarvolink::link {

namespace {

using namespace tarvolink::console;

// The result is what linkOutput reports. Every caller turns false into kExitFailed, so a failed
// write to standard output fails the command.
bool printOut(const std::string& text)
{
    return linkOutput(text);
}

// The profile of `file`, its problems said on standard error; false when it
// cannot be read or one of its values is refused.
bool loadProfile(const std::string& file, SettingsProfile& profile)
{
    std::string text, error;
    if (readProfileFile(file, text, error) != ProfileFileOutcome::Done) {
        linkStatus(error);
        return false;
    }
    profile = readSettingsProfile(text);
    // Every problem is reported, but only profileRefused fails the load, so a profile whose only
    // problems are lesser ones is still used.
    for (const ProfileProblem& problem : profile.problems)
        linkStatus(file + ": " + problemText(problem));
    if (profileRefused(profile)) {
        linkStatus("nothing was sent: " + file + " has values the unit may not be given");
        return false;
    }
    return true;
}

// With no --output, or with "-", the profile goes to standard output; otherwise it goes to the
// named file. includePassword reaches both the text and the file writer.
int writeProfile(const LinkCommandLine& cl, const ProfileValues& unit)
{
    const std::string text = profileFromUnit(unit, cl.settings.includePassword);
    if (!cl.console.output || *cl.console.output == "-")
        return printOut(text) ? kExitOk : kExitFailed;
    std::string error;
    if (writeProfileFile(*cl.console.output, text, cl.settings.includePassword, error) != ProfileFileOutcome::Done) {
        linkStatus(error);
        return kExitFailed;
    }
    linkStatus("wrote " + *cl.console.output);
    return kExitOk;
}

// Asks the unit for every setting; `unit` takes the replies.
bool readUnit(ConsoleSession& session, ProfileValues& unit)
{
    // Cleared first so no value from an earlier read survives. The replies come in through the
    // line callback given to connect (takeUnitReply), not from ask, which only says whether the
    // query went through. The first failing query stops the read.
    unit = {};
    for (const std::string_view query : kProfileQueries)
        if (!session.ask(query))
            return false;
    return true;
}

int applyProfile(ConsoleSession& session, const LinkCommandLine& cl, const SettingsProfile& profile,
                 ProfileValues& unit)
{
    // Compared against what the unit just reported, so a value the unit already holds is neither
    // shown nor sent.
    const std::vector<ProfileChange> changes = profileChanges(profile.values, unit);
    if (changes.empty()) {
        linkStatus("nothing to change: the unit has every value of " + cl.settings.file);
        return kExitOk;
    }
    std::vector<ProfileCommand> commands;
    std::string error;
    // The commands are built before anything is printed or sent, so a build error leaves the unit
    // untouched.
    if (profileCommands(profile.values, unit, changes, commands, error) != CommandsOutcome::Built) {
        linkStatus("nothing was sent: " + error);
        return kExitFailed;
    }
    std::string shown = "will change:\n";
    for (const ProfileChange& change : changes)
        shown += "  " + changeText(change) + "\n";
    // A dry run prints the changes and the commands, masked for display, and sends nothing.
    if (cl.settings.dryRun) {
        shown += "would send:\n";
        for (const ProfileCommand& command : commands)
            shown += "  " + printable(maskForDisplay(command.command)) + "\n";
        return printOut(shown) ? kExitOk : kExitFailed;
    }
    if (!printOut(shown))
        return kExitFailed;
    // Every command is sent even after a refusal; allAccepted only remembers that one was refused.
    bool allAccepted = true;
    for (const ProfileCommand& command : commands) {
        const std::string masked = maskForDisplay(command.command);
        linkStatus("-> " + printable(masked));
        // The raw command goes to the unit and the masked text is what gets shown.
        const bool accepted = session.ask(command.command, masked);
        allAccepted = allAccepted && accepted;
        if (!printOut(std::string(settingCaption(command.kind)) + (accepted ? ": accepted\n" : ": refused\n")))
            return kExitFailed;
    }
    // Read back, as Save does: an accepted setting the unit did not keep is no success.
    if (!readUnit(session, unit))
        return kExitFailed;
    // Any difference left after the re-read counts as a failure, even for a command the unit
    // accepted.
    for (const ProfileChange& left : profileChanges(profile.values, unit)) {
        linkStatus("the unit did not keep the change " + changeText(left));
        allAccepted = false;
    }
    return allAccepted ? kExitOk : kExitFailed;
}

}  // namespace

// The profile is loaded before any session is opened, so a profile that is unreadable or refused
// ends the run before the unit is contacted. The steps then run in order: connect with the reply
// callback, read every setting, then apply or write.
int runSettings(DeviceLink& link, const LinkCommandLine& cl, std::function<bool()> interrupted)
{
    SettingsProfile profile;
    if (cl.settings.apply && !loadProfile(cl.settings.file, profile))
        return kExitFailed;

    ProfileValues unit;
    ConsoleSession session(link, cl, std::move(interrupted));
    if (!session.connect([&unit](std::string_view line) { takeUnitReply(line, unit); }))
        return kExitNoUnit;
    if (!readUnit(session, unit))
        return kExitFailed;
    return cl.settings.apply ? applyProfile(session, cl, profile, unit) : writeProfile(cl, unit);
}

}  // namespace tarvolink::link
