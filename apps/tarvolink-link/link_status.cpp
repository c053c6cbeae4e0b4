// tarvolink-link status: asks the unit "ATI" and "AT+STATS" and prints what
// the console's Status tab would show.

#include <cstdio>
#include <string>
#include <string_view>

#include "apps/common/device_link.h"
#include "apps/tarvolink-link/cli_args.h"
#include "apps/tarvolink-link/console_commands.h"
#include "apps/tarvolink-link/console_session.h"
#include "apps/tarvolink-link/unit_wait.h"
#include "console/core/console_lines.h"
#include "console/core/status_report.h"
#include "console/core/utf8.h"

namespace tarvolink::link {

namespace {

using namespace tarvolink::console;

void appendJsonString(std::string& out, std::string_view text)
{
    out += '"';
    for (char c : validUtf8(text)) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

}  // namespace

// The callback sorts every incoming line. Info lines fill the version or the device ID, and each
// stats line that parses replaces texts and sets haveStatus. ATI and AT+STATS are sent only after
// connect succeeds.
int runStatus(DeviceLink& link, const LinkCommandLine& cl, std::function<bool()> interrupted)
{
    std::string version, deviceId;
    bool haveStatus = false;
    StatusTexts texts;
    ConsoleSession session(link, cl, std::move(interrupted));
    const bool connected = session.connect([&](std::string_view line) {
        switch (classifyConsoleLine(line)) {
        case ConsoleLine::Info: {
            const InfoReply info = parseInfo(line);
            if (info.kind == InfoKind::Version)
                version = info.text;
            else if (info.kind == InfoKind::Id)
                deviceId = info.text;
            break;
        }
        case ConsoleLine::Stats: {
            StatusRecord record;
            if (parseStatusLine(line, record)) {
                texts = statusTexts(record);
                haveStatus = true;
            }
            break;
        }
        default:
            break;
        }
    });
    if (!connected)
        return kExitNoUnit;
    // The || short-circuits, so AT+STATS is not asked when ATI fails.
    if (!session.ask(link::kUnitInfoCommand) || !session.ask(link::kStatsCommand))
        return kExitFailed;
    // A successful ask does not prove a stats line parsed, so the report is checked separately.
    if (!haveStatus) {
        linkStatus("the unit sent no status report");
        return kExitFailed;
    }

    const auto pairs = statusNameValues(version, deviceId, texts);
    std::string out;
    // One key per name with a two-space indent: the first pair is opened by a newline, later ones
    // by a comma and a newline. An empty list gives "{\n}\n".
    if (cl.console.json) {
        out += '{';
        for (size_t i = 0; i < pairs.size(); ++i) {
            out += i == 0 ? "\n  " : ",\n  ";
            appendJsonString(out, pairs[i].first);
            out += ": ";
            appendJsonString(out, pairs[i].second);
        }
        out += "\n}\n";
    } else {
        // Only the values go through printable; the names are written as they are.
        for (const auto& [name, value] : pairs)
            out += name + ": " + printable(value) + "\n";
    }
    return linkOutput(out) ? kExitOk : kExitFailed;
}

}  // namespace tarvolink::link
