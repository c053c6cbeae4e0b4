// Trip export read back by real readers: LibreOffice opens the spreadsheet
// and the CSV file, xmllint checks the GPX file against the GPX 1.1 rules we
// use and reads the KML file, nlohmann-json reads the GeoJSON file.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/core/coord_names.h"
#include "console/core/trip_table.h"
#include "console/export/trip_export.h"

namespace tarvolink::console {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

// code stays -1 when the pipe cannot be opened or the command did not exit normally.
struct Outcome {
    int code = -1;
    std::string output;
};

// stderr is merged into the output, which is read in 4 KiB chunks until end of file; only a normal
// exit's status becomes the code.
Outcome run(const std::string& command)
{
    Outcome r;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return r;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        r.output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

bool haveTool(const std::string& name)
{
    // The shell's command -v exits 0 when the name is found, so tests skip rather than fail when a
    // tool is missing.
    return run("command -v " + name).code == 0;
}

// Wraps the path in single quotes for the shell, turning each quote inside into '\'' (close,
// escaped quote, reopen): it's becomes 'it'\''s'.
std::string shellQuoted(const fs::path& p)
{
    std::string out = "'";
    for (char c : p.string())
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Reads in binary so line ends and bytes reach the checks unchanged; a missing file gives an empty
// string.
std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// RFC 4180, strictly: a test of our writer must not be lenient.
Rows parseCsv(const std::string& text)
{
    Rows rows;
    std::vector<std::string> row;
    std::string field;
    size_t i = 0;
    // Only a quote at the start of a field opens a quoted field; quotes anywhere else are kept as
    // plain characters.
    bool atFieldStart = true;
    while (i < text.size()) {
        const char c = text[i];
        // Inside quotes, commas and line breaks are kept, "" becomes one quote and a lone quote
        // closes the field: "5"""" Km" reads as 5"" Km.
        if (atFieldStart && c == '"') {
            ++i;
            while (i < text.size()) {
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += text[i++];
            }
            // Characters after the closing quote and before the next comma are appended as plain
            // text.
            atFieldStart = false;
            continue;
        }
        if (c == ',') {
            row.push_back(std::move(field));
            field.clear();
            atFieldStart = true;
            ++i;
        } else if (c == '\r' || c == '\n') {
            row.push_back(std::move(field));
            field.clear();
            rows.push_back(std::move(row));
            row.clear();
            atFieldStart = true;
            i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        } else {
            field += c;
            atFieldStart = false;
            ++i;
        }
    }
    // Flushes a last row that has no line break after it; text ending in a line break adds no
    // empty row.
    if (!atFieldStart || !row.empty()) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Keeps the first kTripShownColumns cells of each row, which is what every export is expected to
// show.
Rows shownRows(const TripTable& table)
{
    Rows rows;
    for (int r = 0; r < table.rowCount(); ++r)
        rows.emplace_back(table.row(r).begin(), table.row(r).begin() + kTripShownColumns);
    return rows;
}

class TripExportTest : public ::testing::Test {
protected:
    fs::path folder;
    TripTable table;

    void SetUp() override
    {
        // The process id keeps concurrent runs apart, and removing the folder first clears
        // leftovers from an aborted run.
        folder = fs::path(::testing::TempDir()) / ("trip_export_test_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        // Two named places whose names carry XML-special and non-ASCII characters. Their
        // coordinates match the first trip's start and end, so that trip shows names instead of
        // numbers.
        std::ofstream(folder / "coords.txt") << "Kodu <& Aed>,58.377600,26.729000\nTööpäev ☕,58.365420,26.694130\n";
        CoordNameStore names(folder / "coords.txt");
        ASSERT_EQ(names.reloadNames(), StoreOutcome::Done);
        // The tests below read these lines as table rows 1 to 5. Row 2 ends after midnight, row 3
        // has no coordinates, row 4 crosses the year end with a quoted distance field, and row 5
        // has a malformed date and start time.
        const char* lines[] = {
            "+TRIPS,0,07/12/26,07:42,07:58,58.377600,26.729000,58.365420,26.694130,3.9,62",
            "+TRIPS,1,07/12/26,23:50,00:10,58.365480,26.694210,58.386050,26.742900,4.1,58",
            "+TRIPS,2,08/12/26,09:10,09:18,,,,,1.7,44",
            "+TRIPS,3,31/12/26,23:30,00:05,-33.9249,18.4241,-33.9,18.5,\"5\"\"\",9",
            "+TRIPS,4,x/y,a\"b,,1,2,3,4,5,6",
        };
        for (const char* line : lines)
            ASSERT_TRUE(table.applyRecordLine(line, names)) << line;
    }
    // Removes the folder even when a test failed.
    void TearDown() override { fs::remove_all(folder); }

    // Converts `file` to CSV with LibreOffice, every cell read as text.
    Rows throughLibreOffice(const fs::path& file, const std::string& inputFilter)
    {
        const fs::path out = folder / "lo-out";
        fs::create_directories(out);
        // soffice gets its own profile inside the test folder, so it leaves the user's profile
        // alone and is removed with the folder.
        const std::string profile = "file://" + (folder / "lo-profile").string();
        const std::string command = "soffice -env:UserInstallation=" + profile + " --headless --norestore --nologo " +
                                    inputFilter +
                                    " --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,true'"
                                    " --outdir " +
                                    shellQuoted(out) + " " + shellQuoted(file);
        // timeout bounds a soffice that hangs to 240 seconds.
        const Outcome r = run("timeout 240 " + command);
        // soffice names the result after the input's stem with a .csv ending.
        const fs::path converted = out / (file.stem().string() + ".csv");
        // EXPECT rather than ASSERT: a missing result is parsed as empty and also fails the
        // comparison of rows.
        EXPECT_TRUE(fs::exists(converted)) << command << "\n" << r.output;
        return parseCsv(readFile(converted));
    }
};

TEST_F(TripExportTest, CsvFollowsRfc4180)
{
    // Rows end in CRLF. Named coordinates are replaced by names, unnamed ones are quoted because
    // they hold a comma, and inner quotes are doubled.
    const std::string csv = tripsCsv(table);
    EXPECT_TRUE(csv.starts_with("Date,Start,End,Start coordinates,End coordinates,Max Speed,Distance\r\n"));
    EXPECT_NE(csv.find("\r\n07/12/26,07:42,07:58,Kodu <& Aed>,Tööpäev ☕,62 Km/h,3.9 Km\r\n"), std::string::npos);
    EXPECT_NE(csv.find("\"58.386050,26.742900\""), std::string::npos);
    // The unit's field "5""" arrives as 5"" (outer quotes removed); its quotes are doubled.
    EXPECT_NE(csv.find(",\"5\"\"\"\" Km\"\r\n"), std::string::npos) << csv;
    // Read back strictly, the text must equal the shown cells exactly.
    EXPECT_EQ(parseCsv(csv), shownRows(table));
}

TEST_F(TripExportTest, LibreOfficeReadsTheCsvFile)
{
    if (!haveTool("soffice"))
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    const fs::path file = folder / "trips.csv";
    std::string error;
    ASSERT_TRUE(exportTrips(table, TripFormat::Csv, file, error)) << error;
    EXPECT_EQ(throughLibreOffice(file, "--infilter=CSV:44,34,76,1,1/2/2/2/3/2/4/2/5/2/6/2/7/2"), shownRows(table));
}

TEST_F(TripExportTest, LibreOfficeReadsTheSpreadsheet)
{
    if (!haveTool("soffice"))
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    const fs::path file = folder / "trips.xlsx";
    std::string error;
    ASSERT_TRUE(exportTrips(table, TripFormat::Xlsx, file, error)) << error;
    // A successful export leaves no file with a ".~" suffix beside the target.
    EXPECT_FALSE(fs::exists(file.string() + ".~"));
    EXPECT_EQ(throughLibreOffice(file, ""), shownRows(table));
}

TEST_F(TripExportTest, SpreadsheetLayout)
{
    if (!haveTool("unzip"))
        GTEST_SKIP() << "unzip is not installed";
    table.clear();  // only the empty row: header and one empty row
    const fs::path file = folder / "empty.xlsx";
    std::string error;
    ASSERT_TRUE(exportTrips(table, TripFormat::Xlsx, file, error)) << error;

    // unzip -p writes one member of the archive to stdout.
    const std::string workbook = run("unzip -p " + shellQuoted(file) + " xl/workbook.xml").output;
    EXPECT_NE(workbook.find("<sheet name=\"Tarvolink Trips\""), std::string::npos) << workbook;
    // Searches for a second "<sheet " after the first; finding none means one sheet.
    EXPECT_EQ(workbook.find("<sheet ", workbook.find("<sheet ") + 1), std::string::npos) << "one sheet only";

    const std::string sheet = run("unzip -p " + shellQuoted(file) + " xl/worksheets/sheet1.xml").output;
    // Widths 15, 25, 25, 10, 10 for A, D, E, F, G (plus the file format's padding).
    for (const char* col : {"<col min=\"1\" max=\"1\" width=\"15.", "<col min=\"4\" max=\"4\" width=\"25.",
                            "<col min=\"5\" max=\"5\" width=\"25.", "<col min=\"6\" max=\"6\" width=\"10.",
                            "<col min=\"7\" max=\"7\" width=\"10."})
        EXPECT_NE(sheet.find(col), std::string::npos) << col << "\n" << sheet;
    // Column B gets no width element, so it keeps the default width.
    EXPECT_EQ(sheet.find("<col min=\"2\""), std::string::npos);
    // Seven header cells, all styled; the empty row keeps its text-format cell A2.
    for (const char* cell : {"A1", "B1", "C1", "D1", "E1", "F1", "G1"})
        EXPECT_NE(sheet.find("<c r=\"" + std::string(cell) + "\" s=\""), std::string::npos) << cell;
    // No H1 cell: the header has exactly seven columns.
    EXPECT_EQ(sheet.find("r=\"H1\""), std::string::npos);
    EXPECT_NE(sheet.find("<row r=\"2\""), std::string::npos);
    EXPECT_NE(sheet.find("<c r=\"A2\" s=\""), std::string::npos);

    const std::string styles = run("unzip -p " + shellQuoted(file) + " xl/styles.xml").output;
    EXPECT_NE(styles.find("<b/>"), std::string::npos);
    EXPECT_NE(styles.find("numFmtId=\"49\""), std::string::npos) << "column A in the Text format";
}

TEST_F(TripExportTest, GpxIsValidAndCarriesNamesAndTimes)
{
    if (!haveTool("xmllint"))
        GTEST_SKIP() << "xmllint is not installed";
    const fs::path file = folder / "trips.gpx";
    std::string error;
    ASSERT_TRUE(exportTrips(table, TripFormat::Gpx, file, error)) << error;
    const Outcome valid =
        run("xmllint --noout --nonet --schema " + shellQuoted(TARVOLINK_GPX_SCHEMA) + " " + shellQuoted(file));
    EXPECT_EQ(valid.code, 0) << valid.output << readFile(file);

    // local-name() avoids binding the namespace in the expression; trailing newlines are stripped
    // so the result compares as plain text.
    const auto xpath = [&](const std::string& expression) {
        std::string out = run("xmllint --nonet --xpath " + shellQuoted(expression) + " " + shellQuoted(file)).output;
        while (out.ends_with('\n'))
            out.pop_back();
        return out;
    };
    // Row 3 has no coordinates and is left out.
    EXPECT_EQ(xpath("count(//*[local-name()='rte'])"), "4");
    EXPECT_EQ(xpath("string(//*[local-name()='rte'][1]/*[local-name()='rtept'][1]/*[local-name()='name'])"),
              "Kodu <& Aed>");
    EXPECT_EQ(xpath("string(//*[local-name()='rte'][1]/*[local-name()='rtept'][2]/*[local-name()='name'])"),
              "Tööpäev ☕");
    // The dd/mm/yy date 07/12/26 and the start time become 2026-12-07T07:42:00, with no zone
    // suffix.
    EXPECT_EQ(xpath("string(//*[local-name()='rte'][1]/*[local-name()='rtept'][1]/*[local-name()='time'])"),
              "2026-12-07T07:42:00");
    // Past midnight the end is on the next day, also over the turn of the year.
    EXPECT_EQ(xpath("string(//*[local-name()='rte'][2]/*[local-name()='rtept'][2]/*[local-name()='time'])"),
              "2026-12-08T00:10:00");
    EXPECT_EQ(xpath("string(//*[local-name()='rte'][3]/*[local-name()='rtept'][2]/*[local-name()='time'])"),
              "2027-01-01T00:05:00");
    // Latitude is written as the unit's text gave it.
    EXPECT_EQ(xpath("string(//*[local-name()='rte'][3]/*[local-name()='rtept'][1]/@lat)"), "-33.9249");
    // A date the unit wrote otherwise leaves the time out.
    EXPECT_EQ(xpath("count(//*[local-name()='rte'][4]//*[local-name()='time'])"), "0");
}

TEST_F(TripExportTest, KmlIsWellFormedWithOneLineATrip)
{
    if (!haveTool("xmllint"))
        GTEST_SKIP() << "xmllint is not installed";
    const fs::path file = folder / "trips.kml";
    std::string error;
    ASSERT_TRUE(exportTrips(table, TripFormat::Kml, file, error)) << error;
    const Outcome wellFormed = run("xmllint --noout --nonet " + shellQuoted(file));
    EXPECT_EQ(wellFormed.code, 0) << wellFormed.output;
    const auto xpath = [&](const std::string& expression) {
        std::string out = run("xmllint --nonet --xpath " + shellQuoted(expression) + " " + shellQuoted(file)).output;
        while (out.ends_with('\n'))
            out.pop_back();
        return out;
    };
    EXPECT_EQ(xpath("count(//*[local-name()='Placemark'])"), "4");
    // KML pairs are longitude,latitude,0 separated by a space, and trailing zeros are dropped:
    // 58.377600 becomes 58.3776.
    EXPECT_EQ(xpath("string(//*[local-name()='Placemark'][1]//*[local-name()='coordinates'])"),
              "26.729,58.3776,0 26.69413,58.36542,0");
    // The placemark's name is the start and end names joined by " - ".
    EXPECT_EQ(xpath("string(//*[local-name()='Placemark'][1]/*[local-name()='name'])"), "Kodu <& Aed> - Tööpäev ☕");
}

TEST_F(TripExportTest, GeoJsonHoldsALineAndTwoPointsATrip)
{
    const fs::path file = folder / "trips.geojson";
    std::string error;
    ASSERT_TRUE(exportTrips(table, TripFormat::GeoJson, file, error)) << error;
    // Parsing with exceptions off gives a discarded value on bad JSON, which the assertion below
    // reports with the file's text.
    const nlohmann::json doc = nlohmann::json::parse(readFile(file), nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << readFile(file);
    EXPECT_EQ(doc["type"], "FeatureCollection");
    EXPECT_FALSE(doc.contains("crs"));  // WGS84 is the only one RFC 7946 allows
    const nlohmann::json& features = doc["features"];
    // Row 3 has no coordinates and is left out: four trips of three features.
    ASSERT_EQ(features.size(), 12U);
    std::vector<int> trips;
    for (size_t i = 0; i < features.size(); ++i) {
        const nlohmann::json& f = features[i];
        EXPECT_EQ(f["type"], "Feature");
        const char* geometry[] = {"LineString", "Point", "Point"};
        // Each trip is three features in order: its line, then its start point, then its end
        // point.
        EXPECT_EQ(f["geometry"]["type"], geometry[i % 3]) << i;
        if (i % 3 == 0)
            trips.push_back(f["properties"]["trip"].get<int>());
        else {
            EXPECT_EQ(f["properties"]["trip"], trips.back());
            EXPECT_EQ(f["properties"]["role"], i % 3 == 1 ? "start" : "end");
            // The point is the line's end of that role.
            EXPECT_EQ(f["geometry"]["coordinates"], features[i - i % 3]["geometry"]["coordinates"][i % 3 - 1]);
        }
    }
    // Trips are numbered by table row, and row 3 is missing.
    EXPECT_EQ(trips, (std::vector<int>{1, 2, 4, 5}));

    // Longitude first, then latitude.
    EXPECT_EQ(features[0]["geometry"]["coordinates"],
              nlohmann::json::parse("[[26.729, 58.3776], [26.69413, 58.36542]]"));
    // features[6] is row 4, whose start is south of the equator.
    EXPECT_EQ(features[6]["geometry"]["coordinates"][0], nlohmann::json::parse("[18.4241, -33.9249]"));
    EXPECT_EQ(features[1]["properties"]["name"], "Kodu <& Aed>");
    EXPECT_EQ(features[2]["properties"]["name"], "Tööpäev ☕");

    // The grid's columns, with the times and duration read from them.
    const nlohmann::json& first = features[0]["properties"];
    EXPECT_EQ(first["name"], "Kodu <& Aed> - Tööpäev ☕");
    EXPECT_EQ(first["date"], "07/12/26");
    EXPECT_EQ(first["start_time"], "07:42");
    EXPECT_EQ(first["end_time"], "07:58");
    EXPECT_EQ(first["start"], "Kodu <& Aed>");
    EXPECT_EQ(first["end"], "Tööpäev ☕");
    EXPECT_EQ(first["max_speed"], table.cell(1, kColMaxSpeed));
    EXPECT_EQ(first["distance"], table.cell(1, kColDistance));
    EXPECT_EQ(first["start_datetime"], "2026-12-07T07:42:00");
    EXPECT_EQ(first["end_datetime"], "2026-12-07T07:58:00");
    // 07:42 to 07:58 is 16 minutes.
    EXPECT_EQ(first["duration_min"], 16);
    // Past midnight, and over the turn of the year.
    EXPECT_EQ(features[3]["properties"]["end_datetime"], "2026-12-08T00:10:00");
    // 23:50 to 00:10 is 20 minutes, across midnight.
    EXPECT_EQ(features[3]["properties"]["duration_min"], 20);
    EXPECT_EQ(features[6]["properties"]["end_datetime"], "2027-01-01T00:05:00");
    // 23:30 to 00:05 is 35 minutes, across the year end.
    EXPECT_EQ(features[6]["properties"]["duration_min"], 35);
    // Quotes in a cell survive; a date the unit wrote otherwise gives no times.
    EXPECT_EQ(features[6]["properties"]["distance"], table.cell(4, kColDistance));
    // features[9] is row 5: its malformed date gives null times and duration, while start_time
    // keeps the cell's text.
    EXPECT_TRUE(features[9]["properties"]["start_datetime"].is_null());
    EXPECT_TRUE(features[9]["properties"]["duration_min"].is_null());
    EXPECT_EQ(features[9]["properties"]["start_time"], table.cell(5, kColStart));
}

TEST_F(TripExportTest, MapFormatsCountTheTripsTheyLeaveOut)
{
    // Row 3 of the table has no coordinates; CSV and xlsx keep every row.
    const struct {
        TripFormat format;
        int leftOut;
    } cases[] = {{TripFormat::Gpx, 1},
                 {TripFormat::Kml, 1},
                 {TripFormat::GeoJson, 1},
                 {TripFormat::Csv, 0},
                 {TripFormat::Xlsx, 0}};
    for (const auto& c : cases) {
        const fs::path file = folder / ("left-out." + std::string(tripFormatExtension(c.format)));
        std::string error;
        int leftOut = -1;
        // This overload reports the count of trips left out; tripsLeftOut must agree without
        // writing a file.
        ASSERT_TRUE(exportTrips(table, c.format, file, error, leftOut)) << error;
        EXPECT_EQ(leftOut, c.leftOut) << file;
        EXPECT_EQ(tripsLeftOut(table, c.format), c.leftOut) << file;
    }

    // none.txt is never created, so this store knows no names.
    CoordNameStore none(folder / "none.txt");
    TripTable empty;  // the grid's "no trips" row is no trip
    EXPECT_EQ(tripsLeftOut(empty, TripFormat::Gpx), 0);
    TripTable halves;
    // Start only, end only, both ends, and a bare record: three trips lack a full pair, so three
    // are left out.
    for (const char* line : {"+TRIPS,0,07/12/26,07:42,07:58,58.3776,26.729,,,3.9,62",
                             "+TRIPS,1,07/12/26,08:42,08:58,,,58.3776,26.729,3.9,62",
                             "+TRIPS,2,07/12/26,09:42,09:58,58.3776,26.729,58.36,26.69,3.9,62", "+TRIPS,3"})
        ASSERT_TRUE(halves.applyRecordLine(line, none)) << line;
    EXPECT_EQ(tripsLeftOut(halves, TripFormat::Kml), 3);

    int leftOut = -1;
    std::string error;
    // A failed export still sets leftOut to 0 instead of leaving it at -1.
    EXPECT_FALSE(exportTrips(table, TripFormat::Gpx, folder / "no" / "such.gpx", error, leftOut));
    EXPECT_EQ(leftOut, 0);
    // The note uses the singular for one trip and the plural otherwise.
    EXPECT_EQ(tripsLeftOutNote(1), "1 trip has no coordinates and was left out.");
    EXPECT_EQ(tripsLeftOutNote(3), "3 trips have no coordinates and were left out.");
}

TEST_F(TripExportTest, OddBytesStayWellFormed)
{
    TripTable odd;
    CoordNameStore none(folder / "none.txt");
    // The record carries control bytes, bytes that are not valid UTF-8, angle brackets and "]]>".
    // Every format must still produce output its reader accepts.
    ASSERT_TRUE(odd.applyRecordLine("+TRIPS,0,\x01\xff\xc3,07:00,08:00,1,1,2,2,\x7f<x>,]]>", none));
    EXPECT_TRUE(nlohmann::json::accept(tripsGeoJson(odd))) << tripsGeoJson(odd);
    for (const std::string& text : {tripsGpx(odd), tripsKml(odd)}) {
        const fs::path file = folder / "odd.xml";
        // The same file is rewritten for each format, in binary so the bytes reach xmllint
        // unchanged.
        std::ofstream(file, std::ios::binary) << text;
        const Outcome r = run("xmllint --noout --nonet " + shellQuoted(file));
        EXPECT_EQ(r.code, 0) << r.output << text;
    }
}

TEST_F(TripExportTest, AFailedExportSaysWhyAndLeavesTheOldFile)
{
    const fs::path file = folder / "keep.csv";
    // The file's old content must survive every failed export below.
    std::ofstream(file) << "old";
    {
        // The new file cannot be written in full: writes past a few bytes
        // fail, as on a full disk (root is not exempt, unlike from permissions).
        rlimit old{};
        ::getrlimit(RLIMIT_FSIZE, &old);
        // With SIGXFSZ ignored, a write past the size limit fails with an error instead of ending
        // the process.
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old;
        // Only the soft limit drops to 16 bytes; the hard limit is unchanged so the old value can
        // be set back.
        limit.rlim_cur = 16;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // CSV and xlsx both fail. The error names the target file, not a temporary ".~" file.
        for (TripFormat format : {TripFormat::Csv, TripFormat::Xlsx}) {
            std::string error;
            EXPECT_FALSE(exportTrips(table, format, file, error));
            EXPECT_NE(error.find("keep.csv"), std::string::npos) << error;
            EXPECT_EQ(error.find(".~"), std::string::npos) << error;
        }
        ::setrlimit(RLIMIT_FSIZE, &old);
        // The signal is restored after the limit, so no large write happens while it is ignored.
        std::signal(SIGXFSZ, oldSignal);
    }
    EXPECT_EQ(readFile(file), "old");
    // No temporary "keep.csv." file is left in the folder.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        EXPECT_FALSE(entry.path().filename().string().starts_with("keep.csv.")) << entry.path();
    std::string error;
    // A missing parent folder also fails, with the file's name in the message.
    EXPECT_FALSE(exportTrips(table, TripFormat::Gpx, folder / "no" / "such" / "folder.gpx", error));
    EXPECT_NE(error.find("folder.gpx"), std::string::npos) << error;
}

TEST(TripFormats, NamesAndFileNames)
{
    // Names are matched without regard to case; "json" and "xls" are not format names.
    EXPECT_EQ(tripFormatFromName("XLSX"), TripFormat::Xlsx);
    EXPECT_EQ(tripFormatFromName("kml"), TripFormat::Kml);
    EXPECT_EQ(tripFormatFromName("GeoJSON"), TripFormat::GeoJson);
    EXPECT_EQ(tripFormatFromName("json"), std::nullopt);
    EXPECT_EQ(tripFormatFromName("xls"), std::nullopt);
    // The default name is "Tarvolink Trips ", the given date, then the format's extension.
    EXPECT_EQ(defaultExportFileName(TripFormat::GeoJson, "2026-12-14"), "Tarvolink Trips 2026-12-14.geojson");
    EXPECT_EQ(defaultExportFileName(TripFormat::Gpx, "2026-12-14"), "Tarvolink Trips 2026-12-14.gpx");
}

}  // namespace
}  // namespace tarvolink::console
