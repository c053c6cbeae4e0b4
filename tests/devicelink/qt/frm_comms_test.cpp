// The debug terminal window: sending typed lines, what is shown, the "Quick"
// box of the console and the quiet-time timer.

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

#include "devicelink/core/connection_record.h"
#include "devicelink/core/receive_buffer.h"
#include "devicelink/qt/frm_comms.h"
#include "devicelink/qt/usb_comms.h"
#include "tests/devicelink/fake_transport.h"

using namespace tarvolink::link;
using tarvolink::link::testing::FakeTransport;

namespace {

struct Rig {
    explicit Rig(bool withQuick = false) : frm(comms, usb, withQuick) { fake.readWaits = true; }
    FakeTransport fake{0x16D0, 0x06AF};
    ReceiveBuffer buffer;
    TfrmUSB usb{fake, buffer};
    USBcomms comms{usb, buffer};
    TfrmComms frm;
};

}  // namespace

class FrmCommsTest : public QObject {
    Q_OBJECT
private slots:
    void windowAsBuilt();
    void sendWithoutUnitShowsNothing();
    void sendWritesTheTextUnchangedAndEchoesWhenAsked();
    void linesAppendedWhileHidden();
    void quickOnlyWhenAsked();
    void timerAdvancesQuietTimeWhileHidden();
};

void FrmCommsTest::windowAsBuilt()
{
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
    for (const char* name : {"redtDebug", "edtTX", "btnTransmit", "Timer1"})
        QVERIFY2(rig.frm.findChild<QObject*>(name) != nullptr, name);
}

void FrmCommsTest::sendWithoutUnitShowsNothing()
{
    Rig rig;
    rig.usb.setEcho([&](std::string_view l) { rig.frm.appendLine(l); });
    QTest::mouseClick(rig.frm.btnTransmit, Qt::LeftButton);
    QCOMPARE(rig.frm.text(), QString());
    QVERIFY(rig.fake.writtenLines().empty());
    QCOMPARE(rig.frm.edtTX->text(), QString("~DEBUG=1"));
}

void FrmCommsTest::sendWritesTheTextUnchangedAndEchoesWhenAsked()
{
    for (const bool echo : {true, false}) {
        Rig rig;
        if (echo)
            rig.usb.setEcho([&](std::string_view l) { rig.frm.appendLine(l); });
        QCOMPARE(rig.usb.openDevice(0x16D0, 0x06AF), 1);

        QTest::mouseClick(rig.frm.btnTransmit, Qt::LeftButton);
        rig.frm.edtTX->setText(" AT+X=\"a b\" ");
        QTest::keyClick(rig.frm.edtTX, Qt::Key_Return);

        QCOMPARE(rig.fake.writtenLines(), (std::vector<std::string>{"~DEBUG=1", " AT+X=\"a b\" "}));
        QCOMPARE(rig.frm.edtTX->text(), QString(" AT+X=\"a b\" "));
        QCOMPARE(rig.frm.text(), echo ? QString("->~DEBUG=1\n-> AT+X=\"a b\" ") : QString());
    }
}

void FrmCommsTest::linesAppendedWhileHidden()
{
    Rig rig;
    for (int i = 0; i < 3000; ++i)
        rig.frm.appendLine(std::string("+L,") + std::to_string(i));
    rig.frm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig.frm));
    const QStringList lines = rig.frm.text().split('\n');
    QCOMPARE(lines.size(), 3000);
    QCOMPARE(lines.front(), QString("+L,0"));
    QCOMPARE(lines.back(), QString("+L,2999"));
    rig.frm.hide();
    rig.frm.appendLine(QString("after"));
    QVERIFY(rig.frm.text().endsWith("\nafter"));
    rig.frm.clear();
    QCOMPARE(rig.frm.text(), QString());
}

void FrmCommsTest::quickOnlyWhenAsked()
{
    Rig workbench(false);
    QVERIFY(workbench.frm.chkQuick == nullptr);
    QVERIFY(workbench.frm.findChild<QCheckBox*>() == nullptr);

    Rig console(true);
    QCheckBox* quick = console.frm.chkQuick;
    QVERIFY(quick != nullptr);
    QCOMPARE(quick->objectName(), QString("chkQuick"));
    QCOMPARE(quick->text(), QString("Quick"));
    QVERIFY(quick->isChecked());

    std::vector<bool> clicks;
    console.frm.onQuickClicked = [&](bool ticked) { clicks.push_back(ticked); };
    console.frm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&console.frm));
    QTest::mouseClick(quick, Qt::LeftButton);
    QTest::mouseClick(quick, Qt::LeftButton);
    quick->setChecked(false);  // set by code: not a click
    QCOMPARE(clicks, (std::vector<bool>{false, true}));
}

void FrmCommsTest::timerAdvancesQuietTimeWhileHidden()
{
    Rig rig;
    QVERIFY(rig.frm.Timer1->isActive());
    QCOMPARE(rig.frm.Timer1->interval(), 100);
    QTest::qWait(450);
    QVERIFY2(rig.comms.quietTime >= 200, qPrintable(QString::number(rig.comms.quietTime)));
    QCOMPARE(rig.comms.quietTime % 100, 0);

    rig.comms.quietTime = std::numeric_limits<int32_t>::max() - 50;
    rig.frm.Timer1Timer();
    QCOMPARE(rig.comms.quietTime, std::numeric_limits<int32_t>::max() - 50);
}

QTEST_MAIN(FrmCommsTest)
#include "frm_comms_test.moc"
