// The Simulate panel alone: what its clicks ask of the window, and when.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <optional>
#include <string>

#include "tests/workbench/window_controls.h"
#include "workbench/simulate_panel.h"

using namespace tarvolink::workbench;
using tarvolink::workbench::testing::control;

// Loads the workbench resources compiled into the test binary. It is a free function at global
// scope because Q_INIT_RESOURCE cannot be invoked inside a namespace.
static void initResources()
{
    Q_INIT_RESOURCE(workbench);
}

class SimulatePanelTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before any test slot, so the pictures every panel loads are available to all the
    // slots below.
    void initTestCase() { initResources(); }

    // Slider positions read inverted, as the slider's maximum minus its value. A battery slider
    // set to kBatteryMax - 5 reads as position 5, and an IO3 slider at 0 reads as kIo3Max, so a
    // new panel reporting 0 has its sliders at the top.
    void picturesAndSlidersAtStart()
    {
        SimulatePanel panel;
        QCOMPARE(panel.objectName(), QString("pnlSimulate"));
        QVERIFY(panel.picturesLoaded());
        const SliderPositions start = panel.sliderPositions();
        QCOMPARE(start.battery, 0);
        QCOMPARE(start.io3, 0);
        control<QSlider>(panel, "tbarBattery")->setValue(kBatteryMax - 5);
        control<QSlider>(panel, "tbarIO3")->setValue(0);
        QCOMPARE(panel.sliderPositions().battery, 5);
        QCOMPARE(panel.sliderPositions().io3, kIo3Max);
    }

    // The Shake and Simulate buttons stay disabled until setRunning(true). The second click shows
    // that if a slot ends the run from inside shakeRequested, the panel must not enable the
    // buttons again once the signal returns.
    void shakeOnlyWhileRunning()
    {
        SimulatePanel panel;
        auto* shake = control<QPushButton>(panel, "btnShake");
        auto* simulate = control<QPushButton>(panel, "btnSimulate");
        QVERIFY(!shake->isEnabled() && !simulate->isEnabled());
        std::optional<int> asked;
        bool endRun = false;
        // A direct connection on the same thread, so the slot has run and set asked by the time
        // click() returns.
        connect(&panel, &SimulatePanel::shakeRequested, &panel, [&](int position) {
            asked = position;
            if (endRun)
                panel.setRunning(false);
        });
        panel.setRunning(true);
        QVERIFY(shake->isEnabled() && simulate->isEnabled());
        control<QSlider>(panel, "tbarShake")->setValue(7);
        shake->click();
        // The shake slider is inverted like the others: a slider value of 7 is asked as position
        // kShakeMax - 7.
        QCOMPARE(asked, std::optional<int>(kShakeMax - 7));
        QVERIFY(shake->isEnabled());

        endRun = true;  // the shaken run fails and ends
        shake->click();
        QVERIFY(!shake->isEnabled());
        QVERIFY(!simulate->isEnabled());
    }

    // Each combo index either names a trigger with its own set of visible fields, or starts or
    // stops a trip; the last two rows have no trigger and only a trip flag.
    void simulateChoices()
    {
        struct Case {
            int index;
            bool from;
            // In each row exactly one of trigger and tripStart is set, so one click emits only one
            // of the two signals.
            const char* messageLabel;  // nullptr: no message box
            std::optional<Trigger> trigger;
            std::optional<bool> tripStart;
        };
        const Case cases[] = {
            {0, true, nullptr, Trigger::IncomingCall, {}},
            {1, true, "SMS Message:", Trigger::IncomingSms, {}},
            {2, false, "USSD String:", Trigger::IncomingUssd, {}},
            {3, false, "GPRS Data:", Trigger::IncomingGprs, {}},
            {4, false, nullptr, {}, true},
            {5, false, nullptr, {}, false},
        };
        // A new panel is built and shown for each row, because isVisible() is false for every
        // child of a hidden widget.
        for (const Case& c : cases) {
            SimulatePanel panel;
            panel.show();
            std::optional<Trigger> trigger;
            std::string from, message;
            std::optional<bool> trip;
            connect(&panel, &SimulatePanel::triggerRequested, &panel,
                    [&](Trigger t, const std::string& f, const std::string& m) {
                        trigger = t;
                        from = f;
                        message = m;
                    });
            connect(&panel, &SimulatePanel::tripRequested, &panel, [&](bool start) { trip = start; });
            control<QComboBox>(panel, "cboxSimulate")->setCurrentIndex(c.index);
            QCOMPARE(control<QLineEdit>(panel, "edtFrom")->isVisible(), c.from);
            QCOMPARE(control<QLabel>(panel, "lblFrom")->isVisible(), c.from);
            QCOMPARE(control<QPlainTextEdit>(panel, "memoTrigger")->isVisible(), c.messageLabel != nullptr);
            if (c.messageLabel)
                QCOMPARE(control<QLabel>(panel, "lblMessage")->text(), QString(c.messageLabel));
            control<QLineEdit>(panel, "edtFrom")->setText("0821234567");
            control<QPlainTextEdit>(panel, "memoTrigger")->setPlainText("two\nlines");
            // The Simulate button is disabled until the panel runs, and a click on a disabled
            // button does nothing.
            panel.setRunning(true);
            control<QPushButton>(panel, "btnSimulate")->click();
            QCOMPARE(trigger, c.trigger);
            QCOMPARE(trip, c.tripStart);
            // The From text is passed even in rows where the field is hidden, as index 2 shows.
            // The memo's line breaks are sent as CR LF: "two\nlines" becomes "two\r\nlines".
            if (trigger) {
                QCOMPARE(from, std::string("0821234567"));
                QCOMPARE(message, std::string("two\r\nlines"));
            }
            // Unlike a shake that ends the run, a simulate click leaves the button enabled.
            QVERIFY(control<QPushButton>(panel, "btnSimulate")->isEnabled());
        }
    }
};

// Generates main(), which builds the application object and runs every private slot in order.
QTEST_MAIN(SimulatePanelTest)
#include "simulate_panel_test.moc"
