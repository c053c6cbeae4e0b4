#pragma once
// TfrmSMSExtra ("Add to SMS"): chooses which of the unit's values an SMS
// carries, with or without a short description each, and shows an example
// message every 250 ms while open. Its result is the content mask and the
// example text.

#include <QDialog>

#include <array>
#include <cstdint>

#include "console/core/sms_composer.h"

class QCheckBox;
class QLineEdit;
class QTimer;

namespace tarvolink::console {

class TfrmSMSExtra : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTimerIntervalMs = 250;

    explicit TfrmSMSExtra(QWidget* parent = nullptr);

    uint32_t contentMask() const { return mask_; }
    QString exampleText() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private slots:
    void Timer1Timer();

private:
    uint32_t mask_ = 0;

    QLineEdit* edtExample = nullptr;
    std::array<QCheckBox*, kSmsItemCount> items{};  // CheckBox1 .. CheckBox17
    QCheckBox* chkDescription = nullptr;
    QTimer* Timer1 = nullptr;
};

}  // namespace tarvolink::console
