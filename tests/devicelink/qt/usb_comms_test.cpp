// The reader thread, its line dispatch on the GUI thread, the responsive
// wait and the acknowledged send, against a scripted device with short timing.

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "devicelink/core/connection_record.h"
#include "devicelink/core/receive_buffer.h"
#include "devicelink/qt/pump_wait.h"
#include "devicelink/qt/qt_link_port.h"
#include "devicelink/qt/usb_comms.h"
#include "tests/devicelink/fake_transport.h"

using namespace tarvolink::link;
using tarvolink::link::testing::FakeTransport;

namespace {

constexpr CommsTiming kFast{20, 40, 30};

// One program's link with every hook recording what it gets.
struct Rig {
    explicit Rig(uint16_t vendorId = 0x16D0, uint16_t productId = 0x06AF, bool plugged = true,
                 CommsTiming timing = kFast)
        : fake(vendorId, productId, plugged), comms(usb, buffer, recordingHooks(), timing)
    {
        fake.readWaits = true;
    }
    ReaderHooks recordingHooks()
    {
        ReaderHooks hooks;
        hooks.setConnected = [this](bool c) { connected.push_back(c ? 1 : 0); };
        hooks.handleLine = [this](std::string_view l) {
            handled.emplace_back(l);
            okWhenHandled.push_back(comms.okFlag() ? 1 : 0);
        };
        hooks.appendTerminal = [this](std::string_view l) { terminal.emplace_back(l); };
        hooks.showMessage = [this](std::string_view m) {
            messages.emplace_back(m);
            terminalAtMessage = terminal.size();
        };
        return hooks;
    }
    ~Rig() { comms.stop(); }

    void feed(std::string_view bytes)
    {
        for (char c : bytes)
            buffer.putByte(1, static_cast<uint8_t>(c));
    }
    bool waitConnected(int state, int ms = 3000)
    {
        return pumpWaitUntil(ms, [&] { return !connected.empty() && connected.back() == state; });
    }

    FakeTransport fake;
    ReceiveBuffer buffer;
    TfrmUSB usb{fake, buffer};
    USBcomms comms;
    QtLinkPort port{comms, usb};

    std::vector<int> connected;
    std::vector<std::string> handled;
    std::vector<int> okWhenHandled;
    std::vector<std::string> terminal;
    std::vector<std::string> messages;
    size_t terminalAtMessage = 0;
};

using Lines = std::vector<std::string>;

}  // namespace

Q_DECLARE_METATYPE(Lines)

class UsbCommsTest : public QObject {
    Q_OBJECT
private slots:
    void dispatchClassifiesLines_data();
    void dispatchClassifiesLines();
    void chargeBatteryHoldsTheRemainingLines();
    void dispatchReportsStateEveryTurnAndHooksMayBeEmpty();
    void readerWaitsForTheEventLoop();
    void plugAndUnplugAreReported();
    void quickReplugReopensTheUnit();
    void failingReadsPauseAndReopenTheUnit();
    void triesBothIdentitiesInOrder_data();
    void triesBothIdentitiesInOrder();
    void oneTransferIsOneDispatchStep();
    void stopServesAPendingHandOff();
    void stopCutsThePauseShort();
    void pumpWaitZeroReturnsAtOnce();
    void pumpWaitKeepsTheGuiResponsive();
    void sendAndWaitOutcomes_data();
    void sendAndWaitOutcomes();
    void sendAndWaitWakesOnTheFlag();
    void sendAndWaitCountsAttempts_data();
    void sendAndWaitCountsAttempts();
};

void UsbCommsTest::dispatchClassifiesLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("ok");
    QTest::addColumn<int>("error");
    QTest::addColumn<Lines>("handled");
    QTest::addColumn<int>("messages");

    QTest::newRow("OK") << QByteArray("OK\r\n") << 1 << 0 << Lines{} << 0;
    QTest::newRow("OKAY counts") << QByteArray("OKAY\r\n") << 1 << 0 << Lines{} << 0;
    QTest::newRow("leading blanks dropped") << QByteArray(" \tOK\r\n") << 1 << 0 << Lines{} << 0;
    QTest::newRow("lower case is a reply") << QByteArray("ok\r\n") << 0 << 0 << Lines{"ok"} << 0;
    QTest::newRow("ERROR") << QByteArray("ERROR\r\n") << 0 << 1 << Lines{} << 0;
    QTest::newRow("ERROR with text") << QByteArray("ERRORS here\r\n") << 0 << 1 << Lines{} << 0;
    QTest::newRow("charge battery") << QByteArray("ERROR CHARGE BATTERY now\r\n") << 0 << 1 << Lines{} << 1;
    QTest::newRow("charge battery cut short") << QByteArray("ERROR CHARGE BATTER\r\n") << 0 << 1 << Lines{} << 0;
    QTest::newRow("unfinished line waits") << QByteArray("+X,1\r\nOK") << 0 << 0 << Lines{"+X,1"} << 0;
    QTest::newRow("debug and reply") << QByteArray("~dbg 1\r+?v,6\n") << 0 << 0 << Lines{"~dbg 1", "+?v,6"} << 0;
}

void UsbCommsTest::dispatchClassifiesLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, ok);
    QFETCH(int, error);
    QFETCH(Lines, handled);
    QFETCH(int, messages);

    Rig rig;
    rig.feed(bytes.toStdString());
    rig.comms.dispatchLines();

    QCOMPARE(int(rig.comms.okFlag()), ok);
    QCOMPARE(int(rig.comms.errorFlag()), error);
    QCOMPARE(rig.handled, handled);
    QCOMPARE(int(rig.messages.size()), messages);
    if (messages)
        QCOMPARE(rig.messages.front(), std::string(kChargeBatteryMessage));
    // Every complete line is shown, acknowledgements included.
    const size_t complete = size_t(bytes.count('\r') + bytes.count('\n') - bytes.count("\r\n"));
    QCOMPARE(rig.terminal.size(), complete);
}

void UsbCommsTest::chargeBatteryHoldsTheRemainingLines()
{
    Rig rig;
    rig.feed("+A\r\nERROR CHARGE BATTERY\r\n+B\r\n");
    rig.comms.dispatchLines();
    QCOMPARE(rig.messages.size(), size_t(1));
    QVERIFY(rig.comms.errorFlag());
    // The message came after its own line and before the next one.
    QCOMPARE(rig.terminalAtMessage, size_t(2));
    QCOMPARE(rig.handled, (Lines{"+A", "+B"}));
    QCOMPARE(QByteArray(kChargeBatteryMessage.data()),
             QByteArray("Error: Please connect battery or wait for battery to charge!"));
}

void UsbCommsTest::dispatchReportsStateEveryTurnAndHooksMayBeEmpty()
{
    Rig rig;
    rig.comms.dispatchLines();
    rig.comms.dispatchLines();
    QCOMPARE(rig.connected, (std::vector<int>{0, 0}));

    // A program that installed nothing still gets its flags.
    USBcomms bare(rig.usb, rig.buffer, ReaderHooks{}, kFast);
    rig.feed("+X\rERROR CHARGE BATTERY\rOK\r");
    bare.dispatchLines();
    QVERIFY(bare.okFlag());
    QVERIFY(bare.errorFlag());
    QCOMPARE(rig.buffer.unread(1), 0);
}

void UsbCommsTest::readerWaitsForTheEventLoop()
{
    Rig rig;
    rig.comms.start();
    // The GUI thread is busy: the reader must not touch the device or a hook.
    QThread::msleep(150);
    QCOMPARE(rig.fake.enumerations(), 0);
    QVERIFY(rig.connected.empty());
    QVERIFY(rig.waitConnected(1));
}

void UsbCommsTest::plugAndUnplugAreReported()
{
    Rig rig(0x16D0, 0x06AF, /*plugged=*/false);
    rig.comms.start();
    QVERIFY(rig.waitConnected(0));
    pumpWait(100);
    QCOMPARE(rig.usb.isConnected(), 0);

    rig.fake.plug();
    QVERIFY(rig.waitConnected(1));
    rig.fake.unplug();
    QVERIFY(rig.waitConnected(0));
    QCOMPARE(rig.usb.isConnected(), 0);
    rig.fake.plug();
    QVERIFY(rig.waitConnected(1));
}

void UsbCommsTest::quickReplugReopensTheUnit()
{
    // Presence checks far apart: the unit comes back before one runs, so only
    // the dead handle tells that the connection has to be reopened.
    Rig rig(0x16D0, 0x06AF, /*plugged=*/true, CommsTiming{20, 60'000, 30});
    rig.comms.start();
    QVERIFY(rig.waitConnected(1));
    rig.fake.unplug();
    rig.fake.plug();
    QVERIFY(rig.waitConnected(0));
    QVERIFY(rig.waitConnected(1));
    QCOMPARE(rig.usb.isConnected(), 1);
}

void UsbCommsTest::failingReadsPauseAndReopenTheUnit()
{
    // Presence checks far apart, so only the failed reads close the handle.
    Rig rig(0x16D0, 0x06AF, /*plugged=*/true, CommsTiming{20, 60'000, 30, 50});
    rig.comms.start();
    QVERIFY(rig.waitConnected(1));
    QCOMPARE(rig.fake.opens(), 1);

    // A stalled endpoint: every read fails at once. Spinning would make
    // hundreds of thousands of reads in the window; pausing makes about 20.
    const int readsBefore = rig.fake.reads();
    rig.fake.failReadsWith = kTransportPipe;
    pumpWait(1000);
    const int failedReads = rig.fake.reads() - readsBefore;
    QVERIFY2(failedReads >= 2 && failedReads <= 200, qPrintable(QString::number(failedReads)));
    // The run of failures counted as a lost unit: closed, reported, reopened.
    QVERIFY(std::find(rig.connected.begin(), rig.connected.end(), 0) != rig.connected.end());
    QVERIFY2(rig.fake.opens() >= 2, qPrintable(QString::number(rig.fake.opens())));

    // Once the endpoint works again, so does the link.
    rig.fake.failReadsWith = 0;
    QVERIFY(rig.waitConnected(1));
    rig.terminal.clear();
    rig.fake.queueTransfer("+X,2\r\n");
    QVERIFY(pumpWaitUntil(2000, [&] { return !rig.terminal.empty(); }));
    QCOMPARE(rig.terminal, (Lines{"+X,2"}));
}

void UsbCommsTest::triesBothIdentitiesInOrder_data()
{
    QTest::addColumn<int>("vendorId");
    QTest::addColumn<int>("productId");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<int>("enumerations");  // one per open attempt until the unit is open
    QTest::newRow("first identity") << 0x16D0 << 0x06AF << true << 1;
    QTest::newRow("second identity") << 0xEB03 << 0x0920 << true << 2;
    QTest::newRow("mixed ids") << 0x16D0 << 0x0920 << false << -1;
}

void UsbCommsTest::triesBothIdentitiesInOrder()
{
    QFETCH(int, vendorId);
    QFETCH(int, productId);
    QFETCH(bool, opens);
    QFETCH(int, enumerations);
    // No presence check within the test, so every enumeration is an open attempt.
    Rig rig{static_cast<uint16_t>(vendorId), static_cast<uint16_t>(productId), true, CommsTiming{20, 60'000, 30}};
    rig.comms.start();
    QCOMPARE(rig.waitConnected(1, 400), opens);
    if (opens) {
        QCOMPARE(rig.usb.vendorId(), vendorId);
        QCOMPARE(rig.usb.productId(), productId);
        QCOMPARE(rig.fake.enumerations(), enumerations);
    }
}

void UsbCommsTest::oneTransferIsOneDispatchStep()
{
    Rig rig;
    rig.comms.start();
    QVERIFY(rig.waitConnected(1));
    rig.terminal.clear();
    rig.fake.queueTransfer("+X,1\r\nOK\r\n");
    QVERIFY(pumpWaitUntil(2000, [&] { return rig.comms.okFlag(); }));
    QCOMPARE(rig.terminal, (Lines{"+X,1", "OK"}));
    QCOMPARE(rig.handled, (Lines{"+X,1"}));
    // The reply reached the handler before its acknowledgement was flagged.
    QCOMPARE(rig.okWhenHandled, (std::vector<int>{0}));
}

void UsbCommsTest::stopServesAPendingHandOff()
{
    auto rig = std::make_unique<Rig>();
    rig->comms.start();
    QThread::msleep(50);  // the reader now waits in its first hand-off
    QElapsedTimer clock;
    clock.start();
    QVERIFY(rig->comms.stop());
    QVERIFY(clock.elapsed() < 1000);
    QVERIFY(rig->comms.isFinished());
    // After stop() no hook runs again.
    QVERIFY(rig->connected.empty());
    rig->comms.dispatchLines();
    QVERIFY(rig->connected.empty());
}

void UsbCommsTest::stopCutsThePauseShort()
{
    FakeTransport absent(0x16D0, 0x06AF, false);
    ReceiveBuffer buffer;
    TfrmUSB usb(absent, buffer);
    USBcomms comms(usb, buffer, ReaderHooks{}, CommsTiming{});  // the real 1000 ms pause
    comms.start();
    pumpWait(100);  // first hand-off served; the reader now pauses
    QElapsedTimer clock;
    clock.start();
    QVERIFY(comms.stop());
    QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(absent.enumerations(), 0);
}

void UsbCommsTest::pumpWaitZeroReturnsAtOnce()
{
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    QElapsedTimer clock;
    clock.start();
    pumpWait(0);
    QVERIFY(clock.elapsed() < 20);
    QVERIFY(!fired);  // nothing is handled in a wait of no time
}

void UsbCommsTest::pumpWaitKeepsTheGuiResponsive()
{
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    QElapsedTimer clock;
    clock.start();
    pumpWait(250);
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(elapsed >= 250, qPrintable(QString::number(elapsed)));
    QVERIFY2(elapsed < 400, qPrintable(QString::number(elapsed)));
    QVERIFY2(ticks >= 8, qPrintable(QString::number(ticks)));
}

void UsbCommsTest::sendAndWaitOutcomes_data()
{
    QTest::addColumn<QByteArray>("reply");  // the unit's answer to "AT+Q"; empty: none
    QTest::addColumn<bool>("plugged");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("staleOk");    // an OK nobody waited for is still flagged
    QTest::addColumn<QString>("result");  // as toString tells it

    QTest::newRow("accepted") << QByteArray("+Q,1\r\nOK\r\n") << true << false << false << QString("OK");
    QTest::newRow("refused") << QByteArray("ERROR\r\n") << true << false << false << QString("ERROR");
    QTest::newRow("battery") << QByteArray("ERROR CHARGE BATTERY\r\n") << true << false << false << QString("ERROR");
    QTest::newRow("silent") << QByteArray() << true << false << false << QString("no answer");
    QTest::newRow("stale OK is cleared") << QByteArray() << true << false << true << QString("no answer");
    QTest::newRow("cancelled") << QByteArray() << true << true << false << QString("cancelled");
    QTest::newRow("no unit") << QByteArray("OK\r\n") << false << false << false << QString("disconnected");
}

void UsbCommsTest::sendAndWaitOutcomes()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, plugged);
    QFETCH(bool, cancel);
    QFETCH(bool, staleOk);
    QFETCH(QString, result);

    Rig rig(0x16D0, 0x06AF, plugged);
    if (!reply.isEmpty())
        rig.fake.answer("AT+Q", reply.toStdString());
    rig.comms.start();
    if (plugged)
        QVERIFY(rig.waitConnected(1));
    else
        QVERIFY(rig.waitConnected(0));
    if (staleOk)
        rig.comms.dispatchLine("OK");

    const AckWait got = sendAndWait(rig.port, "AT+Q", 20, 10, [&] { return cancel; });
    QCOMPARE(QString(toString(got, rig.port)), result);
    QCOMPARE(acceptedAfter(got, rig.port), result == "OK");
    if (plugged)
        QCOMPARE(rig.fake.writtenLines(), (Lines{"AT+Q"}));
}

void UsbCommsTest::sendAndWaitWakesOnTheFlag()
{
    Rig rig;
    rig.fake.answer("AT", "OK\r\n");
    rig.comms.start();
    QVERIFY(rig.waitConnected(1));
    // One long step: the answer must end it, not the step's end.
    QElapsedTimer clock;
    clock.start();
    const AckWait answered = sendAndWait(rig.port, "AT", 2, 5000);
    QVERIFY(acceptedAfter(answered, rig.port));
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));

    // And the limit is the limit: 6 attempts are 5 steps of 20 ms without an answer.
    clock.restart();
    QCOMPARE(sendAndWait(rig.port, "silence", 6, 20), AckWait::TimedOut);
    QVERIFY(clock.elapsed() >= 100);
}

void UsbCommsTest::sendAndWaitCountsAttempts_data()
{
    QTest::addColumn<int>("attempts");
    QTest::addColumn<int>("waits");  // steps waited before giving up

    // The wait times out at the attempts-th look: a block wait of 100 makes
    // at most 99 waits of 10 ms, an announcement wait of 250 at most 249.
    QTest::newRow("1") << 1 << 0;
    QTest::newRow("2") << 2 << 1;
    QTest::newRow("100") << 100 << 99;
    QTest::newRow("250") << 250 << 249;
}

void UsbCommsTest::sendAndWaitCountsAttempts()
{
    QFETCH(int, attempts);
    QFETCH(int, waits);

    Rig rig;
    rig.comms.start();
    QVERIFY(rig.waitConnected(1));
    // The cancel request is asked once before every step that is waited.
    int asked = 0;
    const AckWait got = sendAndWait(rig.port, "silence", attempts, 0, [&] {
        ++asked;
        return false;
    });
    QCOMPARE(got, AckWait::TimedOut);
    QCOMPARE(asked, waits);
}

QTEST_MAIN(UsbCommsTest)
#include "usb_comms_test.moc"
