#include "devicelink/qt/frm_comms.h"

#include <QCheckBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "devicelink/core/connection_record.h"

namespace tarvolink::link {

TfrmComms::TfrmComms(TfrmUSB& usb, bool withQuick, QWidget* parent) : QWidget(parent, Qt::Window), usb_(usb)
{
    setObjectName("frmComms");
    setWindowTitle("frmComms");
    setWindowModality(Qt::NonModal);
    // A window of its own, but never the one that keeps the program running.
    setAttribute(Qt::WA_QuitOnClose, false);

    edtTX = new QLineEdit("~DEBUG=1", this);
    edtTX->setObjectName("edtTX");
    btnTransmit = new QPushButton("Send", this);
    btnTransmit->setObjectName("btnTransmit");

    auto* topBar = new QHBoxLayout;
    topBar->addWidget(edtTX, 1);
    topBar->addWidget(btnTransmit);
    if (withQuick) {
        chkQuick = new QCheckBox("Quick", this);
        chkQuick->setObjectName("chkQuick");
        chkQuick->setChecked(true);
        topBar->addWidget(chkQuick);
        // clicked, not toggled: only the user's click changes the console's interval.
        connect(chkQuick, &QCheckBox::clicked, this, [this] { chkQuickClick(); });
    }

    // A plain-text view with a bounded number of lines: appending stays cheap
    // and memory flat however long the program runs.
    redtDebug = new QPlainTextEdit(this);
    redtDebug->setObjectName("redtDebug");
    redtDebug->setReadOnly(true);
    redtDebug->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    redtDebug->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font("Courier New", 10);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    redtDebug->setFont(font);
    redtDebug->setMaximumBlockCount(kHistoryLines);

    // Whether the view follows is decided by where it is, not by how it got
    // there (wheel, keys, scroll bar). The range also grows without a new
    // line, e.g. when a long line brings up the horizontal scroll bar, and a
    // view at the end stays at the end then too.
    QScrollBar* bar = redtDebug->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { followEnd_ = value >= bar->maximum(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (followEnd_)
            bar->setValue(maximum);
    });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(topBar);
    layout->addWidget(redtDebug, 1);

    connect(btnTransmit, &QPushButton::clicked, this, [this] { btnTransmitClick(); });
    connect(edtTX, &QLineEdit::returnPressed, this, [this] { btnTransmitClick(); });

    resize(679, 626);
}

void TfrmComms::appendLine(std::string_view line)
{
    // Received lines hold no byte above 127; echoed commands are sent as Latin-1.
    appendLine(QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
}

void TfrmComms::appendLine(const QString& line)
{
    // Decided before the line goes in: dropping the oldest line moves the
    // scroll bar of a view that is not at the end.
    const bool follow = followEnd_;
    redtDebug->appendPlainText(line);
    if (follow)
        scrollToEnd();
}

void TfrmComms::clear()
{
    redtDebug->clear();
    scrollToEnd();
}

void TfrmComms::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The view has just been laid out for its size: open at the newest line.
    scrollToEnd();
}

void TfrmComms::scrollToEnd()
{
    QScrollBar* bar = redtDebug->verticalScrollBar();
    followEnd_ = true;
    bar->setValue(bar->maximum());
}

QString TfrmComms::text() const
{
    return redtDebug->toPlainText();
}

void TfrmComms::btnTransmitClick()
{
    // Sent unchanged, one byte per character; nothing is awaited, the answer
    // shows like any received line. The echo, if any, is the link's setting.
    const QByteArray bytes = edtTX->text().toLatin1();
    usb_.sendLine(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

void TfrmComms::chkQuickClick()
{
    if (onQuickClicked && chkQuick != nullptr)
        onQuickClicked(chkQuick->isChecked());
}

}  // namespace tarvolink::link
