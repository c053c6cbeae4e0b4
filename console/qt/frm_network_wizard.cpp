/*
 * Builds the Network Wizard dialog: a list of operator names read from the settings file, a note
 * label, and OK/Cancel. On OK, the chosen name is looked up in the same file, and the resulting
 * preset is handed to applyPreset before the dialog is accepted.
 */
#include "console/qt/frm_network_wizard.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "console/qt/console_text.h"

namespace tarvolink::console {

TfrmNetworkWizard::TfrmNetworkWizard(QString settingsFile, QWidget* parent)
    : QDialog(parent), settingsFile_(std::move(settingsFile))
{
    setObjectName("frmNetworkWizard");
    setWindowTitle("Network Wizard");
    setMinimumWidth(360);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    lblSelect = new QLabel("Select Network", this);
    cboxNetwork = new QComboBox(this);
    cboxNetwork->setObjectName("cboxNetwork");
    cboxNetwork->setEditable(false);
    cboxNetwork->setMinimumContentsLength(24);
    lblNote = new QLabel(this);
    lblNote->setObjectName("lblNote");
    lblNote->setTextFormat(Qt::PlainText);
    lblNote->setWordWrap(true);
    BitBtn1 = new QPushButton("OK", this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton("Cancel", this);
    BitBtn2->setObjectName("BitBtn2");
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmNetworkWizard::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    std::vector<OperatorEntry> entries;
    std::string note;
    (void)readOperators(std::filesystem::path(settingsFile_.toStdString()), entries, note);
    for (const OperatorEntry& entry : entries)
        cboxNetwork->addItem(gridText(entry.name));
    // With no operators, nothing is selected, so OK looks up an empty name.
    cboxNetwork->setCurrentIndex(entries.empty() ? -1 : 0);
    lblNote->setText(gridText(note));
    lblNote->setVisible(!note.empty());

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblSelect);
    layout->addWidget(cboxNetwork);
    layout->addWidget(lblNote);
    layout->addStretch(1);
    layout->addLayout(buttons);
}

void TfrmNetworkWizard::BitBtn1Click()
{
    const OperatorPreset preset =
        readPreset(std::filesystem::path(settingsFile_.toStdString()), userText(cboxNetwork->currentText()));
    // applyPreset may be unset; OK then just closes the dialog.
    if (applyPreset)
        applyPreset(preset);
    accept();
}

}  // namespace tarvolink::console
