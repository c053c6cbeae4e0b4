#pragma once
// CodingPage: the Coding page's seven section selectors (top to bottom
// Startup .. Accelerometer) beside the script editor. A click on a selector
// is passed on; the window decides what the page shows.

#include <QWidget>

#include <array>

#include "engine/program_image.h"

namespace tarvolink::workbench {

class CodeEditor;
class SelectorPanel;

class CodingPage : public QWidget {
    Q_OBJECT
public:
    explicit CodingPage(QWidget* parent = nullptr);

    CodeEditor* editor() const { return sciCode; }
    // Highlights the selector of `section` (0..6); any other number none.
    void highlightSection(int section);

signals:
    void sectionClicked(int section);

private:
    std::array<SelectorPanel*, engine::kSectionCount> selectorPanels{};
    CodeEditor* sciCode = nullptr;
};

}  // namespace tarvolink::workbench
