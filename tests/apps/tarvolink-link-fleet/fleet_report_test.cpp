// What a fleet run prints: the progress block on a terminal and as plain
// lines, each unit's outcome from what its run left behind, the result lines,
// the summary and the units' status objects as one JSON array.

#include <gtest/gtest.h>

#include "apps/tarvolink-link/cli_args.h"
#include "apps/tarvolink-link/fleet_report.h"
#include "devicelink/core/unit_list.h"

using namespace tarvolink::link;

namespace {

// unitName gives the device ID when there is one and otherwise "bus:address", here 1:7.
TEST(UnitName, DeviceIdElseBusAndAddress)
{
    PresentUnit unit;
    unit.device.bus = 1;
    unit.device.address = 7;
    EXPECT_EQ(unitName(unit), "1:7");
    unit.deviceId = "358811047623914";
    EXPECT_EQ(unitName(unit), "358811047623914");
}

// One event for a board's unit and what it writes on a terminal and as plain lines.
struct BoardStep {
    // Index into the board's unit list; 5 is past its end.
    size_t unit;
    const char* state;  // null: a progress event of `done` of `total`
    int64_t done, total;
    // Expected output on a terminal, and below it as plain lines; an empty text means nothing is
    // written.
    const char* terminal;
    const char* plain;
};

TEST(FleetBoard, TerminalRewritesInPlacePlainWritesAtEachTenth)
{
    // On a terminal the cursor rests below the three-row block, so unit 0 is 3 rows up, unit 1 two
    // and unit 2 one, hence the A moves and matching B moves back. Plain lines come only at a new
    // tenth: after 0%, 9% writes nothing and 40% writes; 1 of 3 shows 33% on a terminal but 30% as
    // a plain line. A repeated event writes nothing in either mode.
    const BoardStep steps[] = {
        // On a terminal: up to the unit's row, the line, the rest cleared, back below the block.
        {0, nullptr, 0, 100, "\x1b[3A\r358811047623914  upgrading 0%\x1b[K\x1b[3B\r", "358811047623914 upgrading 0%\n"},
        {0, nullptr, 9, 100, "\x1b[3A\r358811047623914  upgrading 9%\x1b[K\x1b[3B\r", ""},
        {0, nullptr, 40, 100, "\x1b[3A\r358811047623914  upgrading 40%\x1b[K\x1b[3B\r",
         "358811047623914 upgrading 40%\n"},
        {0, nullptr, 40, 100, "", ""},
        {2, nullptr, 1, 3, "\x1b[1A\r358811047623915  upgrading 33%\x1b[K\x1b[1B\r", "358811047623915 upgrading 30%\n"},
        {1, "failed: busy", 0, 0, "\x1b[2A\r1:7              failed: busy\x1b[K\x1b[2B\r", "1:7 failed: busy\n"},
        {1, "failed: busy", 0, 0, "", ""},
        {0, nullptr, 0, 0, "", ""},  // no size yet: nothing to show
        {5, "ok", 0, 0, "", ""},     // no such unit
    };
    for (const bool terminal : {true, false}) {
        // A fresh board for each mode, so the plain pass does not inherit the tenths the terminal
        // pass already showed.
        FleetBoard board({"358811047623914", "1:7", "358811047623915"}, terminal);
        // start draws one "waiting" row per unit, padded to the longest name plus two spaces;
        // plain mode writes nothing until an event comes.
        EXPECT_EQ(board.start(), terminal ? "358811047623914  waiting\n"
                                            "1:7              waiting\n"
                                            "358811047623915  waiting\n"
                                          : "");
        for (const BoardStep& step : steps) {
            // Steps with a state go through show, the others through progress with the label
            // "upgrading".
            const std::string written = step.state != nullptr
                                            ? board.show(step.unit, step.state)
                                            : board.progress(step.unit, "upgrading", step.done, step.total);
            EXPECT_EQ(written, terminal ? step.terminal : step.plain)
                << (terminal ? "terminal, unit " : "plain, unit ") << step.unit << " "
                << (step.state != nullptr ? step.state : "progress") << " " << step.done;
        }
    }
}

struct OutcomeCase {
    const char* name;
    UnitFacts facts;
    const char* outcome;
};

TEST(UnitOutcome, FromWhatTheRunLeft)
{
    // The cases show the rules: busy and no permission come from the open check; a refused command
    // is named from its "-> " line up to "=", so AT+SOURCE=12 gives AT+SOURCE; otherwise the last
    // message not starting with "-> " is used with its first letter lowered and a final "!"
    // dropped, except a leading "ATI"; a long message is cut to its first 48 characters plus
    // "..."; with no message the exit status is shown, 3 for kExitNoUnit.
    const OutcomeCase cases[] = {
        {"done", {kExitOk, false, true, OpenCheck::Openable, {"code sent"}}, "ok"},
        {"interrupted", {kExitFailed, true, false, OpenCheck::Failed, {"Update stopped!"}}, "failed: interrupted"},
        {"gone",
         {kExitFailed, false, false, OpenCheck::Failed, {"Error sending upgrade file!"}},
         "failed: unit unplugged"},
        {"held", {kExitNoUnit, false, true, OpenCheck::Busy, {}}, "failed: busy"},
        {"not ours", {kExitNoUnit, false, true, OpenCheck::NoPermission, {}}, "failed: no permission to open"},
        {"refused line",
         {kExitFailed,
          false,
          true,
          OpenCheck::Openable,
          {"-> AT+SOURCE=12", "\"AT+SOURCE=12\": ERROR", "did not keep"}},
         "failed: refused AT+SOURCE"},
        {"unanswered line",
         {kExitFailed, false, true, OpenCheck::Openable, {"no answer to \"ATI\" within 2000 ms"}},
         "failed: no answer to ATI"},
        {"lost line",
         {kExitFailed, false, true, OpenCheck::Openable, {"\"AT+STATS\": disconnected"}},
         "failed: \"AT+STATS\": disconnected"},
        {"last message",
         {kExitFailed, false, true, OpenCheck::Openable, {"-> x", "Error updating source code!"}},
         "failed: error updating source code"},
        {"abbreviation kept",
         {kExitNoUnit, false, true, OpenCheck::Openable, {"ATI unanswered"}},
         "failed: ATI unanswered"},
        {"long message",
         {kExitFailed,
          false,
          true,
          OpenCheck::Openable,
          {"Cannot download code - please download latest Firmware and Software!"}},
         "failed: cannot download code - please download latest Fi..."},
        {"nothing said", {kExitNoUnit, false, true, OpenCheck::Openable, {}}, "failed: exit status 3"},
    };
    for (const OutcomeCase& c : cases)
        EXPECT_EQ(unitOutcome(c.facts), c.outcome) << c.name;
}

TEST(FleetResults, AlignedLinesAndSummary)
{
    const std::vector<UnitResult> results = {
        {"358811047623914", "ok", 2.44},
        {"1:7", "failed: unit unplugged", 0.8},
        {"358811047623916", "failed: busy", 0.04},
    };
    // Names are padded to the longest name plus two spaces, outcomes to the longest outcome (22
    // characters) plus two, and times keep one decimal: 2.44 gives 2.4 and 0.04 gives 0.0.
    EXPECT_EQ(resultLines(results), "358811047623914  ok                      2.4 s\n"
                                    "1:7              failed: unit unplugged  0.8 s\n"
                                    "358811047623916  failed: busy            0.0 s\n");
    EXPECT_EQ(fleetSummary(results), "3 units: 1 ok, 2 failed");
    // A count of one takes the singular "unit".
    EXPECT_EQ(fleetSummary({{"1:2", "ok", 1}}), "1 unit: 1 ok, 0 failed");
}

TEST(FleetResults, MessagesLedByTheUnit)
{
    // Each message gets its own line, led by the program name and the unit; no messages give an
    // empty string.
    EXPECT_EQ(unitMessages("1:7", {"code sent", "x"}), "tarvolink-link: 1:7: code sent\ntarvolink-link: 1:7: x\n");
    EXPECT_EQ(unitMessages("1:7", {}), "");
}

TEST(FleetJson, OneArrayOfTheUnitsObjects)
{
    const std::vector<UnitResult> results = {
        {"358811047623914", "ok", 1},
        {"1:3", "failed: refused \"AT\"", 1},
    };
    const std::vector<std::string> objects = {"{\n  \"Firmware\": \"3.10\",\n  \"GSM\": \"ok\"\n}\n", ""};
    // Each unit's object starts with unit and outcome, then the members of its status object
    // indented two more spaces; an empty status text adds nothing, and quotes in the outcome are
    // escaped.
    EXPECT_EQ(fleetJson(results, objects), "[\n"
                                           "  {\n"
                                           "    \"unit\": \"358811047623914\",\n"
                                           "    \"outcome\": \"ok\",\n"
                                           "    \"Firmware\": \"3.10\",\n"
                                           "    \"GSM\": \"ok\"\n"
                                           "  },\n"
                                           "  {\n"
                                           "    \"unit\": \"1:3\",\n"
                                           "    \"outcome\": \"failed: refused \\\"AT\\\"\"\n"
                                           "  }\n"
                                           "]\n");
    // No units still give a valid, empty array.
    EXPECT_EQ(fleetJson({}, {}), "[]\n");
}

}  // namespace
