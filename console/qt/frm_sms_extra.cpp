/*
 * Builds the Add to SMS dialog: one check box per kSmsItems entry, placed in a column for the
 * entry's group, plus a description box under the columns. Columns appear in the order their group
 * is first met. While the dialog is shown, a timer rebuilds the example text and content mask from
 * the ticked boxes, and the caller reads both after it closes.
 */
#include "console/qt/frm_sms_extra.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "console/qt/console_text.h"

namespace tarvolink::console {

TfrmSMSExtra::TfrmSMSExtra(QWidget* parent) : QDialog(parent)
{
    setObjectName("frmSMSExtra");
    setWindowTitle("Add to SMS");
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto* exampleGroup = new QGroupBox("Message Example", this);
    edtExample = new QLineEdit(exampleGroup);
    edtExample->setObjectName("edtExample");
    auto* exampleLayout = new QVBoxLayout(exampleGroup);
    exampleLayout->addWidget(edtExample);

    auto* addGroup = new QGroupBox("Add the following to the SMS message", this);
    auto* columns = new QHBoxLayout;
    QMap<QString, QVBoxLayout*> groups;
    // Items of one group need not be next to each other in kSmsItems; each box joins its group's
    // column. Object names count from CheckBox1.
    for (int k = 0; k < kSmsItemCount; ++k) {
        const SmsItem& item = kSmsItems[static_cast<size_t>(k)];
        const QString groupName = gridText(item.group);
        if (!groups.contains(groupName)) {
            auto* group = new QGroupBox(groupName, addGroup);
            auto* groupLayout = new QVBoxLayout(group);
            groupLayout->setSpacing(2);
            groups.insert(groupName, groupLayout);
            columns->addWidget(group, 0, Qt::AlignTop);
        }
        auto* box = new QCheckBox(gridText(item.caption), addGroup);
        box->setObjectName(QString("CheckBox%1").arg(k + 1));
        groups.value(groupName)->addWidget(box);
        // The index here must match the order of `ticked` in Timer1Timer.
        items[static_cast<size_t>(k)] = box;
    }
    for (QVBoxLayout* groupLayout : groups)
        groupLayout->addStretch(1);
    chkDescription = new QCheckBox(gridText(kSmsDescriptionCaption), addGroup);
    chkDescription->setObjectName("chkDescription");
    auto* addLayout = new QVBoxLayout(addGroup);
    addLayout->addLayout(columns);
    addLayout->addWidget(chkDescription);

    auto* ok = new QPushButton("Ok", this);
    ok->setObjectName("btnOk");
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("btnCancel");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(exampleGroup);
    layout->addWidget(addGroup, 1);
    layout->addLayout(buttons);

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(kTimerIntervalMs);
    connect(Timer1, &QTimer::timeout, this, &TfrmSMSExtra::Timer1Timer);
}

void TfrmSMSExtra::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The timer runs only while the dialog is visible; hideEvent stops it.
    Timer1->start();
}

void TfrmSMSExtra::hideEvent(QHideEvent* event)
{
    Timer1->stop();
    QDialog::hideEvent(event);
}

// The mask and the example follow the boxes only at each tick, every kTimerIntervalMs.
void TfrmSMSExtra::Timer1Timer()
{
    std::array<bool, kSmsItemCount> ticked{};
    for (size_t k = 0; k < ticked.size(); ++k)
        ticked[k] = items[k]->isChecked();
    const SmsExample example = composeSmsExample(ticked, chkDescription->isChecked());
    edtExample->setText(gridText(example.text));
    mask_ = example.mask;
}

QString TfrmSMSExtra::exampleText() const
{
    // Returns the line edit's text. Since the edit is not read-only, this may differ from the
    // composed example between ticks.
    return edtExample->text();
}

}  // namespace tarvolink::console
