// The programs' shared link option and the tarvolink-link command line.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "apps/common/link_options.h"
#include "apps/tarvolink-link/cli_args.h"

using namespace tarvolink::link;

namespace {

using Args = std::vector<std::string>;

// takeLinkOptions removes --virtual-unit or --virtual-unit=FAULTS wherever it stands and keeps the
// other arguments in order. Worked: {"a","--virtual-unit=slow=10,error=AT","b"} gives virtualUnit
// true, faults "slow=10,error=AT" and rest {"a","b"}. A longer name such as --virtual-units, or
// anything after "--", is left in place, the "--" included. Giving the option twice fails and
// leaves the list untouched.
TEST(TakeLinkOptions, TakesTheOptionWhereverItStands)
{
    struct Case {
        Args args;
        bool ok;
        bool virtualUnit;
        std::string faults;
        Args rest;
    };
    const Case cases[] = {
        {{"a", "b"}, true, false, "", {"a", "b"}},
        {{"--virtual-unit", "a"}, true, true, "", {"a"}},
        {{"a", "--virtual-unit=slow=10,error=AT", "b"}, true, true, "slow=10,error=AT", {"a", "b"}},
        {{"--virtual-unit="}, true, true, "", {}},
        {{"--virtual-units"}, true, false, "", {"--virtual-units"}},
        {{"--", "--virtual-unit"}, true, false, "", {"--", "--virtual-unit"}},
        {{"--virtual-unit", "--virtual-unit=x"}, false, true, "", {}},
    };
    for (const Case& c : cases) {
        Args args = c.args;
        LinkOptions options;
        std::string error;
        // The first argument labels a failing case.
        ASSERT_EQ(takeLinkOptions(args, options, error), c.ok) << c.args.front();
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(args, c.args) << "arguments are left alone on failure";
            continue;
        }
        EXPECT_EQ(options.virtualUnit, c.virtualUnit);
        EXPECT_EQ(options.faults, c.faults);
        EXPECT_EQ(args, c.rest);
    }
}

// Expects ParseOutcome::Run and reports the error text otherwise. The filled struct is returned
// either way.
LinkCommandLine parseOk(const Args& args)
{
    LinkCommandLine cl;
    std::string error;
    EXPECT_EQ(parseLinkCommandLine(args, cl, error), ParseOutcome::Run) << error;
    return cl;
}

TEST(LinkCommandLine, CommandsAndOptionsInAnyOrder)
{
    // Options before the command, between lines and after them all apply. --timeout takes a
    // separate value and --wait an attached one, and lines keep their order.
    const LinkCommandLine send = parseOk({"--timeout", "500", "send", "ATI", "--wait=9", "AT+STATS", "--virtual-unit"});
    EXPECT_EQ(send.command, LinkCommand::Send);
    EXPECT_EQ(send.lines, (Args{"ATI", "AT+STATS"}));
    EXPECT_EQ(send.timeoutMs, 500);
    EXPECT_EQ(send.waitSeconds, 9);
    EXPECT_TRUE(send.link.virtualUnit);

    // With no options, send uses a 2000 ms timeout and a 5 second wait, with no virtual unit.
    const LinkCommandLine defaults = parseOk({"send", "AT"});
    EXPECT_EQ(defaults.timeoutMs, 2000);
    EXPECT_EQ(defaults.waitSeconds, 5);
    EXPECT_FALSE(defaults.link.virtualUnit);

    // After "--" everything is a line, options and commands included.
    const LinkCommandLine raw = parseOk({"send", "--", "--wait", "-1", "--help", "--virtual-unit", ""});
    EXPECT_EQ(raw.lines, (Args{"--wait", "-1", "--help", "--virtual-unit", ""}));
    EXPECT_FALSE(raw.link.virtualUnit);

    // monitor accepts --seconds 0. With no --seconds the value stays -1.
    const LinkCommandLine monitor = parseOk({"monitor", "--seconds", "0"});
    EXPECT_EQ(monitor.command, LinkCommand::Monitor);
    EXPECT_EQ(monitor.seconds, 0);
    EXPECT_EQ(parseOk({"monitor"}).seconds, -1);
    EXPECT_EQ(parseOk({"--virtual-unit=identity=2", "list"}).link.faults, "identity=2");
    // A lone "-" is an argument, not an option.
    EXPECT_EQ(parseOk({"send", "-"}).lines, (Args{"-"}));
}

// --help or -h gives Help even after an unknown command or a bad --wait value. --version gives
// Version the same way. After "--" neither is recognised, and the line parses to Run.
TEST(LinkCommandLine, HelpAndVersionWinOverEverythingBeforeTheSeparator)
{
    for (const Args& args : {Args{"--help"}, Args{"send", "-h"}, Args{"bogus", "--wait", "x", "--help"}}) {
        LinkCommandLine cl;
        std::string error;
        EXPECT_EQ(parseLinkCommandLine(args, cl, error), ParseOutcome::Help);
    }
    // The usage text mentions the shared --virtual-unit option.
    EXPECT_NE(linkUsage().find("--virtual-unit"), std::string::npos);
    for (const Args& args : {Args{"--version"}, Args{"status", "--version", "--wait", "x"}}) {
        LinkCommandLine cl;
        std::string error;
        EXPECT_EQ(parseLinkCommandLine(args, cl, error), ParseOutcome::Version);
    }
    LinkCommandLine cl;
    std::string error;
    EXPECT_EQ(parseLinkCommandLine(Args{"send", "--", "--version"}, cl, error), ParseOutcome::Run);
}

// Each bad line gives UsageError with a one-line message containing the given text. Control
// characters in a quoted argument are written as \x escapes, so no argument can split the message.
TEST(LinkCommandLine, UsageErrorsSayWhatIsWrongInOneLine)
{
    struct Case {
        Args args;
        std::string mentions;
    };
    const Case cases[] = {
        {{}, "no command"},
        {{"--wait", "3"}, "no command"},
        {{"bogus"}, "bogus"},
        {{"send"}, "LINE"},
        {{"list", "extra"}, "extra"},
        {{"list", "--bogus"}, "--bogus"},
        {{"send", "AT", "--wait"}, "--wait needs a value"},
        {{"send", "AT", "--wait", "x"}, "\"x\""},
        {{"send", "AT", "--wait=-1"}, "--wait"},
        {{"send", "AT", "--timeout", "0"}, "--timeout"},
        {{"send", "AT", "--timeout", "99999999999"}, "--timeout"},
        {{"send", "AT", "--timeout", "5ms"}, "--timeout"},
        {{"monitor", "--timeout", "5"}, "only applies to send"},
        {{"list", "--seconds", "5"}, "only applies to monitor"},
        {{"send", "AT", "--seconds", "5"}, "only applies to monitor"},
        {{"list", "--virtual-unit", "--virtual-unit"}, "more than once"},
        // Quoted arguments cannot break the line.
        {{"li\nst"}, "\"li\\x0ast\""},
        {{"send", "AT", "--wait", "1\r"}, "\"1\\x0d\""},
    };
    for (const Case& c : cases) {
        LinkCommandLine cl;
        std::string error;
        EXPECT_EQ(parseLinkCommandLine(c.args, cl, error), ParseOutcome::UsageError) << c.mentions;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

// --unit takes a selector on every command; "all" only where a fleet run exists.
TEST(LinkCommandLine, UnitSelectorWhereItApplies)
{
    // An empty error means the case must parse to Run with cl.unit equal to the expected selector.
    // The selector is nullopt when --unit is absent.
    struct Case {
        Args args;
        std::optional<UnitSelector> unit;
        std::string error;  // empty: parsed
    };
    // A default-built UnitSelector is what "all" parses to in these cases.
    const UnitSelector all{};
    const UnitSelector at17{UnitSelector::Kind::BusAddress, 1, 7, ""};
    const UnitSelector byId{UnitSelector::Kind::DeviceId, 0, 0, "358811047623914"};
    // Worked: --unit=001:007 gives the same bus 1, address 7 as 1:7. "all" passes only with
    // download, upgrade, delete-code, settings apply and status --json. A short number, a missing
    // address, bus 0 or other text each get their own message.
    const Case cases[] = {
        {{"send", "ATI"}, std::nullopt, ""},
        {{"send", "--unit", "1:7", "ATI"}, at17, ""},
        {{"--unit=001:007", "monitor"}, at17, ""},
        {{"list", "--unit", "358811047623914"}, byId, ""},
        {{"trips", "--unit", "358811047623914"}, byId, ""},
        {{"settings", "get", "--unit", "1:7"}, at17, ""},
        {{"download", "a.txt", "--unit", "all"}, all, ""},
        {{"upgrade", "--unit", "all", "u.fw", "--yes"}, all, ""},
        {{"delete-code", "--unit", "all"}, all, ""},
        {{"settings", "apply", "p.ini", "--unit", "all"}, all, ""},
        {{"status", "--json", "--unit", "all"}, all, ""},
        {{"delete-code", "--unit", "1:7"}, at17, ""},
        {{"status", "--unit", "all"},
         std::nullopt,
         "--unit all only applies to download, upgrade, delete-code, settings apply and status --json"},
        {{"send", "ATI", "--unit", "all"}, std::nullopt, "--unit all only applies to"},
        {{"settings", "get", "--unit", "all"}, std::nullopt, "--unit all only applies to"},
        {{"list", "--unit", "all"}, std::nullopt, "--unit all only applies to"},
        {{"monitor", "--unit", "all"}, std::nullopt, "--unit all only applies to"},
        {{"send", "ATI", "--unit"}, std::nullopt, "--unit needs a SELECTOR"},
        {{"download", "a.txt", "--unit"}, std::nullopt, "--unit needs a SELECTOR"},
        {{"send", "ATI", "--unit", "1:7", "--unit", "1:8"}, std::nullopt, "--unit is given twice"},
        {{"send", "ATI", "--unit", "7"}, std::nullopt, "--unit: a device ID has 15 digits, \"7\" has 1"},
        {{"send", "ATI", "--unit", "1:"}, std::nullopt, "--unit: bus:address needs the address number"},
        {{"status", "--unit", "0:7"}, std::nullopt, "--unit: the bus 0 is not one of 1 to 255"},
        {{"status", "--unit", "usb1"}, std::nullopt, "--unit takes bus:address (1:7), a 15-digit device ID or all"},
        {{"status", "--unit=1:7\n"}, std::nullopt, "\\x0a"},
    };
    for (const Case& c : cases) {
        LinkCommandLine cl;
        std::string error;
        const ParseOutcome outcome = parseLinkCommandLine(c.args, cl, error);
        if (c.error.empty()) {
            EXPECT_EQ(outcome, ParseOutcome::Run) << c.args.front() << ": " << error;
            EXPECT_EQ(cl.unit, c.unit) << c.args.front();
        } else {
            EXPECT_EQ(outcome, ParseOutcome::UsageError) << c.error;
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        }
    }
}

// The help text comes from the command and option tables; it reads as it
// always has, to the byte (link_usage.txt).
TEST(LinkCommandLine, HelpTextIsComposedFromTheTables)
{
    // The macro names the expected usage file. It is read in binary mode so that line endings are
    // compared exactly.
    std::ifstream file(TARVOLINK_LINK_USAGE_FILE, std::ios::binary);
    ASSERT_TRUE(file) << TARVOLINK_LINK_USAGE_FILE;
    std::ostringstream expected;
    expected << file.rdbuf();
    EXPECT_EQ(linkUsage(), expected.str());
}

// boundedInteger accepts only whole decimal text, with an optional leading minus, within the
// inclusive range, and gives nullopt otherwise. "-0" reads as 0 for a signed range. A plus sign,
// spaces, suffixes, hex and values beyond the range all fail.
TEST(BoundedInteger, TheWholeTextWithinTheRange)
{
    EXPECT_EQ(boundedInteger(std::string_view("0"), 0, 10), 0);
    EXPECT_EQ(boundedInteger(std::string_view("10"), 0, 10), 10);
    EXPECT_EQ(boundedInteger(std::string_view("-0"), 0, 10), 0);
    EXPECT_EQ(boundedInteger(std::string_view("-7"), -7, 0), -7);
    for (const std::string_view text : {"11", "-1", "", "+5", " 5", "5 ", "5ms", "0x5", "99999999999"})
        EXPECT_EQ(boundedInteger(text, 0, 10), std::nullopt) << text;
    // An unsigned reader takes no sign at all.
    EXPECT_EQ(boundedInteger(std::string_view("4294967295"), 0U, 4294967295U), 4294967295U);
    // With unsigned bounds the full 32-bit maximum is accepted, but even "-0" is refused because
    // no sign is taken.
    EXPECT_EQ(boundedInteger(std::string_view("-0"), 0U, 10U), std::nullopt);
}

}  // namespace
