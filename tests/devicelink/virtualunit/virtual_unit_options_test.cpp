/*
 * Checks the option-text parser for the virtual unit. parseVirtualUnitOptions reads a
 * comma-separated list of bare keys or key=value items into a VirtualUnitOptions, and most keys
 * land in its faults member. That member holds command-prefix lists, delays, line counts and
 * TransportFault entries. parseFaultWhen reads the count spellings that fault items may carry
 * after "@". The tests cover every key, repeated keys, the exact error text for each kind of bad
 * item, and whether a failed parse leaves the target unchanged.
 */
#include "devicelink/virtualunit/virtual_unit_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvolink::link {
namespace {

using Prefixes = std::vector<std::string>;

// In a value, "|" separates several prefixes, so "ATI|AT+TRACK=" gives two refuse entries. A bare
// "charge" selects the list that transferLinePrefixes() returns.
TEST(VirtualUnitOptionsParse, ReadsEveryOption)
{
    VirtualUnitOptions options;
    std::string error;
    ASSERT_TRUE(parseVirtualUnitOptions(
        "noanswer=AT+STATS,error=ATI|AT+TRACK=,charge,version=5,slow=300,flood=1000,unplug-after=20,"
        "restart=3000,identity=2,fw=2.10,id=ABC",
        options, &error))
        << error;
    EXPECT_EQ(options.faults.noAnswer, Prefixes{"AT+STATS"});
    EXPECT_EQ(options.faults.refuse, (Prefixes{"ATI", "AT+TRACK="}));
    EXPECT_EQ(options.faults.chargeBattery, transferLinePrefixes());
    EXPECT_EQ(options.faults.protocolVersion, 5);
    EXPECT_EQ(options.faults.slowMs, 300u);
    EXPECT_EQ(options.faults.floodLines, 1000u);
    EXPECT_EQ(options.faults.unplugAfterLines, 20);
    EXPECT_EQ(options.faults.restartDropMs, 3000u);
    EXPECT_EQ(options.identity, 2);
    EXPECT_EQ(options.firmwareVersion, "2.10");
    EXPECT_EQ(options.deviceId, "ABC");
}

// The same options object is parsed three times. An empty text yields default faults. Within one
// text, a repeated key adds to its list instead of replacing it. "charge" with a value uses just
// that prefix.
TEST(VirtualUnitOptionsParse, RepeatedAndEmptyTexts)
{
    VirtualUnitOptions options;
    ASSERT_TRUE(parseVirtualUnitOptions("", options));
    EXPECT_EQ(options.faults, VirtualUnitFaults{});
    ASSERT_TRUE(parseVirtualUnitOptions("noanswer=ATI,noanswer=?,charge=AT+STATS", options));
    EXPECT_EQ(options.faults.noAnswer, (Prefixes{"ATI", "?"}));
    EXPECT_EQ(options.faults.chargeBattery, Prefixes{"AT+STATS"});
    // A prefix may itself end in "=".
    ASSERT_TRUE(parseVirtualUnitOptions("error=AT+IP=", options));
    EXPECT_EQ(options.faults.refuse, Prefixes{"AT+IP="});
}

// Parsing is all-or-nothing. In "slow=1," the valid item comes before the trailing empty item, yet
// slowMs must still read 7 afterwards.
TEST(VirtualUnitOptionsParse, BadSyntaxIsReportedAndChangesNothing)
{
    for (const char* bad :
         {"bogus", "bogus=1", "slow", "slow=", "slow=-1", "slow=1s", "version=256", "flood=x", "identity=3",
          "restart=x", "unplug-after=-2", "noanswer=", "noanswer=ATI||AT", "ATI,,slow=1", "slow=1,", "charge="}) {
        VirtualUnitOptions options;
        // A non-default starting value, so that any partial write by a failed parse would show.
        options.faults.slowMs = 7;
        std::string error;
        EXPECT_FALSE(parseVirtualUnitOptions(bad, options, &error)) << bad;
        EXPECT_NE(error.find("bad virtual unit option"), std::string::npos) << bad;
        EXPECT_EQ(options.faults.slowMs, 7u) << bad;
        EXPECT_TRUE(options.faults.refuse.empty()) << bad;
    }
}

TEST(VirtualUnitOptionsParse, CountsTransportFaultsAndPlugEvents)
{
    VirtualUnitOptions options;
    std::string error;
    ASSERT_TRUE(parseVirtualUnitOptions(
        "noanswer=^^@3,lose=ATI@once,noack=AT+STATS@2..4,errorfirst=^^,cut=?@every2,stray=AT+TRIPS@5..,"
        "readerror=pipe@..3,writetimeout=2,shortwrite,openfail=once,noaccess=every4,busy,"
        "unplug-at=5000,replug-after=2000,fw-restart=100",
        options, &error))
        << error;
    // The text after "@" stays inside the stored prefix. Transport keys fill TransportFault as
    // {enabled, FaultWhen, code}.
    const VirtualUnitFaults& f = options.faults;
    EXPECT_EQ(f.noAnswer, (Prefixes{"^^@3", "ATI@once"}));
    EXPECT_EQ(f.noAck, Prefixes{"AT+STATS@2..4"});
    EXPECT_EQ(f.refuseFirst, Prefixes{"^^"});
    EXPECT_EQ(f.cut, Prefixes{"?@every2"});
    EXPECT_EQ(f.stray, Prefixes{"AT+TRIPS@5.."});
    // By these cases, FaultWhen holds first count, last count and step. "..3" is {1,3,1}, a plain
    // "2" is {2,2,1}, and every4 is {4, UINT64_MAX, 4}.
    EXPECT_EQ(f.readError, (TransportFault{true, {1, 3, 1}, kUsbErrorPipe}));
    EXPECT_EQ(f.writeTimeout, (TransportFault{true, {2, 2, 1}, kUsbErrorTimeout}));
    EXPECT_EQ(f.shortWrite, (TransportFault{true, {}, 0}));
    EXPECT_EQ(f.openFail, (TransportFault{true, {1, 1, 1}, 0}));
    EXPECT_EQ(f.noAccess.when, (FaultWhen{4, UINT64_MAX, 4}));
    EXPECT_EQ(f.busy, (TransportFault{true, {}, kUsbErrorBusy}));
    EXPECT_EQ(f.unplugAtMs, 5000);
    EXPECT_EQ(f.replugAfterMs, 2000);
    EXPECT_EQ(f.firmwareRestartMs, 100u);
    // Only fw-restart was given, so the other restart delay keeps its default of 0.
    EXPECT_EQ(f.restartDropMs, 0u);

    // restart= covers both restarts.
    ASSERT_TRUE(parseVirtualUnitOptions("restart=300", options, &error));
    EXPECT_EQ(options.faults.firmwareRestartMs, 300u);

    for (const char* bad :
         {"error=ATI@0", "error=ATI@", "error=@3", "error=ATI@4..2", "error=ATI@..", "error=ATI@every0",
          "error=ATI@twice", "readerror", "readerror=eio", "readerror=-4", "readerror=io@x", "writetimeout=0",
          "busy=..", "unplug-at=-1", "replug-after=x", "scenario=/no/such/file"}) {
        // A fresh object per text, compared whole against the defaults, so no field may change on
        // any of these failures.
        VirtualUnitOptions untouched;
        EXPECT_FALSE(parseVirtualUnitOptions(bad, untouched, &error)) << bad;
        EXPECT_EQ(untouched.faults, VirtualUnitFaults{}) << bad;
    }
}

// Each error has the form: bad virtual unit option, the offending item in quotes, a colon, then
// the key-specific reason.
TEST(VirtualUnitOptionsParse, EachKeySaysWhatItExpects)
{
    struct Case {
        const char* item;
        const char* why;  // after "bad virtual unit option \"<item>\": "
    } cases[] = {
        {"", "empty item"},
        {"bogus", "unknown option"},
        {"=5", "unknown option"},
        {"fw", "needs a value"},
        {"scenario", "needs a value"},
        {"lose", "needs a value"},
        {"busy=x", "expects a count: N, A..B, ..N, A.., everyN or once"},
        {"stray=", "empty prefix or bad count"},
        {"readerror=x", "expects io, pipe, overflow or a negative libusb code, then @count"},
        {"version=300", "expects 0 to 255"},
        {"slow=x", "expects milliseconds, 0 to 600000"},
        {"fw-restart=600001", "expects milliseconds, 0 to 600000"},
        {"flood=100001", "expects a line count, 0 to 100000"},
        {"unplug-after=x", "expects a line count"},
        {"replug-after=-1", "expects milliseconds"},
        {"identity=0", "expects 1 or 2"},
        {"scenario=/no/such/file", "cannot read scenario file /no/such/file"},
    };
    for (const Case& c : cases) {
        VirtualUnitOptions options;
        std::string error;
        // An empty item stands between two commas.
        const std::string text = *c.item ? std::string(c.item) : std::string("slow=1,,slow=2");
        EXPECT_FALSE(parseVirtualUnitOptions(text, options, &error)) << c.item;
        // For the empty-item case the message quotes the item as an empty string, even though the
        // parsed text was "slow=1,,slow=2".
        EXPECT_EQ(error, std::string("bad virtual unit option \"") + c.item + "\": " + c.why);
    }
    // Transport faults and "charge" stand alone.
    for (const char* alone : {"writetimeout", "shortwrite", "openfail", "noaccess", "busy", "charge"}) {
        // These keys are accepted with no value.
        VirtualUnitOptions options;
        EXPECT_TRUE(parseVirtualUnitOptions(alone, options)) << alone;
    }
}

TEST(FaultWhenHits, EachSpellingHitsItsCounts)
{
    struct Case {
        const char* when;
        const char* hits;  // counts 1 to 10
    } cases[] = {
        {"3", "..x......."},   {"once", "x........."}, {"..3", "xxx......."},
        {"8..", ".......xxx"}, {"2..4", ".xxx......"}, {"every4", "...x...x.."},
    };
    // Character k of the pattern is 'x' exactly when hits(k) is true. For example, "2..4" hits
    // counts 2, 3 and 4, while "8.." hits 8, 9 and 10 with no upper end.
    for (const auto& c : cases) {
        FaultWhen when;
        ASSERT_TRUE(parseFaultWhen(c.when, when)) << c.when;
        std::string seen;
        for (uint64_t n = 1; n <= 10; ++n)
            seen += when.hits(n) ? 'x' : '.';
        EXPECT_EQ(seen, c.hits) << c.when;
    }
}

}  // namespace
}  // namespace tarvolink::link
