// The programs' shared link option and the tarvolink-link command line.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/common/link_options.h"
#include "apps/tarvolink-link/cli_args.h"

using namespace tarvolink::link;

namespace {

using Args = std::vector<std::string>;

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

LinkCommandLine parseOk(const Args& args)
{
    LinkCommandLine cl;
    std::string error;
    EXPECT_EQ(parseLinkCommandLine(args, cl, error), ParseOutcome::Run) << error;
    return cl;
}

TEST(LinkCommandLine, CommandsAndOptionsInAnyOrder)
{
    const LinkCommandLine send = parseOk({"--timeout", "500", "send", "ATI", "--wait=9", "AT+STATS", "--virtual-unit"});
    EXPECT_EQ(send.command, LinkCommand::Send);
    EXPECT_EQ(send.lines, (Args{"ATI", "AT+STATS"}));
    EXPECT_EQ(send.timeoutMs, 500);
    EXPECT_EQ(send.waitSeconds, 9);
    EXPECT_TRUE(send.link.virtualUnit);

    const LinkCommandLine defaults = parseOk({"send", "AT"});
    EXPECT_EQ(defaults.timeoutMs, 2000);
    EXPECT_EQ(defaults.waitSeconds, 5);
    EXPECT_FALSE(defaults.link.virtualUnit);

    // After "--" everything is a line, options and commands included.
    const LinkCommandLine raw = parseOk({"send", "--", "--wait", "-1", "--help", "--virtual-unit", ""});
    EXPECT_EQ(raw.lines, (Args{"--wait", "-1", "--help", "--virtual-unit", ""}));
    EXPECT_FALSE(raw.link.virtualUnit);

    const LinkCommandLine monitor = parseOk({"monitor", "--seconds", "0"});
    EXPECT_EQ(monitor.command, LinkCommand::Monitor);
    EXPECT_EQ(monitor.seconds, 0);
    EXPECT_EQ(parseOk({"monitor"}).seconds, -1);
    EXPECT_EQ(parseOk({"--virtual-unit=identity=2", "list"}).link.faults, "identity=2");
    // A lone "-" is an argument, not an option.
    EXPECT_EQ(parseOk({"send", "-"}).lines, (Args{"-"}));
}

TEST(LinkCommandLine, HelpWinsOverEverythingBeforeTheSeparator)
{
    for (const Args& args : {Args{"--help"}, Args{"send", "-h"}, Args{"bogus", "--wait", "x", "--help"}}) {
        LinkCommandLine cl;
        std::string error;
        EXPECT_EQ(parseLinkCommandLine(args, cl, error), ParseOutcome::Help);
    }
    EXPECT_NE(linkUsage().find("--virtual-unit"), std::string::npos);
}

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

// The help text comes from the command and option tables; it reads as it
// always has, to the byte.
TEST(LinkCommandLine, HelpTextIsComposedFromTheTables)
{
    const std::string expected = R"(Usage: tarvolink-link COMMAND [OPTIONS]
Talks to a Tarvolink unit on USB (or to the built-in virtual unit).

Commands:
  list              list every USB device with a unit's identity (16d0:06af,
                    eb03:0920): bus, address, ids and whether it can be opened
  send LINE...      wait for the unit, send each LINE in turn and print every
                    line received until that LINE's "OK" or "ERROR"; stops at
                    the first LINE that is refused or not answered
  monitor           print every received line until interrupted
  download SCRIPT   minimise the script file SCRIPT and send it to the unit
                    (as the workbench's "Send Code to Unit"); needs a unit
                    that reports script protocol version 6
  delete-code       delete the unit's script (as "Delete All Code on Unit"),
                    without asking
  upgrade FILE      check the upgrade file FILE (*.fw) against the unit and,
                    with --yes, replace the unit's firmware with it; without
                    --yes print the file's product word and version and send
                    nothing
                    Options: --wait SECONDS (default 5) as for send;
                    upgrade also --product workbench|console (whose file
                    check to apply, default workbench) and --yes.
                    Exit status: 0 sent or upgraded (upgrade without --yes:
                    the file passed its check), 1 refused or failed (the
                    reason on standard error), 2 usage error, 3 no unit
                    appeared within --wait. Progress goes to standard error.

  status            wait for the unit, ask for its identity and status and
                    print them, one "name: value" line each (--json: one
                    JSON object with the same names)
  trips             wait for the unit, read its trips and write them with
                    the place names of the user's coords.txt
                    ($XDG_DATA_HOME/Tarvolink/coords.txt, by default
                    ~/.local/share/Tarvolink/coords.txt)

Options (anywhere on the command line):
  --virtual-unit[=FAULTS]  use the in-process virtual unit instead of USB
  --wait SECONDS    send, status, trips: how long to wait for the unit (default 5)
  --timeout MS      send, status, trips: how long to wait for each
                    acknowledgement (default 2000)
  --seconds N       monitor: stop after N seconds (default: until SIGINT/SIGTERM)
  --json            status: print a JSON object
  --format FORMAT   trips: csv (default), gpx, kml or xlsx
  -o, --output FILE trips: write to FILE (default: standard output; xlsx
                    needs a FILE)
  --                every later argument is a LINE, even when it starts with -
  -h, --help        show this text

Output: received lines go to standard output exactly as received. Status goes
to standard error, each line starting "tarvolink-link: ", among them
"tarvolink-link: connected VVVV:PPPP", "tarvolink-link: disconnected" and, for
send, each sent line as "tarvolink-link: -> LINE".

Exit status:
  0  list: a unit was found that can be opened; send: every LINE was
     answered "OK"; monitor: stopped by time or signal; status, trips: done
  1  list: units were found but none can be opened; send: a LINE was
     answered "ERROR" or not at all, or the unit went away; status, trips:
     the unit did not answer, or the output could not be written
  2  usage error
  3  no unit: send, status, trips: none appeared within --wait; list: none
     is connected
)";
    EXPECT_EQ(linkUsage(), expected);
}

TEST(BoundedInteger, TheWholeTextWithinTheRange)
{
    const struct {
        std::string_view text;
        std::optional<int> value;
    } cases[] = {
        {"0", 0},
        {"10", 10},
        {"-0", 0},
        {"11", std::nullopt},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {"+5", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"5ms", std::nullopt},
        {"0x5", std::nullopt},
        {"99999999999", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(boundedInteger(c.text, 0, 10), c.value) << c.text;
    // An unsigned reader takes no sign at all.
    EXPECT_EQ(boundedInteger(std::string_view("4294967295"), 0U, 4294967295U), 4294967295U);
    EXPECT_EQ(boundedInteger(std::string_view("-0"), 0U, 10U), std::nullopt);
}

}  // namespace
