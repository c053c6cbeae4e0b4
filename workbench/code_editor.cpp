/*
 * Sets up a QScintilla editor for the unit's script language: VB lexer keywords in both cases,
 * colours, margins and markers. Text goes in and out as raw bytes under code page 0. Markers show
 * the error line, active and inactive breakpoints and the paused line, with a background marker
 * paired to the error and paused symbols. SCN_MODIFIED goes to onModified, which widens the
 * line-number margin, refuses insertions past byteLimit_, and clears the error marker and emits
 * edited on real edits. Clicks in the symbol margin toggle breakpoints.
 */
#include "workbench/code_editor.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>

#include <algorithm>

namespace tarvolink::workbench {

namespace {

constexpr const char* kKeywords[]{
    "IF",
    "THEN",
    "ELSE",
    "BEGIN",
    "END",
    "AND",
    "OR",
    "IO1",
    "IO2",
    "IO3",
    "SENDSMS",
    "RETURN",
    "MAKECALL",
    "REPLYUSSD",
    "ACCELCALIBRATE",
    "CONNECTWEB",
    "RANDOM",
    "RANDOMIZE",
    "DISTANCEFROM",
    "SUBSTRING",
    "STRINGPOS",
    "STRINGLENGTH",
    "FLASHWRITEVALUE",
    "FLASHREADVALUE",
    "FLASHWRITESTRING",
    "FLASHREADSTRING",
    "RTC_SECOND",
    "RTC_MINUTE",
    "RTC_HOUR",
    "RTC_DAY",
    "RTC_MONTH",
    "RTC_YEAR",
    "RTC_DAY_OF_WEEK",
    "GPS_SPEED",
    "GPS_DIR",
    "GPS_HDOP",
    "GPS_SAT",
    "GPS_FIX",
    "GPS_LAT",
    "GPS_LNG",
    "GSM_STATUS",
    "GSM_SIGNAL",
    "TRIP_STATUS",
    "TRIP_DISTANCE",
    "ACC_X",
    "ACC_Y",
    "ACC_Z",
    "ACC_DETECT",
    "VOLT_BATT",
    "VOLT_SUPPLY",
    "VOLT_USB",
    "LED",
    "OVERRIDE_LED",
    "OVERRIDE_GSM",
    "OVERRIDE_GPS",
    "OVERRIDE_GPRS",
    "OVERRIDE_TRIP",
    "OVERRIDE_LOW_POWER",
    "PULSE_THRESHOLD1",
    "PULSE_THRESHOLD2",
    "ACC_THRESHOLD",
    "TIMER_INTERVAL",
    "SECONDS_SINCE_STARTUP",
    "PULSES_IO1",
    "PULSES_IO2",
    "PULSES_IO3",
};
constexpr const char* kMoreKeywords[]{
    "GSM_ROAMING", "PROGRAM_ERRORS", "INCOMING_NUMBER", "SMS_NUMBER", "SMS_MESSAGE", "INCOMING_USSD", "INCOMING_GPRS",
};
constexpr const char* kControlKeywords[]{
    "SWITCH_LED1_OFF",
    "SWITCH_LED1_ON",
    "SWITCH_LED2_OFF",
    "SWITCH_LED2_ON",
};

// Each word appears lowercase, then as written. {"IF","THEN"} gives "if IF then THEN", and trimmed
// drops the last space.
QByteArray bothCases(const auto&... lists)
{
    QByteArray out;
    const auto add = [&out](const auto& list) {
        for (const char* word : list) {
            const QByteArray w(word);
            out += w.toLower() + ' ' + w + ' ';
        }
    };
    (add(lists), ...);
    return out.trimmed();
}

// Scintilla takes colours as 0xBBGGRR.
constexpr long bgr(int r, int g, int b)
{
    // Example: bgr(255, 200, 200) is 0xC8C8FF.
    return static_cast<long>(r) | (static_cast<long>(g) << 8) | (static_cast<long>(b) << 16);
}

constexpr int kStyleNumber = 2;
constexpr int kStyleKeyword = 3;
constexpr int kStyleString = 4;
constexpr int kErrorLineIndicatorMarker = 2;
constexpr int kCurrentLineBackgroundMarker = 6;
constexpr int kSymbolMargin = 1;
// Either breakpoint marker counts as a breakpoint wherever this mask is tested.
constexpr int kBreakpointMask = (1 << CodeEditor::kBreakpointMarker) | (1 << CodeEditor::kInactiveBreakpointMarker);

}  // namespace

QByteArray editorKeywords()
{
    return bothCases(kKeywords, kMoreKeywords);
}

QByteArray editorControlKeywords()
{
    return bothCases(kControlKeywords);
}

CodeEditor::CodeEditor(QWidget* parent) : QsciScintilla(parent)
{
    // With UTF-8 off and code page 0, Scintilla treats each byte as one character, which matches
    // bytes() and setBytes.
    setUtf8(false);
    SendScintilla(SCI_SETCODEPAGE, 0);

    // Language: the Visual Basic lexer with the unit's keywords.
    SendScintilla(SCI_SETLEXER, SCLEX_VB);
    const QByteArray keywords = editorKeywords();
    const QByteArray control = editorControlKeywords();
    // Keyword set 0 takes the general words and set 1 the control words.
    SendScintilla(SCI_SETKEYWORDS, 0ul, keywords.constData());
    SendScintilla(SCI_SETKEYWORDS, 1ul, control.constData());

    // Styles: Arial 8 black on white, numbers green, keywords bold navy, strings maroon.
    SendScintilla(SCI_STYLESETFONT, STYLE_DEFAULT, "Arial");
    SendScintilla(SCI_STYLESETSIZE, STYLE_DEFAULT, 8);
    SendScintilla(SCI_STYLESETFORE, STYLE_DEFAULT, bgr(0, 0, 0));
    SendScintilla(SCI_STYLESETBACK, STYLE_DEFAULT, bgr(255, 255, 255));
    // STYLECLEARALL copies the default style to every style. It must come after the default is set
    // and before the per-style colours, or it would wipe them.
    SendScintilla(SCI_STYLECLEARALL);
    SendScintilla(SCI_STYLESETFORE, kStyleNumber, bgr(0, 128, 0));
    SendScintilla(SCI_STYLESETFONT, kStyleNumber, "Arial");
    SendScintilla(SCI_STYLESETFORE, kStyleKeyword, bgr(0, 0, 128));
    SendScintilla(SCI_STYLESETBOLD, kStyleKeyword, 1);
    SendScintilla(SCI_STYLESETFORE, kStyleString, bgr(128, 0, 0));

    // Margins: line numbers as wide as the numbers need, symbols 16 px (the error marker).
    SendScintilla(SCI_SETMARGINTYPEN, 0, SC_MARGIN_NUMBER);
    updateLineNumberMargin();
    SendScintilla(SCI_SETMARGINTYPEN, 1, SC_MARGIN_SYMBOL);
    SendScintilla(SCI_SETMARGINWIDTHN, 1, 16);
    // Only these markers draw in the symbol margin. The background markers stay out of the mask
    // because they colour the line itself.
    SendScintilla(SCI_SETMARGINMASKN, 1, (1 << kErrorMarker) | kBreakpointMask | (1 << kCurrentLineMarker));
    SendScintilla(SCI_SETMARGINSENSITIVEN, kSymbolMargin, 1);
    // The error line: a red arrow over a pink line. Breakpoints: a red disc,
    // a hollow grey one where no statement starts. The paused line: a yellow
    // arrow over a pale yellow line.
    struct MarkerLook {
        int marker;
        int symbol;
        long fore;
        long back;
    };
    const MarkerLook looks[]{
        {kErrorMarker, SC_MARK_ARROW, bgr(128, 0, 0), bgr(220, 0, 0)},
        {kErrorLineIndicatorMarker, SC_MARK_BACKGROUND, bgr(0, 0, 0), bgr(255, 200, 200)},
        {kBreakpointMarker, SC_MARK_CIRCLE, bgr(128, 0, 0), bgr(220, 30, 30)},
        {kInactiveBreakpointMarker, SC_MARK_CIRCLE, bgr(128, 128, 128), bgr(255, 255, 255)},
        {kCurrentLineMarker, SC_MARK_SHORTARROW, bgr(90, 90, 0), bgr(255, 230, 0)},
        {kCurrentLineBackgroundMarker, SC_MARK_BACKGROUND, bgr(0, 0, 0), bgr(255, 245, 150)},
    };
    for (const MarkerLook& look : looks) {
        SendScintilla(SCI_MARKERDEFINE, look.marker, look.symbol);
        SendScintilla(SCI_MARKERSETFORE, look.marker, look.fore);
        SendScintilla(SCI_MARKERSETBACK, look.marker, look.back);
    }

    // Caret: 3 px, yellow, 500 ms; the caret line grey at alpha 60.
    SendScintilla(SCI_SETCARETWIDTH, 3);
    SendScintilla(SCI_SETCARETFORE, bgr(255, 255, 0));
    SendScintilla(SCI_SETCARETPERIOD, 500);
    SendScintilla(SCI_SETCARETLINEVISIBLE, 1);
    SendScintilla(SCI_SETCARETLINEBACK, bgr(144, 144, 144));
    SendScintilla(SCI_SETCARETLINEBACKALPHA, 60);

    // Line ends CR LF, pasted text too; no wrap; edge at 200; tabs.
    SendScintilla(SCI_SETEOLMODE, SC_EOL_CRLF);
    SendScintilla(SCI_SETPASTECONVERTENDINGS, 1);
    SendScintilla(SCI_SETWRAPMODE, SC_WRAP_NONE);
    SendScintilla(SCI_SETEDGEMODE, EDGE_LINE);
    SendScintilla(SCI_SETEDGECOLUMN, 200);
    SendScintilla(SCI_SETEDGECOLOUR, bgr(192, 192, 192));
    SendScintilla(SCI_SETWORDCHARS, 0ul, "_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    SendScintilla(SCI_SETUSETABS, 1);

    // Ctrl+A belongs to the window's "Save As"; select-all stays in the context menu.
    if (QsciCommand* selectAll = standardCommands()->find(QsciCommand::SelectAll))
        selectAll->setKey(0);

    connect(this, &QsciScintillaBase::SCN_MODIFIED, this, &CodeEditor::onModified);
    connect(this, &QsciScintilla::marginClicked, this, [this](int margin, int line, Qt::KeyboardModifiers) {
        if (margin == kSymbolMargin)
            toggleBreakpoint(line);
    });
}

std::string CodeEditor::bytes() const
{
    const int length = byteLength();
    // One extra byte for the NUL that SCI_GETTEXT writes. For a length of 5, the buffer holds 6
    // and the resize drops the NUL.
    std::string out(static_cast<size_t>(length) + 1, '\0');
    SendScintilla(SCI_GETTEXT, static_cast<unsigned long>(length + 1), out.data());
    out.resize(static_cast<size_t>(length));
    return out;
}

int CodeEditor::byteLength() const
{
    return static_cast<int>(SendScintilla(SCI_GETLENGTH));
}

void CodeEditor::setBytes(std::string_view text)
{
    // loading_ makes onModified ignore the clear and the append, so a load neither emits edited
    // nor hits byteLimit_.
    loading_ = true;
    clearErrorMarker();
    clearCurrentLine();
    // -1 deletes every marker, breakpoints included; callers restore them with setBreakpointLines.
    SendScintilla(SCI_MARKERDELETEALL, -1);
    SendScintilla(SCI_CLEARALL);
    SendScintilla(SCI_APPENDTEXT, static_cast<unsigned long>(text.size()), text.data());
    // The loaded text becomes the undo base, so undo cannot bring back the previous script.
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_GOTOPOS, 0);
    // Styles the whole document at once, so styleAt is valid right after loading.
    SendScintilla(SCI_COLOURISE, 0, -1);
    updateLineNumberMargin();
    loading_ = false;
}

int CodeEditor::lineNumberMarginWidth() const
{
    return static_cast<int>(SendScintilla(SCI_GETMARGINWIDTHN, 0));
}

void CodeEditor::updateLineNumberMargin()
{
    // 3 digits up to 999 lines. For 12345 lines: 12345 gives 4, then 1234 gives 5, then 123 stops,
    // so 5.
    int digits = 3;
    for (long n = SendScintilla(SCI_GETLINECOUNT); n >= 1000; n /= 10)
        ++digits;
    // Skips the measuring when the digit count is unchanged.
    if (digits == marginDigits_)
        return;
    marginDigits_ = digits;
    const QByteArray widest(digits, '9');
    // The width of, for example, "9999" in the line-number style, plus 8 px of padding.
    const long width = SendScintilla(SCI_TEXTWIDTH, STYLE_LINENUMBER, widest.constData());
    SendScintilla(SCI_SETMARGINWIDTHN, 0, width + 8);
}

int CodeEditor::styleAt(int position) const
{
    return static_cast<int>(SendScintilla(SCI_GETSTYLEAT, static_cast<unsigned long>(position)));
}

bool CodeEditor::showMarkedLine(int line, int symbolMarker, int backgroundMarker)
{
    // A line out of range adds nothing and returns false.
    if (line < 0 || line >= lines())
        return false;
    SendScintilla(SCI_MARKERADD, line, symbolMarker);
    SendScintilla(SCI_MARKERADD, line, backgroundMarker);
    // ENSUREVISIBLE unfolds the line, and GOTOLINE moves the caret there and scrolls to it.
    SendScintilla(SCI_ENSUREVISIBLE, line);
    SendScintilla(SCI_GOTOLINE, line);
    return true;
}

void CodeEditor::markErrorLine(int line)
{
    clearErrorMarker();
    // markedLine_ is set only when marking succeeded, so an invalid line leaves no error marker.
    if (showMarkedLine(line, kErrorMarker, kErrorLineIndicatorMarker))
        markedLine_ = line;
}

void CodeEditor::clearErrorMarker()
{
    // A negative markedLine_ means no error marker is present, so the common case skips both
    // deletions.
    if (markedLine_ < 0)
        return;
    SendScintilla(SCI_MARKERDELETEALL, kErrorMarker);
    SendScintilla(SCI_MARKERDELETEALL, kErrorLineIndicatorMarker);
    markedLine_ = -1;
}

void CodeEditor::toggleBreakpoint(int line)
{
    if (line < 0 || line >= lines())
        return;
    // Removing deletes both kinds, so no hollow marker is left behind. A new breakpoint always
    // starts as active.
    if ((SendScintilla(SCI_MARKERGET, line) & kBreakpointMask) != 0) {
        SendScintilla(SCI_MARKERDELETE, line, kBreakpointMarker);
        SendScintilla(SCI_MARKERDELETE, line, kInactiveBreakpointMarker);
    } else {
        SendScintilla(SCI_MARKERADD, line, kBreakpointMarker);
    }
    emit breakpointsChanged();
}

std::vector<int> CodeEditor::linesWithMarker(int mask) const
{
    std::vector<int> found;
    // MARKERNEXT returns -1 when no later line has the mask, which ends the loop.
    for (long line = SendScintilla(SCI_MARKERNEXT, 0, mask); line >= 0;
         line = SendScintilla(SCI_MARKERNEXT, line + 1, mask))
        found.push_back(static_cast<int>(line));
    return found;
}

std::vector<int> CodeEditor::breakpointLines() const
{
    return linesWithMarker(kBreakpointMask);
}

std::vector<int> CodeEditor::inactiveBreakpointLines() const
{
    return linesWithMarker(1 << kInactiveBreakpointMarker);
}

void CodeEditor::setBreakpointLines(const std::vector<int>& lineNumbers)
{
    SendScintilla(SCI_MARKERDELETEALL, kBreakpointMarker);
    SendScintilla(SCI_MARKERDELETEALL, kInactiveBreakpointMarker);
    for (const int line : lineNumbers)
        if (line >= 0 && line < lines())
            SendScintilla(SCI_MARKERADD, line, kBreakpointMarker);
}

void CodeEditor::showActiveBreakpoints(const std::vector<int>& codeLines)
{
    for (const int line : breakpointLines()) {
        // binary_search requires codeLines to be sorted ascending.
        const bool active = std::binary_search(codeLines.begin(), codeLines.end(), line);
        // The marker of the wrong kind is deleted, and the right one added only if none is left. A
        // hollow marker on a code line gives way to a disc; a line already right is untouched.
        SendScintilla(SCI_MARKERDELETE, line, active ? kInactiveBreakpointMarker : kBreakpointMarker);
        if ((SendScintilla(SCI_MARKERGET, line) & kBreakpointMask) == 0)
            SendScintilla(SCI_MARKERADD, line, active ? kBreakpointMarker : kInactiveBreakpointMarker);
    }
}

void CodeEditor::markCurrentLine(int line)
{
    clearCurrentLine();
    (void)showMarkedLine(line, kCurrentLineMarker, kCurrentLineBackgroundMarker);
}

void CodeEditor::clearCurrentLine()
{
    SendScintilla(SCI_MARKERDELETEALL, kCurrentLineMarker);
    SendScintilla(SCI_MARKERDELETEALL, kCurrentLineBackgroundMarker);
}

int CodeEditor::currentLine() const
{
    // -1 when no line is paused.
    return static_cast<int>(SendScintilla(SCI_MARKERNEXT, 0, 1 << kCurrentLineMarker));
}

int CodeEditor::caretLine() const
{
    return static_cast<int>(SendScintilla(SCI_LINEFROMPOSITION, SendScintilla(SCI_GETCURRENTPOS)));
}

void CodeEditor::onModified(int /*position*/, int type, const char* /*text*/, int length, int linesAdded, int, int, int,
                            int, int)
{
    if (loading_)
        return;
    // linesAdded is negative for deletions, so the margin is also rechecked when lines go.
    if (linesAdded != 0)
        updateLineNumberMargin();
    if ((type & SC_MOD_INSERTCHECK) != 0) {
        // byteLimit_ 0 means no limit. With a limit of 100, 95 bytes held and 10 inserted, 105
        // exceeds 100: the insertion is replaced by nothing and insertionRefused(10) is emitted.
        if (byteLimit_ > 0 && static_cast<size_t>(byteLength()) + static_cast<size_t>(length) > byteLimit_) {
            SendScintilla(SCI_CHANGEINSERTION, 0ul, "");
            emit insertionRefused(length);
        }
        // An insert check is not an edit yet, so it must not clear the marker or emit edited.
        return;
    }
    // Only text changes of non-zero length count. Style or marker changes leave the error marker
    // in place.
    if ((type & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT)) != 0 && length > 0) {
        clearErrorMarker();
        emit edited();
    }
}

}  // namespace tarvolink::workbench
