// The status report: each display rule with its boundaries, then whole lines
// as the unit sends them, cut, overlong or garbled.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "console/core/decimal.h"
#include "console/core/status_report.h"

namespace tarvolink::console {
namespace {

// A report built field by field: f[1] .. f[21].
std::string statsLine(std::initializer_list<std::pair<int, std::string>> changes)
{
    // Index 0 holds the tag and 1 to 21 hold the fields. Unchanged, the report shows a 4.15 V
    // battery in field 6, 12.5 V supply in field 7, quality 16 in field 8, GSM status 6 in field
    // 9, 9 of 12 satellites in fields 12 and 11, 30 s since movement in field 14, 600 s to the
    // next update in field 15, and time 093005 in field 20.
    std::string fields[22] = {"+STATS",    "1234",      "0",       "1",  "4.05",   "0.00", "4.15", "12.5",
                              "16",        "6",         "3",       "12", "9",      "1",    "30",   "600",
                              "58.377600", "26.729000", "Stopped", "0",  "093005", "1"};
    // A later change to the same index overwrites an earlier one.
    for (const auto& [n, text] : changes)
        fields[n] = text;
    std::string line = fields[0];
    // Every field is joined with a comma, so the line always has 21 commas, even when some fields
    // are empty.
    for (int n = 1; n <= 21; ++n)
        line += "," + fields[n];
    return line;
}

// EXPECT is used instead of ASSERT because gtest allows fatal assertions only in void functions. A
// refused line is reported with its text, and whatever the record holds is still turned into
// texts.
StatusTexts textsOf(const std::string& line)
{
    StatusRecord record;
    EXPECT_TRUE(parseStatusLine(line, record)) << line;
    return statusTexts(record);
}

TEST(StatusRules, BatteryPercentFollowsTheCurveAndItsLimits)
{
    // The curve gives 0% at 3.3 V and 100% at 4.2 V. Values outside that range clamp, the
    // infinities included, and NaN reads as 0%.
    const struct {
        float volts;
        int percent;
    } cases[] = {
        {3.7F, 43},
        {3.3F, 0},
        {3.29F, 0},
        {4.0F, 87},
        {4.15F, 99},
        {4.2F, 100},
        {4.3F, 100},
        {12.0F, 100},
        {0.0F, 0},
        {-5.0F, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 100},
        {-std::numeric_limits<float>::infinity(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(batteryPercent(c.volts), c.percent) << c.volts;
}

// The voltage is echoed exactly as received, so "4.150" keeps its zero and "abc" stays. The
// percent comes from the parsed value. Field 21 set to 0 appends " Charging", while 1 and 2 append
// nothing.
TEST(StatusRules, BatteryTextKeepsTheVoltageAsSent)
{
    EXPECT_EQ(textsOf(statsLine({{6, "3.7"}, {21, "0"}})).battery, "3.7 V (43%) Charging");
    EXPECT_EQ(textsOf(statsLine({{6, "4.15"}, {21, "1"}})).battery, "4.15 V (99%)");
    EXPECT_EQ(textsOf(statsLine({{6, "4.150"}, {21, "2"}})).battery, "4.150 V (99%)");
    EXPECT_EQ(textsOf(statsLine({{6, "abc"}})).battery, "abc V (0%)");
}

// The level is -113 + 2 × quality dBm, so 16 gives -81 and 0 gives -113. Up to 3 is Very Weak, 4
// to 6 is Weak, 7 is Average, 16 is Good and 17 to 21 is Very Strong. From 22 up only the
// separator space follows the level, and 99 or anything outside 0..31 is "unknown".
TEST(StatusRules, SignalLevelAndItsClass)
{
    const struct {
        int32_t quality;
        const char* text;
    } cases[] = {
        {16, "-81 dBm (Good)"},
        {17, "-79 dBm (Very Strong)"},
        {25, "-63 dBm "},
        {3, "-107 dBm (Very Weak)"},
        {4, "-105 dBm (Weak)"},
        {0, "-113 dBm (Very Weak)"},
        {7, "-99 dBm (Average)"},
        {6, "-101 dBm (Weak)"},
        {21, "-71 dBm (Very Strong)"},
        {22, "-69 dBm "},
        {31, "-51 dBm "},
        {99, "unknown"},
        {std::numeric_limits<int32_t>::max(), "unknown"},
        {std::numeric_limits<int32_t>::min(), "unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(signalText(c.quality), c.text) << c.quality;
}

TEST(StatusRules, SignalQualityIsAReadingFrom0To31Only)
{
    const struct {
        int32_t quality;
        bool known;
    } cases[] = {
        {0, true},   {16, true},   {31, true},
        {-1, false}, {32, false},  {98, false},
        {99, false}, {100, false}, {std::numeric_limits<int32_t>::min(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(signalQualityKnown(c.quality), c.known) << c.quality;
        // The box, the command line and the chart agree.
        StatusRecord record;
        ASSERT_TRUE(parseStatusLine(statsLine({{8, std::to_string(c.quality)}}), record));
        // Each quality also goes through a parsed report. The box ends in "unknown" exactly when
        // the quality is outside 0..31, and then the plot sample has no dBm value.
        EXPECT_EQ(statusTexts(record).gsmSignal->ends_with("unknown"), !c.known) << c.quality;
        EXPECT_EQ(statusSample(record).signalDbm.has_value(), c.known) << c.quality;
    }
}

// GSM status 6 reads Registered, 1 searching, 12 Incoming call, and others unknown. A second value
// of 5.0 adds the supply warning but 4.8 does not. In a full report that value is field 4, not the
// 12.5 V of field 7.
TEST(StatusRules, GsmStatusAndSupplyWarning)
{
    EXPECT_EQ(gsmStatusText(6, 4.05), "Registered");
    EXPECT_EQ(gsmStatusText(1, 0), "Not registered, searching for network...");
    EXPECT_EQ(gsmStatusText(12, 0), "Incoming call");
    EXPECT_EQ(gsmStatusText(13, 4.0), "unknown");
    EXPECT_EQ(gsmStatusText(-1, 4.0), "unknown");
    EXPECT_EQ(gsmStatusText(13, 5.0), "unknown - Warning: Supply voltage too high!");
    EXPECT_EQ(gsmStatusText(6, 4.8), "Registered");
    EXPECT_EQ(textsOf(statsLine({{9, "13"}, {4, "5.0"}})).gsmStatus, "unknown - Warning: Supply voltage too high!");
}

TEST(StatusRules, GpsText)
{
    // The second argument picks the text: 3 gives 3D, 2 gives 2D and 1 gives No Fix.
    EXPECT_EQ(gpsText(1, 3, 9, 12, 1), "3D Fix (9/12 satellites, HDOP=1)");
    EXPECT_EQ(gpsText(2, 2, 4, 5, 3), "2D Fix (4/5 satellites, HDOP=3)");
    EXPECT_EQ(gpsText(1, 1, 0, 3, 99), "No Fix (0/3 satellites, HDOP=99)");
    // With field 3 at 0 the box reads Switched Off, and the garbled satellite fields are never
    // shown.
    EXPECT_EQ(textsOf(statsLine({{3, "0"}, {10, "x"}, {11, ""}, {12, "zz"}})).gpsSignal, "Switched Off");
    // Field 12 is shown first.
    EXPECT_EQ(textsOf(statsLine({{11, "12"}, {12, "9"}})).gpsSignal, "3D Fix (9/12 satellites, HDOP=1)");
}

// Below 120 the count stays in seconds. From 120 it becomes whole minutes rounded down, so 179
// gives 2. Nothing is clamped, so -1 stays "-1 seconds".
TEST(StatusRules, SecondsBecomeMinutesFromTwoMinutes)
{
    const struct {
        int32_t seconds;
        const char* movement;
        const char* next;
    } cases[] = {
        {119, "119 seconds ago", "119 seconds"}, {120, "2 minutes ago", "2 minutes"},
        {179, "2 minutes ago", "2 minutes"},     {0, "0 seconds ago", "0 seconds"},
        {-1, "-1 seconds ago", "-1 seconds"},    {3600, "60 minutes ago", "60 minutes"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(movementText(c.seconds), c.movement);
        EXPECT_EQ(nextUpdateText(c.seconds), c.next);
    }
}

TEST(StatusRules, TimeOfDayNeedsSixCharacters)
{
    EXPECT_EQ(timeOfDayText("093005"), "09:30:05");
    EXPECT_EQ(timeOfDayText("93005"), "");
    EXPECT_EQ(timeOfDayText("0930055"), "");
    EXPECT_EQ(timeOfDayText(""), "");
    // Exactly six characters are split into pairs with colons between them, whatever the
    // characters are: "ab", ":c", "d!" gives "ab::c:d!". Any other length gives an empty text.
    EXPECT_EQ(timeOfDayText("ab:cd!"), "ab::c:d!");
}

TEST(StatusReport, AWholeReportFillsEveryBox)
{
    const StatusTexts t = textsOf(statsLine({}));
    EXPECT_EQ(t.battery, "4.15 V (99%)");
    EXPECT_EQ(t.supply, "12.5 V");
    EXPECT_EQ(t.gsmSignal, "-81 dBm (Good)");
    EXPECT_EQ(t.gsmStatus, "Registered");
    EXPECT_EQ(t.gpsSignal, "3D Fix (9/12 satellites, HDOP=1)");
    EXPECT_EQ(t.movement, "30 seconds ago");
    EXPECT_EQ(t.nextGsmUpdate, "10 minutes");
    // Fields 16 and 17 are joined by a space, as sent.
    EXPECT_EQ(t.coordinates, "58.377600 26.729000");
    EXPECT_EQ(t.tripStatus, "Stopped");
    // Field 19 followed by " km/h".
    EXPECT_EQ(t.speed, "0 km/h");
    EXPECT_EQ(t.time, "09:30:05");
}

TEST(StatusReport, OnlyStatsLinesAreRead)
{
    StatusRecord record;
    // The parser never sets this value, so it shows that a refused line leaves the record
    // untouched.
    record.fieldCount = 77;
    // Refused lines include a bare tag without a comma, another tag, and a tag after a leading
    // space.
    EXPECT_FALSE(parseStatusLine("+STATS", record));
    EXPECT_FALSE(parseStatusLine("+TRIPS,1,2", record));
    EXPECT_FALSE(parseStatusLine(" +STATS,1", record));
    EXPECT_EQ(record.fieldCount, 77);
}

TEST(StatusReport, ACutReportFillsTheBoxesItHasFieldsFor)
{
    // Cut after field 9: text and decimal fields read empty or 0, boxes that
    // need a missing integer field keep their text.
    const StatusTexts t = textsOf("+STATS,1,0,1,4.05,0.00,3.7,12.5,16,6");
    // A missing field 21 adds no " Charging", unlike a 0 that was actually sent.
    EXPECT_EQ(t.battery, "3.7 V (43%)");
    EXPECT_EQ(t.gsmSignal, "-81 dBm (Good)");
    EXPECT_EQ(t.gsmStatus, "Registered");
    // The GPS, movement and next-update boxes need integer fields from 10 up, so they get no text.
    EXPECT_EQ(t.gpsSignal, std::nullopt);
    EXPECT_EQ(t.movement, std::nullopt);
    EXPECT_EQ(t.nextGsmUpdate, std::nullopt);
    // Two empty fields joined by the separating space.
    EXPECT_EQ(t.coordinates, " ");
    EXPECT_EQ(t.speed, " km/h");
    EXPECT_EQ(t.time, "");

    // "+STATS," carries one empty field: battery text reads empty at 0%, and the boxes for the
    // missing fields 8 and 9 get no text.
    const StatusTexts bare = textsOf("+STATS,");
    EXPECT_EQ(bare.battery, " V (0%)");
    EXPECT_EQ(bare.gsmSignal, std::nullopt);
    EXPECT_EQ(bare.gsmStatus, std::nullopt);
}

TEST(StatusReport, GarbledFieldsNeverBreakTheReport)
{
    const struct {
        const char* name;
        std::string line;
    } cases[] = {
        {"non-numeric integers", statsLine({{8, "strong"}, {9, "x"}, {14, "--"}, {15, "1-2"}})},
        {"out of range integers", statsLine({{8, "99999999999"}, {14, "-2147483648"}, {15, "2147483647"}})},
        {"hex fields", statsLine({{8, "0x10"}, {9, "0x6"}})},
        {"odd bytes", statsLine({{16, std::string("\x01\xff\xfe", 3)}, {18, std::string("a\0b", 3)}})},
        {"quotes", statsLine({{18, "\"In trip\""}, {7, "\""}})},
        {"overlong", statsLine({{19, std::string(5000, '9')}, {21, std::string(3000, '1')}})},
        {"extra fields", statsLine({}) + ",22,23,24,25"},
        {"huge decimals", statsLine({{4, "1e999"}, {6, "-1e999"}})},
    };
    // Every garbled line still parses, and the battery and coordinate boxes are always filled.
    for (const auto& c : cases) {
        StatusRecord record;
        ASSERT_TRUE(parseStatusLine(c.line, record)) << c.name;
        const StatusTexts t = statusTexts(record);
        EXPECT_TRUE(t.battery.has_value()) << c.name;
        EXPECT_TRUE(t.coordinates.has_value()) << c.name;
    }

    StatusRecord record;
    ASSERT_TRUE(parseStatusLine(statsLine({{8, "strong"}, {9, "x"}}), record));
    // Letters only read as an empty number, which counts as 0.
    EXPECT_EQ(statusTexts(record).gsmSignal, "-113 dBm (Very Weak)");
    // Status "x" reads as 0, which is shown as Modem switched off.
    EXPECT_EQ(statusTexts(record).gsmStatus, "Modem switched off");
    // An out-of-range quality and a "1-2" interval leave their boxes without text. This differs
    // from letters only, which read as 0.
    ASSERT_TRUE(parseStatusLine(statsLine({{8, "99999999999"}, {15, "1-2"}}), record));
    EXPECT_EQ(statusTexts(record).gsmSignal, std::nullopt);
    EXPECT_EQ(statusTexts(record).nextGsmUpdate, std::nullopt);
    // "1e999" reads as infinity and so lies above the warning level.
    ASSERT_TRUE(parseStatusLine(statsLine({{4, "1e999"}}), record));
    EXPECT_EQ(statusTexts(record).gsmStatus, "Registered - Warning: Supply voltage too high!");
    ASSERT_TRUE(parseStatusLine(statsLine({{18, "\"In trip\""}}), record));
    // The surrounding quotes are dropped from the trip status.
    EXPECT_EQ(statusTexts(record).tripStatus, "In trip");
}

TEST(StatusReport, SampleForThePlot)
{
    StatusRecord record;
    ASSERT_TRUE(parseStatusLine(statsLine({{19, "63"}}), record));
    StatusSample s = statusSample(record);
    EXPECT_DOUBLE_EQ(*s.supplyVolts, 12.5);
    EXPECT_DOUBLE_EQ(*s.batteryVolts, 4.15);
    EXPECT_EQ(*s.signalDbm, -81);
    // Speed field 19 set to 63 becomes the plotted km/h.
    EXPECT_DOUBLE_EQ(*s.speedKmh, 63);

    // Quality 99 and an empty supply field leave those two sample values empty.
    ASSERT_TRUE(parseStatusLine(statsLine({{8, "99"}, {7, ""}}), record));
    s = statusSample(record);
    EXPECT_FALSE(s.signalDbm.has_value());
    EXPECT_FALSE(s.supplyVolts.has_value());
}

TEST(StatusReport, NameValuesForTheCommandLine)
{
    const auto pairs = statusNameValues("3.05", "358811047623914", textsOf(statsLine({})));
    // Thirteen pairs: the version and the device id as passed in, then the box texts from
    // gsm_status to battery_voltage.
    ASSERT_EQ(pairs.size(), 13U);
    EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"version", "3.05"}));
    EXPECT_EQ(pairs[1].first, "device_id");
    EXPECT_EQ(pairs[2], (std::pair<std::string, std::string>{"gsm_status", "Registered"}));
    EXPECT_EQ(pairs.back(), (std::pair<std::string, std::string>{"battery_voltage", "4.15 V (99%)"}));
}

TEST(Decimal, ReadsTheLongestLeadingNumberWhateverTheLocale)
{
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"4.15", 4.15}, {" -26.1788", -26.1788}, {"+3.5V", 3.5}, {"12,5", 12}, {"abc", 0}, {"", 0},       {"-", 0},
        {".5", 0.5},    {"1e3", 1000},           {"1e", 1},      {"--1", 0},   {"+-1", 0}, {"1e-999", 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(readDecimal(c.text), c.value) << c.text;
    EXPECT_TRUE(std::isinf(readDecimal("1e999")));
    // Overflow gives infinity with the sign of the text.
    EXPECT_TRUE(std::isinf(readDecimal("-1e999")) && readDecimal("-1e999") < 0);
}

}  // namespace
}  // namespace tarvolink::console
