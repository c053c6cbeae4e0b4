/*
 * Tests the scenario text format and what it does to a simulated unit: parsing with line-numbered
 * errors, timed entries and escapes, the status line a UnitModel builds at chosen moments,
 * looping, once-only event delivery, and trips and settings as seen over the wire. Parse tests
 * call parseScenario directly. Status tests go through ScenarioModel, which advances the model to
 * a moment and then reads its status line there. Wire tests put the scenario in
 * VirtualUnitOptions, build a VirtualUnit and query it through UnitWire. The last test loads every
 * shipped example file.
 */
#include "devicelink/virtualunit/scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devicelink/core/reply_fields.h"
#include "devicelink/virtualunit/unit_model.h"
#include "devicelink/virtualunit/virtual_unit.h"
#include "tests/devicelink/virtualunit/unit_wire.h"

namespace tarvolink::link {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;
using testing::UnitWire;

// A scenario that does not parse fails the current test with the parser's message, but the
// scenario is still returned so the test can go on.
std::shared_ptr<const Scenario> scenario(const char* text)
{
    auto s = std::make_shared<Scenario>();
    std::string error;
    EXPECT_TRUE(parseScenario(text, *s, error)) << error;
    return s;
}

// Copies the field into an owned string so EXPECT_EQ can compare it against a literal.
std::string field(const std::string& line, int n)
{
    return std::string(replyField(line, n));
}

// The -1 stays only if field 1 is not a number, and in that case the test has already failed,
// showing the line.
int32_t intOf(const std::string& line)
{
    int32_t v = -1;
    EXPECT_EQ(replyInt(line, 1, v), ReplyInt::Number) << line;
    return v;
}

// A unit model on a scenario, asked for its status at given moments.
struct ScenarioModel {
    explicit ScenarioModel(const char* text) { model.setScenario(scenario(text)); }
    // What the model says while it advances is collected and dropped; only the status line at the
    // same moment matters here. Each test asks at moments that only increase.
    std::string stats(std::chrono::milliseconds at)
    {
        Lines said;
        model.advance(at, said);
        return model.statsLine(at);
    }
    UnitModel model{"3.05", "1", 12 * 3600};
};

TEST(ScenarioParse, BadLinesNameTheirLineAndWhy)
{
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"gsm 6\nbogus 1", "line 2: unknown word \"bogus\""},
        {"gsm x", "line 1: expects a whole number"},
        {"gsm", "line 1: wrong number of values"},
        {"satellites 1 2 3", "line 1: wrong number of values"},
        {"position 91 0", "line 1: expects latitude and longitude in degrees"},
        {"speed -1", "line 1: expects a number, 0 or more"},
        {"battery nan", "line 1: expects a number"},
        {"gps maybe", "line 1: expects on or off"},
        {"charging 1", "line 1: expects yes or no"},
        {"clock 246000", "line 1: expects hhmmss"},
        {"date 31/13/26", "line 1: expects dd/mm/yy"},
        {"at 10s\nat 5s", "line 2: time goes back"},
        {"at 10x", "line 1: expects a time such as 10s or +500ms"},
        {"loop 0", "line 1: expects a time above 0"},
        {"loop 10s\nat 10s\ngsm 1", "an \"at\" lies beyond the loop"},
        {"trips many", "line 1: expects clear, sample or a number of trips up to 10000"},
        {"trips 10001", "line 1: expects clear, sample or a number of trips up to 10000"},
        {"set colour red", "line 1: unknown setting"},
        {"say \\q", "line 1: bad escape (\\r \\n \\t \\\\ \\xNN)"},
        {"say \\x4", "line 1: bad escape (\\r \\n \\t \\\\ \\xNN)"},
        {"shake 17", "line 1: expects 0 to 16 G"},
        {"sms", "line 1: expects a number and a text"},
    };
    // Every case must be refused, and the error must match exactly, line number included.
    for (const auto& c : cases) {
        Scenario s;
        std::string error;
        EXPECT_FALSE(parseScenario(c.text, s, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(ScenarioParse, TimesCommentsAndEscapes)
{
    Scenario s;
    std::string error;
    ASSERT_TRUE(parseScenario("# comment\n\n  gsm 1\r\nat 1m30s\nsay a\\x01\\\\b\\r\nat +500ms\ncall 123\n"
                              "at 2h\nset track 1,2,3,4,5\nat +3\nshake 0.5\n",
                              s, error))
        << error;
    // The comment line, the blank line and the \r\n ending make no entries, leaving gsm, say,
    // call, set and shake. Worked times: "1m30s" is 90000 ms, "+500ms" adds to that for 90500,
    // "2h" is 7200000, and "+3" adds 3 s for 7203000.
    ASSERT_EQ(s.entries.size(), 5u);
    EXPECT_EQ(s.entries[0].atMs, 0);
    EXPECT_EQ(s.entries[1].atMs, 90000);
    EXPECT_EQ(s.entries[1].text, std::string("a\x01\\b\r"));
    EXPECT_EQ(s.entries[2].atMs, 90500);
    EXPECT_EQ(s.entries[3].text, "AT+TRACK=1,2,3,4,5");
    EXPECT_EQ(s.entries[3].atMs, 7200000);
    EXPECT_EQ(s.entries[4].atMs, 7203000);  // a bare number is seconds
    EXPECT_EQ(s.entries[4].values[0], 0.5);
}

TEST(ScenarioStatus, FieldsHoldUntilChangedAcrossTheirWholeRange)
{
    // Every GSM state and signal class in turn, one a second, and a code
    // outside the table.
    std::string text = "fix 0\n";
    // For code N the text sets gsm N and signal 2N at N s, so a read at N s + 500 ms must see
    // exactly those values. Fix stays 0 from the first line, since nothing changes it before 20 s.
    for (int code = 0; code <= 13; ++code)
        text += "at " + std::to_string(code) + "s\ngsm " + std::to_string(code) + "\nsignal " +
                std::to_string(code * 2) + "\n";
    text += "at 20s\nsignal 99\nfix 2\nsatellites 5 3\nhdop 4\ngps off\nbattery 3.2\nsupply 0.0\nmodem 5.0\n"
            "charging yes\nio 12.5 0.5 1\ntrip-text Parked at home\n";
    ScenarioModel unit(text.c_str());
    for (int code = 0; code <= 13; ++code) {
        const std::string s = unit.stats(std::chrono::seconds(code) + 500ms);
        EXPECT_EQ(field(s, 9), std::to_string(code));
        EXPECT_EQ(field(s, 8), std::to_string(code * 2));
        EXPECT_EQ(field(s, 10), "0");
    }
    // By 21 s the last block has applied. Every field set there shows its new value, with the
    // formatting the status line gives it.
    const std::string s = unit.stats(21s);
    EXPECT_EQ(field(s, 8), "99");
    EXPECT_EQ(field(s, 3), "0");  // receiver off
    EXPECT_EQ(field(s, 10), "2");
    EXPECT_EQ(field(s, 11), "5");
    EXPECT_EQ(field(s, 12), "3");
    EXPECT_EQ(field(s, 13), "4");
    EXPECT_EQ(field(s, 6), "3.20");
    EXPECT_EQ(field(s, 7), "0.0");
    EXPECT_EQ(field(s, 4), "5.00");
    EXPECT_EQ(field(s, 21), "0");  // 0: charging
    EXPECT_EQ(field(s, 2), "1");
    EXPECT_EQ(field(s, 5), "12.50");
    EXPECT_EQ(field(s, 18), "Parked at home");
}

TEST(ScenarioStatus, CountersClockAndPositionRunOn)
{
    ScenarioModel unit("position 58.000000 26.000000\nheading 0\nmovement 100\ngprs-update 5\nclock 235958\n"
                       "at 10s\nspeed 36\ndriving yes\n"
                       "at 110s\nspeed 0\ndriving no\n");
    // At 5 s, standing: field 14 is 100 + 5 and field 15 is 5 - 5. The clock 23:59:58 plus 5 s
    // wraps to 00:00:03.
    std::string s = unit.stats(5s);
    EXPECT_EQ(field(s, 14), "105");  // counts up while standing
    EXPECT_EQ(field(s, 15), "0");
    EXPECT_EQ(field(s, 20), "000003");  // the clock wraps at midnight
    EXPECT_EQ(field(s, 18), "Stopped");

    // Driving since 10 s at 36 km/h, which is 10 m/s: 50 s gives 500 m. At about 111.2 km per
    // degree of latitude that is 0.004496. Field 15 is 5 - 60 = -55.
    s = unit.stats(60s);
    EXPECT_EQ(field(s, 14), "0");    // moving
    EXPECT_EQ(field(s, 15), "-55");  // an overdue update goes below 0
    EXPECT_EQ(field(s, 19), "36");
    EXPECT_EQ(field(s, 18), "In trip");
    // 50 s north at 10 m/s: 500 m, about 0.004496 degrees of latitude.
    EXPECT_NEAR(std::stod(field(s, 16)), 58.004496, 0.00002);
    EXPECT_EQ(field(s, 17), "26.000000");

    // Driving ran from 10 s to 110 s, so 100 s at 10 m/s gives 1000 m, about 0.008993 degrees.
    // Field 14 restarted at 110 s, so it reads 130 - 110.
    s = unit.stats(130s);
    EXPECT_EQ(field(s, 14), "20");  // stopped at 110 s
    EXPECT_NEAR(std::stod(field(s, 16)), 58.008993, 0.00002);
    EXPECT_EQ(field(s, 19), "0");
}

TEST(ScenarioStatus, LoopRepeatsTheTimeline)
{
    // Times are taken modulo the 10 s loop. 12 s reads as 2 s, giving gsm 1. 1h + 6s is 3606 s,
    // which is 6 s into the loop, giving gsm 6.
    ScenarioModel unit("loop 10s\ngsm 1\nat 5s\ngsm 6\n");
    EXPECT_EQ(field(unit.stats(2s), 9), "1");
    EXPECT_EQ(field(unit.stats(7s), 9), "6");
    EXPECT_EQ(field(unit.stats(12s), 9), "1");
    EXPECT_EQ(field(unit.stats(1h + 6s), 9), "6");
}

TEST(ScenarioEvents, EachEventHappensOnceAtItsTime)
{
    Scenario s;
    std::string error;
    // The start time is excluded and the end is included. Each call returns how far it got. The
    // gsm entry is not reported as an event, only the say lines are.
    ASSERT_TRUE(parseScenario("loop 1s\nsay a\nat 500ms\nsay b\ngsm 3\n", s, error)) << error;
    std::vector<std::pair<std::string, int64_t>> seen;
    auto collect = [&](const ScenarioEntry& e, int64_t when) { seen.emplace_back(e.text, when); };
    EXPECT_EQ(s.forEachEvent(-1, 1200, 100, collect), 1200);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int64_t>>{{"a", 0}, {"b", 500}, {"a", 1000}}));
    seen.clear();
    EXPECT_EQ(s.forEachEvent(1200, 1500, 100, collect), 1500);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int64_t>>{{"b", 1500}}));
    EXPECT_EQ(s.nextEventAfter(1500), 2000);
    // The limit stops between moments only.
    seen.clear();
    // From 1500 the next moments are 2000 ("a") and 2500 ("b"). A limit of 2 is used up there, so
    // the call returns 2500 instead of 5000.
    EXPECT_EQ(s.forEachEvent(1500, 5000, 2, collect), 2500);
    EXPECT_EQ(seen.size(), 2u);
}

TEST(ScenarioTrips, AnyOrderMissingFieldsAndMany)
{
    VirtualUnitOptions options;
    // The trip lines replace the list in file order. Missing fields and a non-numeric index are
    // passed through as written. At 200 ms "trips 500" swaps in generated trips.
    options.scenario = scenario("trips clear\n"
                                "trip 2,08/12/26,09:10,09:18,58.37,26.72,58.38,26.74,1.7,44\n"
                                "trip 0,07/12/26,07:42\n"
                                "trip *,09/12/26,13:30,13:52,,,,,6.2,71\n"
                                "trip x,bad index\n"
                                "at 200ms\ntrips 500\n");
    VirtualUnit unit(options);
    UnitWire wire(unit);
    ASSERT_TRUE(wire.connect());
    EXPECT_EQ(wire.ask("AT+TRIPS"),
              (Lines{"+TRIPS,2,08/12/26,09:10,09:18,58.37,26.72,58.38,26.74,1.7,44", "+TRIPS,0,07/12/26,07:42",
                     "+TRIPS,2,09/12/26,13:30,13:52,,,,,6.2,71", "+TRIPS,x,bad index", "OK"}));
    // Sleeps past 200 ms so the "trips 500" entry has taken effect before the next ask.
    std::this_thread::sleep_for(250ms);
    const Lines many = wire.ask("AT+TRIPS");
    // 500 trips numbered 0 to 499, each with 11 fields (10 commas), followed by OK.
    ASSERT_EQ(many.size(), 501u);
    for (size_t i = 0; i < 500; ++i) {
        EXPECT_EQ(intOf(many[i]), static_cast<int32_t>(i));
        EXPECT_EQ(std::count(many[i].begin(), many[i].end(), ','), 10) << many[i];
    }
}

TEST(ScenarioSettings, SetAsThePcWouldAndRawLinesAreSaid)
{
    VirtualUnitOptions options;
    options.scenario = scenario("set track 1,2,3,4,5\nset lowpower 7\nset ussd-received 0112261530Balance 1.00\n"
                                "at 100ms\nsay +STATS,short\nsay ~\\x01raw\n");
    VirtualUnit unit(options);
    UnitWire wire(unit);
    ASSERT_TRUE(wire.connect());
    EXPECT_EQ(wire.ask("AT+TRACK?"), (Lines{"+TRACK,1,2,3,4,5", "OK"}));
    // The setting keeps the 1 it had, because 7 is not accepted.
    EXPECT_EQ(wire.ask("AT+LOWPOWER?"), (Lines{"+LOWPOWER,1", "OK"}));  // refused value: unchanged
    EXPECT_EQ(wire.ask("AT+USSD?"), (Lines{"+USSD,*100#,24,0112261530Balance 1.00", "OK"}));
    // Said unasked at 100 ms, while the reader waits.
    uint8_t area[256];
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    // Reads the input endpoint in 500 ms tries for up to 2 s and appends whatever arrives, since
    // one read may hold only part of the said lines. Each said line ends in \r\n, and the \x01
    // escape is sent decoded.
    while (text.find("raw") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        const int n = unit.bulkRead(VirtualUnit::kEndpointIn, area, sizeof area, 500);
        if (n > 0)
            text.append(reinterpret_cast<const char*>(area), static_cast<size_t>(n));
    }
    EXPECT_EQ(text, "+STATS,short\r\n~\x01raw\r\n");
}

TEST(ScenarioExamples, EveryShippedScenarioReads)
{
    const std::filesystem::path folder = std::filesystem::path(TARVOLINK_SOURCE_DIR) / "examples" / "scenarios";
    int count = 0;
    // Only .txt files are checked. Each must load and hold at least one entry, and at least four
    // such files must be found.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".txt")
            continue;
        Scenario s;
        std::string error;
        EXPECT_TRUE(loadScenarioFile(entry.path().string(), s, error)) << error;
        EXPECT_FALSE(s.entries.empty()) << entry.path();
        ++count;
    }
    EXPECT_GE(count, 4);
    Scenario s;
    std::string error;
    // A path that does not exist must fail with a readable reason.
    EXPECT_FALSE(loadScenarioFile((folder / "no-such-file.txt").string(), s, error));
    EXPECT_NE(error.find("cannot read scenario file"), std::string::npos);
}

}  // namespace
}  // namespace tarvolink::link
