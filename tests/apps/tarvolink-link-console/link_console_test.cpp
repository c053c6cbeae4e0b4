// tarvolink-link status and trips run as a program against the virtual unit:
// what they print, the files they write and their exit statuses.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "../link_tool_run.h"

namespace {

using Run = tarvolink::testing::ToolRun;
using tarvolink::testing::describe;

}  // namespace

class LinkConsoleTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls init before every test function, so each test gets its own empty data folder.
    void init();
    void statusLines();
    void statusJson();
    void tripsWithPlaceNames();
    void tripsToFiles_data();
    void tripsToFiles();
    void mapFormatsTellWhatTheyLeftOut_data();
    void mapFormatsTellWhatTheyLeftOut();
    void failures_data();
    void failures();

private:
    // Runs the tool with XDG_DATA_HOME pointed at the test's temporary folder, so the tool finds
    // only the files the test puts there.
    Run runTool(const QStringList& args, int timeoutMs = 30000);
    // Replaced in each init. The old QTemporaryDir is destroyed at that point and, by default,
    // removes its folder.
    std::unique_ptr<QTemporaryDir> dataHome_;
};

void LinkConsoleTest::init()
{
    // The user's data folder (coords.txt) for the program: a fresh one each time.
    dataHome_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dataHome_->isValid());
}

Run LinkConsoleTest::runTool(const QStringList& args, int timeoutMs)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", dataHome_->path());
    return tarvolink::testing::finishLinkTool(tarvolink::testing::startLinkTool(args, &env), timeoutMs);
}

void LinkConsoleTest::statusLines()
{
    // The fw and id options set the values the tool reports as version and device_id.
    const Run run = runTool({"status", "--virtual-unit=fw=3.07,id=4711"});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QStringList lines = run.out.split('\n');
    // The output ends with '\n', so split leaves an empty last element. Taking it both checks that
    // final newline and drops the element.
    QCOMPARE(lines.takeLast(), QString());
    QCOMPARE(lines.size(), 13);
    QCOMPARE(lines[0], QString("version: 3.07"));
    QCOMPARE(lines[1], QString("device_id: 4711"));
    QStringList names;
    for (const QString& line : lines) {
        const qsizetype colon = line.indexOf(": ");
        // colon > 0 requires a non-empty name before ": " on every line.
        QVERIFY2(colon > 0, qPrintable(line));
        names << line.left(colon);
    }
    QCOMPARE(names, (QStringList{"version", "device_id", "gsm_status", "gsm_signal", "next_gprs_update", "coordinates",
                                 "gps_status", "last_movement", "trip_status", "speed", "time", "supply_voltage",
                                 "battery_voltage"}));
    // Only the shape of these changing values is checked, such as two decimals for the voltage and
    // hh:mm:ss for the time.
    QVERIFY2(lines[12].contains(QRegularExpression(R"(^battery_voltage: \d\.\d\d V \(\d+%\))")), qPrintable(lines[12]));
    QVERIFY2(lines[3].contains(QRegularExpression(R"(^gsm_signal: -\d+ dBm )")), qPrintable(lines[3]));
    QVERIFY2(lines[10].contains(QRegularExpression(R"(^time: \d\d:\d\d:\d\d$)")), qPrintable(lines[10]));
}

void LinkConsoleTest::statusJson()
{
    // A unit that talks a lot between its replies changes nothing.
    const Run run = runTool({"--virtual-unit=flood=20", "status", "--json"});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(run.out.toUtf8(), &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString() + "\n" + run.out));
    const QJsonObject o = doc.object();
    QCOMPARE(o.size(), 13);
    QCOMPARE(o["version"].toString(), QString("3.05"));
    QCOMPARE(o["device_id"].toString(), QString("358811047623914"));
    QVERIFY(o["supply_voltage"].toString().endsWith(" V"));
    QVERIFY(o["speed"].toString().endsWith(" km/h"));
}

void LinkConsoleTest::tripsWithPlaceNames()
{
    // Place names live in <XDG_DATA_HOME>/Tarvolink/coords.txt as "name,latitude,longitude" lines.
    // The malformed third line must not stop the run.
    QVERIFY(QDir(dataHome_->path()).mkpath("Tarvolink"));
    QFile coords(dataHome_->path() + "/Tarvolink/coords.txt");
    QVERIFY(coords.open(QIODevice::WriteOnly));
    coords.write("Kodu,58.377600,26.729000\nTöö,58.365420,26.694130\nbroken line\n");
    coords.close();

    const Run run = runTool({"trips", "--virtual-unit"});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    // The CSV output separates its lines with CRLF.
    QStringList lines = run.out.split("\r\n");
    QCOMPARE(lines.takeLast(), QString());
    QCOMPARE(lines.size(), 7);  // header and the virtual unit's six trips
    QCOMPARE(lines[0], QString("Date,Start,End,Start coordinates,End coordinates,Max Speed,Distance"));
    QCOMPARE(lines[1], QString("07/12/26,07:42,07:58,Kodu,Töö,62 Km/h,3.9 Km"));
    QCOMPARE(lines[2], QString("07/12/26,17:05,17:21,Töö,Kodu,58 Km/h,4.1 Km"));
    // A trip end with no matching name is written as its coordinates, quoted because the value
    // contains a comma.
    QCOMPARE(lines[5], QString("09/12/26,13:30,13:52,Kodu,\"58.357900,26.811400\",71 Km/h,6.2 Km"));
    // Reading never writes the names file.
    QCOMPARE(QDir(dataHome_->path() + "/Tarvolink").entryList(QDir::Files), QStringList{"coords.txt"});
}

void LinkConsoleTest::tripsToFiles_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("starts");
    // The byName rows use mixed-case format strings as the file extension, which checks that
    // matching ignores case.
    QTest::addColumn<bool>("byName");  // no --format: the file's extension names it
    const QByteArray gpx("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\"");
    const QByteArray kml("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml ");
    const QByteArray geojson("{\n  \"type\": \"FeatureCollection\",");
    QTest::newRow("csv") << "csv" << QByteArray("Date,Start,End,") << false;
    QTest::newRow("gpx") << "gpx" << gpx << false;
    QTest::newRow("kml") << "kml" << kml << false;
    // An xlsx file starts with "PK" because it is a zip archive.
    QTest::newRow("xlsx") << "xlsx" << QByteArray("PK") << false;
    QTest::newRow("geojson") << "geojson" << geojson << false;
    QTest::newRow("geojson by its name") << "GeoJSON" << geojson << true;
    QTest::newRow("gpx by its name") << "gpx" << gpx << true;
    QTest::newRow("kml by its name") << "KML" << kml << true;
    QTest::newRow("xlsx by its name") << "xlsx" << QByteArray("PK") << true;
}

void LinkConsoleTest::tripsToFiles()
{
    QFETCH(QString, format);
    QFETCH(QByteArray, starts);
    QFETCH(bool, byName);
    // The file is named out.<format>, so the byName rows rely on that extension alone.
    const QString file = dataHome_->path() + "/out." + format;
    const Run run = byName ? runTool({"trips", "--virtual-unit", "-o", file})
                           : runTool({"trips", "--virtual-unit", "--format", format, "-o", file});
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    // When the trips go to a file, nothing is printed to stdout.
    QVERIFY(run.out.isEmpty());
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    QVERIFY2(bytes.startsWith(starts), bytes.left(80).constData());
    if (format.toLower() == "gpx" || format.toLower() == "kml")
        QCOMPARE(bytes.count(format.toLower() == "gpx" ? "<rte>" : "<Placemark>"), 6);
    if (format.toLower() == "geojson") {
        // Six trips: a line and its two ends each.
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        const QJsonArray features = doc.object()["features"].toArray();
        // 18 features make three per trip. The first is trip 1's LineString, which shows that
        // trips are numbered from 1, and the third is that trip's end point.
        QCOMPARE(features.size(), 18);
        QCOMPARE(features[0].toObject()["geometry"].toObject()["type"].toString(), QString("LineString"));
        QCOMPARE(features[0].toObject()["properties"].toObject()["trip"].toInt(), 1);
        QCOMPARE(features[2].toObject()["properties"].toObject()["role"].toString(), QString("end"));
    }
}

void LinkConsoleTest::mapFormatsTellWhatTheyLeftOut_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("err");
    // The scenario below has one complete trip. Trip 1 has only a date and a start time, and trip
    // 2 lacks its end coordinates. The map formats drop these two trips and say so on stderr,
    // while CSV keeps them and prints no such note.
    const QString note = "2 trips have no coordinates and were left out.";
    QTest::newRow("gpx file") << QStringList{"-o", "out.gpx"} << note;
    QTest::newRow("kml on standard output") << QStringList{"--format", "kml"} << note;
    QTest::newRow("geojson on standard output") << QStringList{"--format", "geojson"} << note;
    QTest::newRow("geojson file") << QStringList{"-o", "out.geojson"} << note;
    QTest::newRow("csv keeps them") << QStringList{"-o", "out.csv"} << QString();
}

void LinkConsoleTest::mapFormatsTellWhatTheyLeftOut()
{
    QFETCH(QStringList, args);
    QFETCH(QString, err);
    const QString scenario = dataHome_->filePath("trips.scenario");
    QFile file(scenario);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // "trips clear" comes first, so the unit holds only the trips listed here.
    file.write("trips clear\n"
               "trip 0,10/12/26,07:42,07:58,58.377600,26.729000,58.365420,26.694130,4.0,61\n"
               "trip 1,11/12/26,17:05\n"
               "trip 2,11/12/26,17:05,17:21,58.365480,26.694210,,,4.1,58\n");
    file.close();
    // Output names starting with "out." are moved into the temporary folder, so no file lands in
    // the working directory.
    for (QString& arg : args)
        if (arg.startsWith("out."))
            arg = dataHome_->filePath(arg);
    const Run run = runTool(QStringList{"trips", "--virtual-unit=scenario=" + scenario} + args);
    QVERIFY2(run.exitCode == 0, qPrintable(describe(run)));
    if (err.isEmpty())
        QVERIFY2(!run.err.contains("left out"), qPrintable(describe(run)));
    else
        QVERIFY2(run.err.contains(err), qPrintable(describe(run)));
}

// Exit status 3 means no unit appeared within --wait seconds; these rows give no --virtual-unit.
// Status 1 covers a command left unanswered within --timeout milliseconds, a command answered with
// ERROR, and an output file that cannot be written, whose path the message names. Status 2 is a
// usage error.
void LinkConsoleTest::failures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("errMentions");
    QTest::newRow("no unit") << QStringList{"status", "--wait", "1"} << 3 << "no unit appeared within 1 s";
    QTest::newRow("no unit for trips") << QStringList{"trips", "--wait", "1"} << 3 << "no unit appeared";
    QTest::newRow("status unanswered") << QStringList{"status", "--timeout", "300", "--virtual-unit=noanswer=AT+STATS"}
                                       << 1 << "no answer to \"AT+STATS\" within 300 ms";
    QTest::newRow("status refused") << QStringList{"status", "--virtual-unit=error=ATI"} << 1 << "\"ATI\": ERROR";
    QTest::newRow("trips refused") << QStringList{"trips", "--virtual-unit=error=AT+TRIPS"} << 1
                                   << "\"AT+TRIPS\": ERROR";
    QTest::newRow("unwritable file") << QStringList{"trips", "--virtual-unit", "-o", "/nonexistent/dir/t.csv"} << 1
                                     << "/nonexistent/dir/t.csv";
    QTest::newRow("usage") << QStringList{"trips", "--format", "xlsx"} << 2 << "xlsx needs -o FILE";
}

void LinkConsoleTest::failures()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, errMentions);
    const Run run = runTool(args);
    QVERIFY2(run.exitCode == exitCode, qPrintable(describe(run)));
    QVERIFY2(run.err.contains(errMentions), qPrintable(describe(run)));
    // Stdout must stay empty on every failure, and the message goes to stderr only.
    QVERIFY(run.out.isEmpty());
}

QTEST_MAIN(LinkConsoleTest)
#include "link_console_test.moc"
