// The Coding page alone: which section each selector stands for, and its
// highlight.

#include <QFrame>
#include <QSignalSpy>
#include <QTest>

#include "engine/program_image.h"
#include "tests/workbench/window_controls.h"
#include "workbench/code_editor.h"
#include "workbench/coding_page.h"

using namespace tarvolink;
using namespace tarvolink::workbench;
using tarvolink::workbench::testing::control;

class CodingPageTest : public QObject {
    Q_OBJECT

private slots:
    // Each selector frame, when clicked, must emit sectionClicked exactly once with its own
    // section number; highlightSection then paints only that frame in the highlight colour, while
    // every other frame keeps the page's window colour.
    void selectorsStandForTheirSections()
    {
        CodingPage page;
        // The editor accessor must hand back the very child named "sciCode", not a separate
        // widget.
        QCOMPARE(page.editor(), control<CodeEditor>(page, "sciCode"));
        const std::pair<const char*, int> selectors[] = {
            {"pnlStartup", engine::STARTUP},        {"pnlTimer", engine::TIMER},
            {"pnlIncomingCall", engine::CALL},      {"pnlIncomingSMS", engine::SMS},
            {"pnlIncomingUSSD", engine::USSD},      {"pnlIncomingGPRS", engine::GPRS},
            {"pnlAccelerometer", engine::MOVEMENT},
        };
        // Plain is read from the page's own palette, so the check holds whatever style the
        // platform applies.
        const QColor plain = page.palette().color(QPalette::Window);
        const QColor highlight(192, 220, 192);
        for (const auto& [name, section] : selectors) {
            // A fresh spy for each selector, so a count of 1 means this click alone emitted.
            QSignalSpy clicked(&page, &CodingPage::sectionClicked);
            QTest::mouseClick(control<QFrame>(page, name), Qt::LeftButton);
            QCOMPARE(clicked.count(), 1);
            QCOMPARE(clicked.at(0).at(0).toInt(), section);

            page.highlightSection(section);
            for (const auto& [other, otherSection] : selectors)
                QCOMPARE(control<QFrame>(page, other)->palette().color(QPalette::Window),
                         otherSection == section ? highlight : plain);
        }
        // -1 names no section, so every frame must fall back to plain.
        page.highlightSection(-1);
        for (const auto& [name, section] : selectors)
            QCOMPARE(control<QFrame>(page, name)->palette().color(QPalette::Window), plain);
    }
};

QTEST_MAIN(CodingPageTest)
#include "coding_page_test.moc"
