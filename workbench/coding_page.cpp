/*
 * Builds the Coding page: a fixed-width column of selector panels, one per kSelectors entry and
 * stacked in table order, beside a CodeEditor that takes the remaining width. Each SelectorPanel
 * keeps a reference to its table entry and reports a mouse press through its onClick callback. The
 * page turns that press into sectionClicked with the entry's section number. highlightSection
 * first repaints every panel in the window colour and then paints only the chosen one with
 * kHighlight, so at most one panel shows highlighted.
 */
#include "workbench/coding_page.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

#include "workbench/code_editor.h"
#include "workbench/panel_colour.h"

namespace tarvolink::workbench {

namespace {

// Light green background for the highlighted section's panel.
const QColor kHighlight(192, 220, 192);

// One row of the selector table. section also serves as the panel's slot in selectorPanels, so the
// entries must cover each section exactly once for every slot to be filled.
struct SelectorInfo {
    int section;
    const char* panel;  // object name
    // Three lines of text from top to bottom; the constructor makes the first one bold.
    const char* captions[3];
    const char* picture;
};

// Top to bottom as the panels stand in their column.
constexpr SelectorInfo kSelectors[engine::kSectionCount]{
    {engine::STARTUP, "pnlStartup", {"Startup", "Code to execute  on", "startup"}, "section_startup"},
    {engine::TIMER, "pnlTimer", {"Timer", "Code to execute at", "fixed intervals"}, "section_timer"},
    {engine::CALL, "pnlIncomingCall", {"Incoming Call", "Code to execute  on", "an incoming call"}, "section_call"},
    {engine::SMS, "pnlIncomingSMS", {"Incoming SMS", "Code to execute  on", "an incoming SMS"}, "section_sms"},
    {engine::USSD, "pnlIncomingUSSD", {"Incoming USSD", "Code to execute  on", "USSD reply string "}, "section_ussd"},
    {engine::GPRS, "pnlIncomingGPRS", {"Incoming Data", "Code to execute  on", "incoming GPRS data"}, "section_gprs"},
    {engine::MOVEMENT,
     "pnlAccelerometer",
     {"Accelerometer", "Code to execute  when", "movement detected"},
     "section_accelerometer"},
};

}  // namespace

// A selector panel: picture and three labels; a click anywhere selects it.
class SelectorPanel : public QFrame {
public:
    // info_ holds a reference, which stays valid because the page only passes entries of the
    // static kSelectors table.
    SelectorPanel(const SelectorInfo& info, QWidget* parent) : QFrame(parent), info_(info)
    {
        setObjectName(info.panel);
        setFrameShape(QFrame::StyledPanel);
        setFrameShadow(QFrame::Raised);
        setAutoFillBackground(true);
        setCursor(Qt::PointingHandCursor);
        auto* grid = new QGridLayout(this);
        grid->setContentsMargins(6, 4, 6, 4);
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(0);
        picture = new QLabel(this);
        // Loaded from the Qt resource path ":/workbench/" plus the entry's picture name, for
        // example ":/workbench/section_timer".
        picture->setPixmap(QPixmap(QStringLiteral(":/workbench/") + info.picture));
        picture->setToolTip("Digital Input changed");
        // The picture spans all three label rows in column 0. Column 1 gets the stretch, so the
        // labels take any extra width.
        grid->addWidget(picture, 0, 0, 3, 1, Qt::AlignVCenter);
        for (int i = 0; i < 3; ++i) {
            labels[static_cast<size_t>(i)] = new QLabel(info.captions[i], this);
            grid->addWidget(labels[static_cast<size_t>(i)], i, 1);
        }
        QFont bold = labels[0]->font();
        bold.setBold(true);
        labels[0]->setFont(bold);
        grid->setColumnStretch(1, 1);
    }

    std::function<void(int section)> onClick;
    QLabel* picture = nullptr;
    std::array<QLabel*, 3> labels{};
    const SelectorInfo& info() const { return info_; }

protected:
    // The base handler runs first, then the callback. With no onClick set, a click does nothing
    // else.
    void mousePressEvent(QMouseEvent* event) override
    {
        QFrame::mousePressEvent(event);
        if (onClick)
            onClick(info_.section);
    }

private:
    const SelectorInfo& info_;
};

CodingPage::CodingPage(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    auto* selectors = new QWidget(this);
    auto* column = new QVBoxLayout(selectors);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    for (const SelectorInfo& info : kSelectors) {
        auto* panel = new SelectorPanel(info, selectors);
        // The lambda captures the page, which outlives the panels because they are its children.
        panel->onClick = [this](int section) { emit sectionClicked(section); };
        selectorPanels[static_cast<size_t>(info.section)] = panel;
        column->addWidget(panel);
    }
    column->addStretch(1);
    // The column is fixed at the widest panel's size hint plus 8; a widest hint of 180 gives 188.
    // Only the editor, with stretch 1, grows when the page is resized.
    int widest = 0;
    for (SelectorPanel* panel : selectorPanels)
        widest = std::max(widest, panel->sizeHint().width());
    selectors->setFixedWidth(widest + 8);
    sciCode = new CodeEditor(this);
    sciCode->setObjectName("sciCode");
    row->addWidget(selectors);
    row->addWidget(sciCode, 1);
}

void CodingPage::highlightSection(int section)
{
    // Every panel is reset first, so the previous highlight goes. A section outside
    // 0..kSectionCount-1, such as -1, leaves no panel highlighted.
    for (SelectorPanel* panel : selectorPanels)
        setPanelColour(panel, palette().color(QPalette::Window));
    if (section >= 0 && section < engine::kSectionCount)
        setPanelColour(selectorPanels[static_cast<size_t>(section)], kHighlight);
}

}  // namespace tarvolink::workbench
