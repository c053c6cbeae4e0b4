// The debug terminal window: sending typed lines, what is shown, following
// the newest line, the bounded history, the "Quick" box of the console, and
// that it never keeps the program running.

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <string>
#include <vector>

#include "devicelink/core/connection_record.h"
#include "devicelink/core/receive_buffer.h"
#include "devicelink/qt/frm_comms.h"
#include "tests/devicelink/fake_transport.h"

using namespace tarvolink::link;
using tarvolink::link::testing::FakeTransport;

namespace {

// Qt Test suite for the TfrmComms terminal window; each case builds a Rig that wires a fake
// transport and a receive buffer into a TfrmUSB record and hands that record to the window. Sends
// go from the Send button or Return through the record to the fake, whose written lines are
// checked, while incoming text is fed straight into the window with appendLine. The view checks
// measure the document's last block against the viewport and read the text at the top-left corner,
// waiting briefly after appends so queued layout work is done. Other cases check the history
// limit, the Quick box, and that the terminal does not keep the event loop alive.
struct Rig {
    explicit Rig(bool withQuick = false) : frm(usb, withQuick) { fake.readWaits = true; }
    FakeTransport fake{0x16D0, 0x06AF};
    ReceiveBuffer buffer;
    TfrmUSB usb{fake, buffer};
    TfrmComms frm;
};

// The line at the top of the view and whether the newest line is wholly in view.
QString topLine(const QPlainTextEdit& view)
{
    // A cursor at a point just inside the viewport's top-left corner gives the block shown first.
    return view.cursorForPosition(QPoint(4, 4)).block().text();
}

bool lastLineVisible(const QPlainTextEdit& view)
{
    // The newest block counts as visible only if its whole cursor rectangle lies within the
    // viewport's height.
    const QRect line = view.cursorRect(QTextCursor(view.document()->lastBlock()));
    return line.top() >= 0 && line.bottom() <= view.viewport()->height();
}

void showTerminal(TfrmComms& frm)
{
    frm.show();
    // Waits until the window is exposed, so geometry and scroll positions are real.
    QVERIFY(QTest::qWaitForWindowExposed(&frm));
}

// Queued work of the view (the horizontal scroll bar coming and going) done.
void settle()
{
    // Runs the event loop for 30 ms so queued events are handled before the next check.
    QTest::qWait(30);
}

}  // namespace

class FrmCommsTest : public QObject {
    Q_OBJECT
private slots:
    void windowAsBuilt();
    void sendWithoutUnitShowsNothing();
    void sendWritesTheTextUnchangedAndEchoesWhenAsked();
    void linesAppendedWhileHidden();
    void followsTheNewestLineAtTheEnd_data();
    void followsTheNewestLineAtTheEnd();
    void opensAtTheNewestLine();
    void scrolledUpTheViewStaysPut_data();
    void scrolledUpTheViewStaysPut();
    void keepsOnlyTheLastLines();
    void closingTheMainWindowEndsTheProgramWhileItIsOpen();
    void quickOnlyWhenAsked();
};

void FrmCommsTest::windowAsBuilt()
{
    // Checks the window as constructed, before it is shown.
    Rig rig;
    QCOMPARE(rig.frm.windowTitle(), QString("frmComms"));
    QCOMPARE(rig.frm.size(), QSize(679, 626));
    QVERIFY(!rig.frm.isVisible());
    QVERIFY(!rig.frm.isModal());
    QCOMPARE(rig.frm.edtTX->text(), QString("~DEBUG=1"));
    QCOMPARE(rig.frm.btnTransmit->text(), QString("Send"));
    QVERIFY(rig.frm.redtDebug->isReadOnly());
    QVERIFY(rig.frm.redtDebug->font().fixedPitch());
    QCOMPARE(rig.frm.redtDebug->font().pointSize(), 10);
    QCOMPARE(rig.frm.redtDebug->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The widgets must carry these object names so findChild can reach them by name.
    for (const char* name : {"redtDebug", "edtTX", "btnTransmit"})
        QVERIFY2(rig.frm.findChild<QObject*>(name) != nullptr, name);
}

void FrmCommsTest::sendWithoutUnitShowsNothing()
{
    Rig rig;
    rig.usb.setEcho([&](std::string_view l) { rig.frm.appendLine(l); });
    // No device was opened, so the click writes nothing and, even with echo set, shows nothing;
    // the edit box keeps its default text.
    QTest::mouseClick(rig.frm.btnTransmit, Qt::LeftButton);
    QCOMPARE(rig.frm.text(), QString());
    QVERIFY(rig.fake.writtenLines().empty());
    QCOMPARE(rig.frm.edtTX->text(), QString("~DEBUG=1"));
}

void FrmCommsTest::sendWritesTheTextUnchangedAndEchoesWhenAsked()
{
    // The same sends, with and without an echo callback.
    for (const bool echo : {true, false}) {
        Rig rig;
        if (echo)
            rig.usb.setEcho([&](std::string_view l) { rig.frm.appendLine(l); });
        QCOMPARE(rig.usb.openDevice(0x16D0, 0x06AF), 1);

        // The click sends the default text; Return in the edit box sends the new text.
        QTest::mouseClick(rig.frm.btnTransmit, Qt::LeftButton);
        rig.frm.edtTX->setText(" AT+X=\"a b\" ");
        QTest::keyClick(rig.frm.edtTX, Qt::Key_Return);

        // Spaces and quotes go out as typed, with nothing trimmed.
        QCOMPARE(rig.fake.writtenLines(), (std::vector<std::string>{"~DEBUG=1", " AT+X=\"a b\" "}));
        // The edit box is not cleared after a send.
        QCOMPARE(rig.frm.edtTX->text(), QString(" AT+X=\"a b\" "));
        // Echo prefixes each sent line with -> and joins the lines with newlines; without a
        // callback the view stays empty.
        QCOMPARE(rig.frm.text(), echo ? QString("->~DEBUG=1\n-> AT+X=\"a b\" ") : QString());
    }
}

void FrmCommsTest::linesAppendedWhileHidden()
{
    Rig rig;
    // 3000 lines are appended before the window is ever shown; the test expects all of them kept,
    // so it needs kHistoryLines to be at least 3000.
    for (int i = 0; i < 3000; ++i)
        rig.frm.appendLine(std::string("+L,") + std::to_string(i));
    rig.frm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig.frm));
    const QStringList lines = rig.frm.text().split('\n');
    QCOMPARE(lines.size(), 3000);
    QCOMPARE(lines.front(), QString("+L,0"));
    QCOMPARE(lines.back(), QString("+L,2999"));
    rig.frm.hide();
    // Appending still works once the window is hidden again.
    rig.frm.appendLine(QString("after"));
    QVERIFY(rig.frm.text().endsWith("\nafter"));
    // clear empties the text fully.
    rig.frm.clear();
    QCOMPARE(rig.frm.text(), QString());
}

void FrmCommsTest::followsTheNewestLineAtTheEnd_data()
{
    // What arrives after the view was left at the end: the answer to a typed
    // command may be a long line that brings up the horizontal scroll bar.
    QTest::addColumn<QStringList>("arriving");
    // Rows: short lines; a 400-character answer that can bring up the horizontal scroll bar; a
    // long line followed by more; and a 500-line burst.
    QTest::newRow("short lines") << QStringList{"->AT+STATS", "+STATS,1,2,3", "OK"};
    QTest::newRow("a long answer") << QStringList{"->AT+TRIPS?", "+TRIPS," + QString(400, 'x'), "OK"};
    QTest::newRow("a long answer, then more") << QStringList{"+TRIPS," + QString(400, 'y'), "~a", "~b", "~c", "OK"};
    QTest::newRow("a burst") << [] {
        QStringList lines;
        for (int i = 0; i < 500; ++i)
            lines << QString("+L,%1").arg(i);
        return lines;
    }();
}

void FrmCommsTest::followsTheNewestLineAtTheEnd()
{
    QFETCH(QStringList, arriving);
    Rig rig;
    // 200 lines first, so the view has something to scroll.
    for (int i = 0; i < 200; ++i)
        rig.frm.appendLine(QString("+STATS,%1").arg(i));
    showTerminal(rig.frm);
    QVERIFY(lastLineVisible(*rig.frm.redtDebug));
    for (const QString& line : arriving) {
        rig.frm.appendLine(line);
        // Each line is checked after the view's queued work, such as the horizontal bar appearing,
        // has run.
        settle();
        QVERIFY2(lastLineVisible(*rig.frm.redtDebug), qPrintable(line.left(20)));
    }
    QScrollBar* bar = rig.frm.redtDebug->verticalScrollBar();
    // The vertical bar ends at its maximum, that is, at the end.
    QCOMPARE(bar->value(), bar->maximum());
}

void FrmCommsTest::opensAtTheNewestLine()
{
    Rig rig;
    for (int i = 0; i < 3000; ++i)
        rig.frm.appendLine(std::string("+L,") + std::to_string(i));
    showTerminal(rig.frm);
    QVERIFY(lastLineVisible(*rig.frm.redtDebug));

    // Scrolled up, closed and opened again: at the newest line once more.
    rig.frm.redtDebug->verticalScrollBar()->setValue(10);
    // Value 10 is near the top of 3000 lines, so the newest line is out of view.
    QVERIFY(!lastLineVisible(*rig.frm.redtDebug));
    rig.frm.hide();
    rig.frm.appendLine(QString("while closed"));
    // Shown again after an append made while hidden, the view is back at the end.
    showTerminal(rig.frm);
    QVERIFY(lastLineVisible(*rig.frm.redtDebug));
}

void FrmCommsTest::scrolledUpTheViewStaysPut_data()
{
    // Lines before scrolling up, and after; the first case passes the limit
    // while scrolled up, so the oldest lines go meanwhile.
    QTest::addColumn<int>("before");
    // Lines appended before scrolling up, and after it.
    QTest::addColumn<int>("after");
    QTest::newRow("below the limit") << 300 << 400;
    // Starting at kHistoryLines, every later append removes the oldest line, so the view must hold
    // its top line while lines vanish above it.
    QTest::newRow("at the limit") << TfrmComms::kHistoryLines << 600;
}

void FrmCommsTest::scrolledUpTheViewStaysPut()
{
    QFETCH(int, before);
    QFETCH(int, after);
    Rig rig;
    for (int i = 0; i < before; ++i)
        rig.frm.appendLine(QString("+L,%1").arg(i));
    showTerminal(rig.frm);
    QScrollBar* bar = rig.frm.redtDebug->verticalScrollBar();
    // 150 below the maximum leaves the view well away from the end; for QPlainTextEdit the bar
    // counts lines.
    bar->setValue(bar->maximum() - 150);
    const QString top = topLine(*rig.frm.redtDebug);
    QVERIFY(top.startsWith("+L,"));
    for (int i = 0; i < after; ++i) {
        // Every 50th append is a 300-character line; the event loop runs every 100 appends, then
        // once at the end.
        rig.frm.appendLine(i % 50 == 0 ? "+TRIPS," + QString(300, 'z') : QString("+N,%1").arg(i));
        if (i % 100 == 0)
            settle();
    }
    settle();
    // The same text is still at the top, and the end is still out of view.
    QCOMPARE(topLine(*rig.frm.redtDebug), top);
    QVERIFY(!lastLineVisible(*rig.frm.redtDebug));

    // Back at the end, it follows again.
    bar->setValue(bar->maximum());
    // After the bar is put back at its maximum, a new line is followed again.
    rig.frm.appendLine(QString("newest"));
    settle();
    QVERIFY(lastLineVisible(*rig.frm.redtDebug));
}

void FrmCommsTest::keepsOnlyTheLastLines()
{
    // Shown and hidden: the limit holds either way, the oldest lines go first.
    for (const bool shown : {false, true}) {
        // Hidden first, then shown.
        Rig rig;
        if (shown)
            showTerminal(rig.frm);
        // 2500 lines past the limit.
        const int total = TfrmComms::kHistoryLines + 2500;
        for (int i = 0; i < total; ++i) {
            rig.frm.appendLine(std::string("+L,") + std::to_string(i));
            // The limit holds after every single append, not just at the end.
            QVERIFY(rig.frm.redtDebug->document()->blockCount() <= TfrmComms::kHistoryLines);
        }
        const QStringList lines = rig.frm.text().split('\n');
        QCOMPARE(lines.size(), TfrmComms::kHistoryLines);
        // The first kept line is number total - kHistoryLines, which is +L,2500, and the last is
        // number total - 1.
        QCOMPARE(lines.front(), QString("+L,%1").arg(total - TfrmComms::kHistoryLines));
        QCOMPARE(lines.back(), QString("+L,%1").arg(total - 1));
        rig.frm.clear();
        rig.frm.appendLine(QString("after clear"));
        // After clear, a single append gives exactly that line, with no leftover empty line before
        // it.
        QCOMPARE(rig.frm.text(), QString("after clear"));
    }
}

void FrmCommsTest::closingTheMainWindowEndsTheProgramWhileItIsOpen()
{
    // The workbench's windows: a main window without a parent and the
    // terminal beside it. The program ends with the main window.
    Rig rig;
    // A parentless main window, shown beside the terminal.
    QWidget mainWindow;
    mainWindow.show();
    showTerminal(rig.frm);
    // Closes the main window once exec has started the loop.
    QTimer::singleShot(0, &mainWindow, [&] { mainWindow.close(); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // Ends the loop with 1 if it is still running after 3 s, so a terminal that keeps the program
    // alive fails instead of hanging.
    connect(&watchdog, &QTimer::timeout, [] { QApplication::exit(1); });
    watchdog.start(3000);
    // 0 means the loop ended when the main window closed, with the terminal still open.
    QCOMPARE(QApplication::exec(), 0);
}

void FrmCommsTest::quickOnlyWhenAsked()
{
    Rig workbench(false);
    // Without the flag there is no Quick box at all, neither the member nor any child checkbox.
    QVERIFY(workbench.frm.chkQuick == nullptr);
    QVERIFY(workbench.frm.findChild<QCheckBox*>() == nullptr);

    Rig console(true);
    QCheckBox* quick = console.frm.chkQuick;
    QVERIFY(quick != nullptr);
    QCOMPARE(quick->objectName(), QString("chkQuick"));
    QCOMPARE(quick->text(), QString("Quick"));
    // Starts ticked.
    QVERIFY(quick->isChecked());

    std::vector<bool> clicks;
    console.frm.onQuickClicked = [&](bool ticked) { clicks.push_back(ticked); };
    console.frm.show();
    // Shown so that the mouse clicks reach the box.
    QVERIFY(QTest::qWaitForWindowExposed(&console.frm));
    QTest::mouseClick(quick, Qt::LeftButton);
    QTest::mouseClick(quick, Qt::LeftButton);
    quick->setChecked(false);  // set by code: not a click
    // The two clicks report false, then true; the setChecked call adds nothing, so onQuickClicked
    // follows user clicks only.
    QCOMPARE(clicks, (std::vector<bool>{false, true}));
}

QTEST_MAIN(FrmCommsTest)
#include "frm_comms_test.moc"
