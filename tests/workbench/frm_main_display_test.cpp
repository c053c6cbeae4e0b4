// What the workbench window shows while a script runs: the debug output, the
// debug terminal at connect time, the LED picture, the sliders, the editor's
// line numbers, the variable grids and their edit box, the error marker.

#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <deque>
#include <memory>
#include <string>

#include "apps/common/device_link.h"
#include "devicelink/qt/frm_comms.h"
#include "devicelink/virtualunit/virtual_unit.h"
#include "engine/system_variables.h"
#include "workbench/code_editor.h"
#include "workbench/frm_main.h"

using namespace tarvolink;
using namespace tarvolink::workbench;

namespace {

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

class FrmMainDisplayTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TfrmMain> window;
    std::deque<QString> inputs;
    QStringList messages;
    QTemporaryDir dir;

    void makeWindow()
    {
        window = std::make_unique<TfrmMain>();
        Prompts p;
        p.message = [this](QWidget*, const QString&, const QString& text) { messages << text; };
        p.input = [this](QWidget*, const QString&, const QString&, QString& text) {
            if (inputs.empty())
                return false;
            text = inputs.front();
            inputs.pop_front();
            return true;
        };
        p.confirm = [](QWidget*, const QString&, const QString&) { return false; };
        p.saveChanges = [](QWidget*, const QString&) { return Prompts::SaveChanges::Discard; };
        p.openPath = [](QWidget*) { return QString(); };
        p.savePath = [](QWidget*) { return QString(); };
        window->prompts = p;
    }
    void runScript(const QByteArray& script)
    {
        const QString path = dir.filePath("run.txt");
        writeAll(path, script);
        QVERIFY(window->openDocumentFile(path));
        window->btnDebugClick();
    }
    float num(int slot) const { return window->session().variables().number(slot); }

private slots:
    void init()
    {
        inputs.clear();
        messages.clear();
        makeWindow();
    }
    void cleanup()
    {
        window.reset();
        QLocale::setDefault(QLocale::c());
    }

    void debugOutputFollowsTheEndAndKeepsABoundedHistory()
    {
        window->resize(1119, 722);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        runScript("//~~STARTUP\nTIMER_INTERVAL = 0\nN = 0\n//~~TIMER\nN = N + 1\nSENDSMS(\"1\", \"line \" + N)\n");
        window->tmrInterval->stop();  // the test gives the ticks itself
        DebugOutput* output = window->memoDebug;
        QScrollBar* bar = output->verticalScrollBar();
        const auto ticks = [this](int n) {
            for (int i = 0; i < n; ++i) {
                window->simulation().addMilliseconds(TfrmMain::kMilliSecondsMs);
                window->tmrInterval->start();  // tmrIntervalTimer runs while debugging
                window->tmrIntervalTimer();
                window->tmrInterval->stop();
            }
            QCoreApplication::processEvents();
        };
        const auto topLine = [output] { return output->cursorForPosition(QPoint(2, 2)).block().text(); };

        ticks(300);
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());

        // Scrolled up, it stays put.
        bar->setValue(bar->maximum() / 2);
        const QString shown = topLine();
        ticks(200);
        QCOMPARE(topLine(), shown);
        QVERIFY(bar->value() < bar->maximum());

        // Back at the end, it follows again, also across the Coding page.
        bar->setValue(bar->maximum());
        ticks(50);
        QCOMPARE(bar->value(), bar->maximum());
        window->PageControl->setCurrentWidget(window->tabCode);
        ticks(300);
        window->PageControl->setCurrentWidget(window->tabDebug);
        QCoreApplication::processEvents();
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(output->toPlainText().endsWith("SMS to: 1, line 850"));

        // Only the last lines are kept.
        ticks(kDebugOutputLines);
        QCOMPARE(output->document()->blockCount(), kDebugOutputLines);
        QVERIFY(output->toPlainText().endsWith(QString("line %1").arg(850 + kDebugOutputLines)));
        QCOMPARE(bar->value(), bar->maximum());
    }

    void debugTerminalStartsWithTheFirstPollAfterConnecting()
    {
        auto unitOwner = std::make_unique<link::VirtualUnit>();
        // Reads wait long for a reply, so a poll sent before the connect is
        // taken would be answered before the connect-time clear.
        link::DeviceLink deviceLink(std::move(unitOwner), link::CommsTiming{20, 2000, 400});
        link::TfrmComms terminal(deviceLink.comms(), deviceLink.usb(), false);
        deviceLink.attachTerminal(terminal, link::CommandEcho::Terminal);
        window->attachLink(deviceLink, terminal);
        window->tmrUpdateVariables->setInterval(60);
        terminal.appendLine(std::string_view("old text"));
        deviceLink.start();

        QTRY_COMPARE(window->statusText(1), QString("USB Connected"));
        QTRY_VERIFY(terminal.text().contains("+?v,"));
        const QString text = terminal.text();
        QVERIFY2(text.startsWith("->?"), qPrintable(text.left(80)));
        QVERIFY(text.indexOf("->?") < text.indexOf("+?v,"));
        QVERIFY(!text.contains("old text"));
        deviceLink.stop();
        window.reset();
    }

    void errorReportNamesAndMarksTheUsersLine()
    {
        runScript("//~~STARTUP\nA = 1\nIF X > THEN Y =\nB = 2\n//~~TIMER\n");
        QVERIFY(!window->isDebugging());
        const QString output = window->memoDebug->toPlainText();
        QVERIFY2(output.contains("Error on line 2 --> #3F = 2\nExpected a variable\n"
                                 "Source line 2 of STARTUP --> IF X > THEN Y ="),
                 qPrintable(output.right(200)));
        QCOMPARE(window->currentSection(), 0);
        QCOMPARE(window->sciCode->markedErrorLine(), 1);  // the editor's line 2
    }

    void gridEditBoxReadsThePointAndTheLocaleSeparator()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        makeWindow();
        const int row = engine::TIMER_INTERVAL + 1;
        window->session().variables().setNumber(engine::TIMER_INTERVAL, 4.2f);
        window->refreshGrids();
        QCOMPARE(window->grids().variables()->cell(engine::TIMER_INTERVAL, 1), QString("4,2"));

        inputs = {"3,5", "2.25", "-0,5"};
        for (const float expected : {3.5f, 2.25f, -0.5f}) {
            window->sgridVariablesDblClick(row, 1);
            QCOMPARE(num(engine::TIMER_INTERVAL), expected);
        }
        QCOMPARE(window->grids().variables()->cell(engine::TIMER_INTERVAL, 1), QString("-0,5"));
        QVERIFY(messages.isEmpty());
    }
};

QTEST_MAIN(FrmMainDisplayTest)
#include "frm_main_display_test.moc"
