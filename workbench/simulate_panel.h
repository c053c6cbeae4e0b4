#pragma once
// SimulatePanel: the Debugging page's inputs while no unit is connected
// (the sliders, Shake, the LED picture and the Simulate Trigger box). It
// holds its controls and tells the window what was asked for; the window
// runs the simulation.

#include <QFrame>
#include <QPixmap>

#include <array>
#include <string>

#include "workbench/core/simulated_inputs.h"
#include "workbench/core/simulation.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;

namespace tarvolink::workbench {

class SimulatePanel : public QFrame {
    Q_OBJECT
public:
    explicit SimulatePanel(QWidget* parent = nullptr);

    // Whether the three LED pictures loaded.
    bool picturesLoaded() const { return picturesLoaded_; }
    // LED picture: 0 off, 1 green, 2 red.
    void showLed(int state);
    // Shake and Simulate take clicks only while a run is on.
    void setRunning(bool running);
    SliderPositions sliderPositions() const;

signals:
    // Shake me! at the movement slider's position (from the top).
    void shakeRequested(int position);
    // Simulate with a trigger choice: from and message as typed (Latin-1,
    // the message's line breaks CR LF).
    void triggerRequested(tarvolink::workbench::Trigger trigger, const std::string& from, const std::string& message);
    // Simulate with Start Trip (true) or Stop Trip (false).
    void tripRequested(bool start);

private:
    void btnShakeClick();
    void cboxSimulateChange();
    void btnSimulateClick();

    QSlider* tbarBattery = nullptr;
    QSlider* tbarSupply = nullptr;
    QSlider* tbarIO1 = nullptr;
    QSlider* tbarIO2 = nullptr;
    QSlider* tbarIO3 = nullptr;
    QSlider* tbarShake = nullptr;
    QPushButton* btnShake = nullptr;
    QLabel* imgLED = nullptr;
    QComboBox* cboxSimulate = nullptr;
    QLabel* lblFrom = nullptr;
    QLineEdit* edtFrom = nullptr;
    QLabel* lblMessage = nullptr;
    QPlainTextEdit* memoTrigger = nullptr;
    QPushButton* btnSimulate = nullptr;

    std::array<QPixmap, 3> ledPictures_;
    bool picturesLoaded_ = true;
    bool running_ = false;
};

}  // namespace tarvolink::workbench
