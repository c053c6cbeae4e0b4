// The command line of tarvolink-link's status and trips commands.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/tarvolink-link/cli_args.h"

using namespace tarvolink::link;
using tarvolink::console::TripFormat;

namespace {

using Args = std::vector<std::string>;

// Each row must parse to Run with the listed fields. The rows show that options may come before or
// after the command word. waitSeconds defaults to 5, and --timeout leaves it unchanged. Format
// names are case-insensitive. An output name keeps its spaces, and "-" is accepted as an output.
TEST(ConsoleCommandLine, Accepted)
{
    struct Case {
        Args args;
        LinkCommand command;
        bool json;
        std::optional<TripFormat> format;
        std::optional<std::string> output;
        int waitSeconds;
    };
    // In the last row, everything after "--" is taken as lines to send, so "--json" and "-o" do
    // not count as options.
    const Case cases[] = {
        {{"status"}, LinkCommand::Status, false, {}, {}, 5},
        {{"--json", "status", "--virtual-unit"}, LinkCommand::Status, true, {}, {}, 5},
        {{"status", "--wait", "9", "--timeout=100"}, LinkCommand::Status, false, {}, {}, 9},
        {{"trips"}, LinkCommand::Trips, false, {}, {}, 5},
        {{"trips", "--format", "GPX"}, LinkCommand::Trips, false, TripFormat::Gpx, {}, 5},
        {{"trips", "--format=xlsx", "-o", "a b.xlsx"}, LinkCommand::Trips, false, TripFormat::Xlsx, "a b.xlsx", 5},
        {{"-o", "-", "trips", "--format", "kml"}, LinkCommand::Trips, false, TripFormat::Kml, "-", 5},
        {{"trips", "--format", "GeoJSON"}, LinkCommand::Trips, false, TripFormat::GeoJson, {}, 5},
        {{"trips", "--output=out.csv", "--wait", "1"}, LinkCommand::Trips, false, {}, "out.csv", 1},
        {{"send", "--", "--json", "-o"}, LinkCommand::Send, false, {}, {}, 5},
    };
    for (const Case& c : cases) {
        LinkCommandLine cl;
        std::string error;
        // ASSERT ends the whole test at the first row that fails to parse. The message names that
        // row's first argument and the parser's error.
        ASSERT_EQ(parseLinkCommandLine(c.args, cl, error), ParseOutcome::Run) << c.args.front() << ": " << error;
        EXPECT_EQ(cl.command, c.command);
        EXPECT_EQ(cl.console.json, c.json);
        EXPECT_EQ(cl.console.format, c.format);
        EXPECT_EQ(cl.console.output, c.output);
        EXPECT_EQ(cl.waitSeconds, c.waitSeconds);
    }
    // The send row is parsed a second time to check the collected lines, because Case has no field
    // for them.
    LinkCommandLine cl;
    std::string error;
    ASSERT_EQ(parseLinkCommandLine(Args{"send", "--", "--json", "-o"}, cl, error), ParseOutcome::Run);
    EXPECT_EQ(cl.lines, (std::vector<std::string>{"--json", "-o"}));
}

// Only the last extension of the output file's name picks the format, matched without regard to
// case. An extension on a directory or an earlier extension does not count, and the result is CSV
// when nothing matches.
TEST(ConsoleCommandLine, TripsFormatFollowsTheFileExtension)
{
    const struct {
        Args args;
        TripFormat format;
    } cases[] = {
        {{"trips", "-o", "trips.gpx"}, TripFormat::Gpx},
        {{"trips", "-o", "trips.KML"}, TripFormat::Kml},
        {{"trips", "-o", "trips.geojson"}, TripFormat::GeoJson},
        {{"trips", "--output=dir.v2/Trips.Xlsx"}, TripFormat::Xlsx},
        {{"trips", "-o", "trips.csv"}, TripFormat::Csv},
        // An explicit --format wins over the name.
        {{"trips", "--format", "csv", "-o", "trips.gpx"}, TripFormat::Csv},
        {{"trips", "-o", "trips.csv", "--format=kml"}, TripFormat::Kml},
        // No known extension: CSV, as without -o.
        {{"trips", "-o", "trips.txt"}, TripFormat::Csv},
        {{"trips", "-o", "trips"}, TripFormat::Csv},
        {{"trips", "-o", "gpx"}, TripFormat::Csv},
        {{"trips", "-o", "dir.gpx/trips"}, TripFormat::Csv},
        {{"trips", "-o", "trips.gpx.bak"}, TripFormat::Csv},
        {{"trips", "-o", "-"}, TripFormat::Csv},
        {{"trips"}, TripFormat::Csv},
    };
    for (const auto& c : cases) {
        LinkCommandLine cl;
        std::string error;
        ASSERT_EQ(parseLinkCommandLine(c.args, cl, error), ParseOutcome::Run) << c.args.back() << ": " << error;
        // tripsFormat settles the format from both fields. An explicit --format wins over the
        // extension whatever their order on the command line.
        EXPECT_EQ(tripsFormat(cl.console), c.format) << c.args.back();
    }
}

// Every row must end in UsageError with an error that contains the phrase. EXPECT is used rather
// than ASSERT, so all rows are checked even after one fails. The rows show that xlsx refuses "-"
// as an output and that an option given twice is refused.
TEST(ConsoleCommandLine, UsageErrors)
{
    const struct {
        Args args;
        const char* mentions;
    } cases[] = {
        {{"trips", "--json"}, "--json only applies to status"},
        {{"status", "--format", "csv"}, "--format only applies to trips"},
        {{"send", "ATI", "-o", "x"}, "-o only applies to trips and settings"},
        {{"trips", "--format", "pdf"}, "csv, gpx, kml, geojson or xlsx"},
        {{"trips", "--format"}, "--format needs a value"},
        {{"trips", "-o"}, "-o needs a FILE"},
        {{"trips", "-o", ""}, "-o needs a FILE"},
        {{"trips", "--format", "xlsx"}, "xlsx needs -o FILE"},
        {{"trips", "--format", "xlsx", "-o", "-"}, "xlsx needs -o FILE"},
        {{"trips", "-o", "a", "-o", "b"}, "-o is given twice"},
        {{"status", "--json", "--json"}, "--json is given twice"},
        {{"status", "extra"}, "status takes no arguments"},
        {{"monitor", "--wait", "3"}, "--wait only applies to send, status, trips and settings"},
        {{"status", "--seconds", "3"}, "--seconds only applies to monitor"},
    };
    for (const auto& c : cases) {
        LinkCommandLine cl;
        std::string error;
        EXPECT_EQ(parseLinkCommandLine(c.args, cl, error), ParseOutcome::UsageError) << c.mentions;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    }
}

// The usage text must list status and trips as indented entries and mention --format.
TEST(ConsoleCommandLine, HelpNamesTheCommands)
{
    const std::string usage = linkUsage();
    EXPECT_NE(usage.find("  status "), std::string::npos);
    EXPECT_NE(usage.find("  trips "), std::string::npos);
    EXPECT_NE(usage.find("--format"), std::string::npos);
}

}  // namespace
