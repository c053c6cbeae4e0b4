/*
 * Builds the Simulate panel of the Debugging page: vertical sliders with value labels for battery,
 * supply, IO1, IO2, IO3 and movement, an LED picture and a Simulate Trigger group. Each slider
 * stores its level from the bottom, and positionFromTop turns it into the from-the-top position
 * the core works with, both for the value labels and for sliderPositions. The Simulate and Shake
 * buttons only emit signals for the window to act on. setRunning enables them and records
 * running_, which each click handler reads after its signal returns to decide whether its button
 * comes back on.
 */
#include "workbench/simulate_panel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "workbench/core/debug_run.h"

namespace tarvolink::workbench {

namespace {

// Converts byte for byte as Latin-1 using the view's own size, so the view needs no terminating
// null.
QString fromLatin1(std::string_view s)
{
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

// A slider's value is its level from the bottom; the core counts positions
// from the top.
int positionFromTop(const QSlider& slider)
{
    // With a range of 0..100 and a value of 30 this gives 70; a slider at its maximum is position
    // 0, the top.
    return slider.maximum() - slider.value();
}

}  // namespace

SimulatePanel::SimulatePanel(QWidget* parent) : QFrame(parent)
{
    setObjectName("pnlSimulate");
    setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);

    // A slider's value is its level (0 at the bottom, so the groove fills
    // from the bottom); the core takes positions from the top.
    const QString separator = QLocale().decimalPoint();
    // Builds one column (caption, top label, slider, bottom label, value label) and returns the
    // slider with its column layout, so the caller can add widgets under it, as with the Shake
    // button.
    const auto slider = [&](const char* name, const char* caption, const char* top, const char* bottom, int max,
                            int level, SliderInput input) {
        auto* box = new QWidget(this);
        auto* col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(2);
        auto* title = new QLabel(caption, box);
        auto* topLabel = new QLabel(top, box);
        auto* s = new QSlider(Qt::Vertical, box);
        s->setObjectName(name);
        s->setRange(0, max);
        s->setValue(level);
        s->setMinimumHeight(90);
        auto* bottomLabel = new QLabel(bottom, box);
        auto* valueLabel = new QLabel(box);
        // A name such as "tbarBattery" gives "lblBatteryValue".
        valueLabel->setObjectName(QString(name).replace("tbar", "lbl") + "Value");
        // Copies separator, slider and input into the lambda, because it runs on every later value
        // change, long after the constructor's locals are gone.
        const auto showValue = [valueLabel, s, input, separator] {
            valueLabel->setText(
                QString::fromStdString(sliderValueText(input, positionFromTop(*s), separator.toStdString())));
        };
        // Fills the label once now, since valueChanged only fires on later moves.
        showValue();
        connect(s, &QSlider::valueChanged, valueLabel, showValue);
        for (QLabel* l : {title, topLabel, bottomLabel, valueLabel})
            l->setAlignment(Qt::AlignHCenter);
        col->addWidget(title);
        col->addWidget(topLabel);
        col->addWidget(s, 1, Qt::AlignHCenter);
        col->addWidget(bottomLabel);
        col->addWidget(valueLabel);
        row->addWidget(box);
        return std::pair{s, col};
    };
    // The five input sliders start at their maximum level, position 0 from the top; the movement
    // slider starts at level 0, which is position kShakeMax from the top.
    tbarBattery = slider("tbarBattery", "Battery", "4.2V", "0V", kBatteryMax, kBatteryMax, SliderInput::Battery).first;
    tbarSupply = slider("tbarSupply", "Supply", "32V", "0V", kVoltageMax, kVoltageMax, SliderInput::Supply).first;
    tbarIO1 = slider("tbarIO1", "IO1", "32V", "0V", kVoltageMax, kVoltageMax, SliderInput::Io1).first;
    tbarIO2 = slider("tbarIO2", "IO2", "32V", "0V", kVoltageMax, kVoltageMax, SliderInput::Io2).first;
    tbarIO3 = slider("tbarIO3", "IO3", "3.3V", "0V", kIo3Max, kIo3Max, SliderInput::Io3).first;
    auto [shake, shakeColumn] = slider("tbarShake", "Movement", "2G", "0G", kShakeMax, 0, SliderInput::Movement);
    tbarShake = shake;
    btnShake = new QPushButton("Shake me!", this);
    btnShake->setObjectName("btnShake");
    // Stays off until setRunning(true) is called.
    btnShake->setEnabled(false);
    shakeColumn->addWidget(btnShake);

    auto* ledBox = new QWidget(this);
    auto* ledColumn = new QVBoxLayout(ledBox);
    ledColumn->addWidget(new QLabel("LED", ledBox), 0, Qt::AlignHCenter);
    imgLED = new QLabel(ledBox);
    imgLED->setObjectName("imgLED");
    imgLED->setFixedSize(24, 24);
    ledColumn->addWidget(imgLED, 0, Qt::AlignHCenter);
    ledColumn->addStretch(1);
    row->addWidget(ledBox);

    auto* trigger = new QGroupBox("Simulate Trigger", this);
    auto* form = new QGridLayout(trigger);
    cboxSimulate = new QComboBox(trigger);
    cboxSimulate->setObjectName("cboxSimulate");
    for (const SimulateChoice& choice : kSimulateChoices)
        cboxSimulate->addItem(fromLatin1(choice.caption));
    lblFrom = new QLabel("From:", trigger);
    lblFrom->setObjectName("lblFrom");
    edtFrom = new QLineEdit("0820000000", trigger);
    edtFrom->setObjectName("edtFrom");
    lblMessage = new QLabel("Message:", trigger);
    lblMessage->setObjectName("lblMessage");
    memoTrigger = new QPlainTextEdit(trigger);
    memoTrigger->setObjectName("memoTrigger");
    memoTrigger->setMaximumHeight(60);
    // Hidden until cboxSimulateChange selects a choice that has a message label.
    lblMessage->setVisible(false);
    memoTrigger->setVisible(false);
    btnSimulate = new QPushButton("Simulate", trigger);
    btnSimulate->setObjectName("btnSimulate");
    btnSimulate->setEnabled(false);
    form->addWidget(cboxSimulate, 0, 0, 1, 2);
    form->addWidget(lblFrom, 1, 0);
    form->addWidget(edtFrom, 1, 1);
    form->addWidget(lblMessage, 2, 0, Qt::AlignTop);
    form->addWidget(memoTrigger, 2, 1);
    form->addWidget(btnSimulate, 3, 1, Qt::AlignRight);
    form->setRowStretch(4, 1);
    row->addWidget(trigger, 1);

    connect(cboxSimulate, &QComboBox::currentIndexChanged, this, [this] { cboxSimulateChange(); });
    connect(btnSimulate, &QPushButton::clicked, this, &SimulatePanel::btnSimulateClick);
    connect(btnShake, &QPushButton::clicked, this, &SimulatePanel::btnShakeClick);

    static constexpr const char* kLedNames[3] = {":/workbench/LED_OFF", ":/workbench/LED_GREEN", ":/workbench/LED_RED"};
    // Any resource that fails to load sets picturesLoaded_ to false and leaves that pixmap null.
    for (size_t i = 0; i < 3; ++i)
        if (!ledPictures_[i].load(kLedNames[i]))
            picturesLoaded_ = false;
    imgLED->setPixmap(ledPictures_[0]);
    // The first addItem already made index 0 current before the connection existed, so the
    // visibility of the From and Message fields is set by calling the handler directly.
    cboxSimulate->setCurrentIndex(0);
    cboxSimulateChange();
}

void SimulatePanel::showLed(int state)
{
    // state picks the picture in kLedNames order: 0 off, 1 green, 2 red.
    imgLED->setPixmap(ledPictures_[static_cast<size_t>(state)]);
}

void SimulatePanel::setRunning(bool running)
{
    running_ = running;
    btnSimulate->setEnabled(running);
    btnShake->setEnabled(running);
}

SliderPositions SimulatePanel::sliderPositions() const
{
    // Order is battery, supply, IO1, IO2, IO3, each counted from the top.
    return {positionFromTop(*tbarBattery), positionFromTop(*tbarSupply), positionFromTop(*tbarIO1),
            positionFromTop(*tbarIO2), positionFromTop(*tbarIO3)};
}

void SimulatePanel::btnShakeClick()
{
    if (!running_)
        return;
    // Off while the signal's handlers run, so a second click cannot start another shake meanwhile.
    btnShake->setEnabled(false);
    emit shakeRequested(positionFromTop(*tbarShake));
    // The run may have ended meanwhile (setRunning).
    btnShake->setEnabled(running_);
}

void SimulatePanel::cboxSimulateChange()
{
    const SimulateChoice* choice = simulateChoiceAt(cboxSimulate->currentIndex());
    // An index with no choice, such as -1 for an empty box, leaves the fields as they were.
    if (!choice)
        return;
    // The message box and its label show only when the choice has a non-empty label text.
    const bool message = !choice->messageLabel.empty();
    lblFrom->setVisible(choice->showsFrom);
    edtFrom->setVisible(choice->showsFrom);
    lblMessage->setVisible(message);
    memoTrigger->setVisible(message);
    if (message)
        lblMessage->setText(fromLatin1(choice->messageLabel));
}

void SimulatePanel::btnSimulateClick()
{
    btnSimulate->setEnabled(false);
    // An index with no choice emits nothing, but the button is still restored below.
    if (const SimulateChoice* choice = simulateChoiceAt(cboxSimulate->currentIndex())) {
        switch (choice->action) {
        case SimulateAction::Fire: {
            QString message = memoTrigger->toPlainText();
            // Line breaks in the box become CR LF, and both texts go out as Latin-1 bytes.
            message.replace('\n', "\r\n");
            emit triggerRequested(choice->trigger, edtFrom->text().toLatin1().toStdString(),
                                  message.toLatin1().toStdString());
            break;
        }
        case SimulateAction::StartTrip:
            emit tripRequested(true);
            break;
        case SimulateAction::StopTrip:
            emit tripRequested(false);
            break;
        }
    }
    // Restored from running_, so a run that ended during the handler leaves the button off.
    btnSimulate->setEnabled(running_);
}

}  // namespace tarvolink::workbench
