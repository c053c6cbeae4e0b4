#pragma once
// TfrmNetworkWizard: picks a mobile operator from Settings.ini and fills the
// console's SIM card boxes with its access point and airtime code. Sends
// nothing to the unit; the user saves afterwards.

#include <QDialog>
#include <QString>

#include <functional>

#include "console/core/operator_table.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace tarvolink::console {

class TfrmNetworkWizard : public QDialog {
    Q_OBJECT
public:
    // Reads the operator names of `settingsFile` once, now; their values are
    // read again on OK.
    explicit TfrmNetworkWizard(QString settingsFile, QWidget* parent = nullptr);

    // Called by OK with the chosen operator's preset.
    std::function<void(const OperatorPreset&)> applyPreset;

    const QString& settingsFile() const { return settingsFile_; }

private slots:
    void BitBtn1Click();

private:
    QString settingsFile_;

    QLabel* lblSelect = nullptr;
    QComboBox* cboxNetwork = nullptr;
    QLabel* lblNote = nullptr;  // why the list is empty, when it is
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
};

}  // namespace tarvolink::console
