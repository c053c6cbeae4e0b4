// Feeds one received line through everything the console does with a line:
// its kind, the status texts, the settings replies, the trip table, the
// terminal's password mask; and, taking the line apart at "|", the settings
// form into Save's commands. Checks that nothing typed or received can add a
// field or a line to a command, and that the mask hides the password.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/core/console_lines.h"
#include "console/core/coord_names.h"
#include "console/core/status_report.h"
#include "console/core/trip_table.h"
#include "console/core/unit_settings.h"
#include "console/core/web_map.h"
#include "fuzz/fuzz_check.h"

namespace {

using namespace tarvolink::console;

const CoordNameStore& places()
{
    static CoordNameStore* store = [] {
        const auto file =
            std::filesystem::temp_directory_path() / ("fuzz_console_lines_" + std::to_string(::getpid()) + ".txt");
        std::ofstream(file) << "Home,58.377600,26.729000\nOffice,58.365420,26.694130\nZero,0,0\n";
        auto* s = new CoordNameStore(file);
        (void)s->reloadNames();
        std::filesystem::remove(file);
        return s;
    }();
    return *store;
}

size_t count(std::string_view text, char c)
{
    size_t n = 0;
    for (char x : text)
        n += x == c;
    return n;
}

void checkSave(std::string_view data)
{
    // Fields of the form, separated by "|".
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= data.size(); ++i) {
        if (i == data.size() || data[i] == '|') {
            parts.emplace_back(data.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.resize(6);
    SettingsForm form;
    form.stopTimeMinutes = parts[0];
    form.ussd = parts[1];
    form.ussdInterval = parts[2];
    form.apn = parts[3];
    form.apnUser = parts[4];
    form.apnPassword = parts[5];
    std::vector<std::string> commands;
    SettingsError error;
    if (!buildSaveCommands(form, commands, error)) {
        CHECK(commands.empty());
        CHECK(!error.message.empty());
        return;
    }
    CHECK(commands.size() == 10);
    for (const std::string& command : commands)
        CHECK(command.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
    CHECK(count(commands[2], ',') == 1);  // AT+USSD=string,interval
    CHECK(count(commands[3], ',') == 2);  // AT+GPRS=apn,user,password
    CHECK(count(commands[0], ',') == 4);
    CHECK(commands[0].find('"') == std::string::npos);
    // The terminal shows the GPRS command without the password.
    const std::string shown = maskForDisplay(commands[3]);
    if (!form.apnPassword.empty())
        CHECK(shown.ends_with(kPasswordMask) &&
              shown.size() == commands[3].size() - form.apnPassword.size() + kPasswordMask.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);

    (void)classifyConsoleLine(line);
    (void)parseInfo(line);

    StatusRecord record;
    if (parseStatusLine(line, record)) {
        const StatusTexts texts = statusTexts(record);
        CHECK(texts.battery && texts.coordinates && texts.speed);
        (void)statusSample(record);
        (void)statusNameValues("v", "id", texts);
    }

    if (const auto track = parseTrackReply(line))
        (void)stopTimeMinutesText((*track)[2]);
    (void)parseLowPowerReply(line);
    if (const auto ussd = parseUssdReply(line))
        CHECK(ussd->caption.starts_with("USSD received"));
    (void)parseGprsReply(line);
    if (const auto ignition = parseIgnitionReply(line))
        CHECK(*ignition >= -1 && *ignition <= 2);

    // The password never shows: whatever follows the field before it is the mask.
    const std::string shown = maskForDisplay(line);
    if (line.starts_with("+GPRS,") && count(line, ',') >= 3)
        CHECK(shown.ends_with(kPasswordMask) || shown.ends_with(','));

    TripTable table;
    if (table.applyRecordLine(line, places())) {
        CHECK(table.rowCount() >= 2 && table.rowCount() <= kMaxTripIndex + 2);
        CHECK(table.row(0) == kTripHeader);
        for (int r = 1; r < table.rowCount(); ++r) {
            const std::string& start = table.cell(r, kColStartPlace);
            CHECK(start == table.cell(r, kColStartRaw) || !isCoordinate(start));
        }
        table.nameAllRows(places());
        table.trimEmptyRows();
        CHECK(table.rowCount() >= 1);
    }

    const std::string address = mapAddress(line);
    CHECK(address.find_first_of("&#= \r\n", address.find("q=") + 2) == std::string::npos);

    if (size < 512)
        checkSave(line);
    return 0;
}
