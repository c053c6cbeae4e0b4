#pragma once
// The script editor: QScintilla with the built-in Visual Basic lexer set up
// as the unit's language. Text goes in and out as bytes (8-bit code page), so
// a script's bytes come back exactly as they were read.

#include <Qsci/qsciscintilla.h>

#include <string>
#include <string_view>
#include <vector>

namespace tarvolink::workbench {

class CodeEditor : public QsciScintilla {
    Q_OBJECT
public:
    explicit CodeEditor(QWidget* parent = nullptr);

    // The whole text, byte for byte.
    std::string bytes() const;
    // Replaces the whole text (not counted as an edit, not limited), clears
    // the undo history and colours the text at once.
    void setBytes(std::string_view text);
    int byteLength() const;

    // Insertions that would make the text longer than this are refused
    // whole; 0 means no limit.
    void setByteLimit(size_t limit) { byteLimit_ = limit; }

    // The error marker: margin symbol and highlighted line (0-based line),
    // until clearErrorMarker() or the next edit.
    void markErrorLine(int line);
    void clearErrorMarker();
    int markedErrorLine() const { return markedLine_; }

    // Breakpoints: a mark in the symbol margin (a click there toggles it)
    // that moves with its line through edits. Lines are 0-based.
    void toggleBreakpoint(int line);
    std::vector<int> breakpointLines() const;
    // Replaces the marks; they show active until showActiveBreakpoints().
    void setBreakpointLines(const std::vector<int>& lines);
    // Marks on a line of `codeLines` (sorted) show active (red), the others
    // inactive (hollow grey).
    void showActiveBreakpoints(const std::vector<int>& codeLines);
    std::vector<int> inactiveBreakpointLines() const;

    // The line a paused run stands on: an arrow and a highlighted line,
    // scrolled into view with the caret on it; -1 none.
    void markCurrentLine(int line);
    void clearCurrentLine();
    int currentLine() const;
    int caretLine() const;

    // Width of the line number margin: the widest number the text has (at
    // least three digits) and a small gap.
    int lineNumberMarginWidth() const;

    // The style the lexer gave the byte at `position` (for tests).
    int styleAt(int position) const;

    static constexpr int kErrorMarker = 1;
    static constexpr int kBreakpointMarker = 3;
    static constexpr int kInactiveBreakpointMarker = 4;
    static constexpr int kCurrentLineMarker = 5;

signals:
    // The user changed the text (typing, paste, delete, undo).
    void edited();
    // An insertion was refused because of the byte limit.
    void insertionRefused(int wantedLength);
    // The user set or removed a breakpoint (margin click, toggleBreakpoint).
    void breakpointsChanged();

private:
    void updateLineNumberMargin();
    void onModified(int position, int type, const char* text, int length, int linesAdded, int line, int foldNow,
                    int foldPrev, int token, int annotationLines);

    size_t byteLimit_ = 0;
    bool loading_ = false;
    std::vector<int> linesWithMarker(int mask) const;
    // Adds the two markers to `line`, scrolled into view with the caret on
    // it; false for a line the text does not have.
    bool showMarkedLine(int line, int symbolMarker, int backgroundMarker);

    int markedLine_ = -1;
    int marginDigits_ = 0;
};

// Keyword lists as the lexer wants them: each word in lower case (the Visual
// Basic lexer folds words before looking them up) and upper case.
QByteArray editorKeywords();
QByteArray editorControlKeywords();

}  // namespace tarvolink::workbench
