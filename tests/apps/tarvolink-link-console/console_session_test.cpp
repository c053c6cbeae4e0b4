// A console command's line handler lives as long as its session: a line the
// link hands on after the command has returned (while the program stops the
// link) reaches nothing of the command's own state.

#include <QTest>

#include <string>
#include <string_view>

#include "apps/common/device_link.h"
#include "apps/tarvolink-link/cli_args.h"
#include "apps/tarvolink-link/console_session.h"

using namespace tarvolink::link;

class ConsoleSessionTest : public QObject {
    Q_OBJECT
private slots:
    void theHandlerEndsWithTheSession();
};

void ConsoleSessionTest::theHandlerEndsWithTheSession()
{
    std::string error;
    auto link = createDeviceLink(LinkOptions{true, ""}, error, CommsTiming{10, 2000, 50});
    QVERIFY(link);
    LinkCommandLine cl;
    int lines = 0;
    {
        ConsoleSession session(*link, cl, [] { return false; });
        QVERIFY(session.connect([&lines](std::string_view) { ++lines; }));
        link->receive("+INFO:ID:358811047623914");
        QCOMPARE(lines, 1);
    }
    link->receive("+INFO:ID:358811047623914");
    QCOMPARE(lines, 1);
    QVERIFY(link->stop(2000));
}

QTEST_GUILESS_MAIN(ConsoleSessionTest)
#include "console_session_test.moc"
