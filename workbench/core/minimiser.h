#pragma once
// The source minimiser: turns the seven section texts of a script into the
// program image the engine and the unit run. Output per section: upper-case,
// comment-free text, variable names replaced by slot references ("#3C",
// "$05"), BEGIN/END as braces, THEN dropped, CRs gone, LF runs collapsed.
// Every step is logged line by line to a sink (the workbench's debug output).

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/program_image.h"
#include "workbench/core/variable_name_table.h"

namespace tarvolink::workbench {

// Receives whole log lines; the view is only valid during the call.
using LineSink = std::function<void(std::string_view)>;

enum class SectionFit {
    Stored,         // the section and its NUL are in the image
    TooBig,         // did not fit: logged, nothing stored, it reads as empty
    NoSuchSection,  // section number outside 0..6: nothing done, nothing logged
};

// "---------- Minimising STARTUP code ----------" and so on; empty outside 0..6.
std::string_view minimiserTitle(int section);

inline constexpr std::string_view kMinimiserRule = "----------------------------------";
inline constexpr std::string_view kMaxVariablesWarning = "Warning: Maximum variables used!";
inline constexpr std::string_view kMaxStringsWarning = "Warning: Maximum string variables used!";
inline constexpr std::string_view kTooBigError = "** ERROR = Program too big to fit in memory! ***";

// Numeric / string slot reference: "#0A", "#3C", "$05", "$1D".
std::string numericReference(int slot);
std::string stringReference(int slot);

// `length` bytes as a share of the 16384-byte image, one decimal, rounded
// half away from zero: 1024 -> "6.3", 16377 -> "100.0" (with separator ".").
std::string memoryPercent(size_t length, std::string_view decimalSeparator);

// Replaces every whole-word occurrence of `name` outside double-quoted
// literals. Word characters are letters, digits, "_" and "$"; the comparison
// is exact. A literal without its closing quote runs to the end of the text.
std::string replaceWholeWord(std::string_view text, std::string_view name, std::string_view replacement);

// Steps of one section without the image: trims, upper-cases outside
// literals, drops comments, names the variables (filling `names`, logging a
// warning for each new name that finds its table full), turns BEGIN/END/THEN,
// drops CRs and collapses LF runs. Returns the minimised text.
//
// A new name whose table is full is left in the text as written: it never
// turns into a reference outside the store, and the engine and the unit stop
// at it (a letter begins no token), so the fault shows where it is.
// Each reference replaces only words of the section's own text; the
// references written for earlier names are never taken for names (a later
// name "A0" does not touch the "#A0" of slot 160).
// NUL bytes inside the text become blanks: the image uses NUL as the
// section separator.
// With `lineOrigins`, fills it with the source line (0-based, as an editor
// counts lines) each line of the result comes from.
std::string minimiseText(std::string_view source, VariableNameTable& names, const LineSink& log,
                         std::vector<int>* lineOrigins = nullptr);

class Minimiser {
public:
    // The separator of "Memory used: x.y%": the locale's in the workbench,
    // "." on the command line.
    explicit Minimiser(std::string decimalSeparator = ".");

    // Minimises one section into the image and logs it. Call for 0, 1, ... 6
    // in order: section 0 clears the image, the memory total and the user
    // names; section k goes just past the k-th NUL of the image. Everything
    // from the section's place to the end of the image is zeroed before it is
    // written, so a section that does not fit reads as empty.
    SectionFit minimiseSection(int section, std::string_view source, engine::ProgramImage& image,
                               VariableNameTable& names, const LineSink& log);
    // The whole program, as a program start builds it: sections 0 .. 6 in
    // order. True when every section was stored.
    bool minimiseProgram(const std::array<std::string, engine::kSectionCount>& sections, engine::ProgramImage& image,
                         VariableNameTable& names, const LineSink& log);

    // Source line of each minimised line of a section, from its last
    // minimiseSection (empty outside 0..6 or before).
    const std::vector<int>& lineOrigins(int section) const
    {
        static const std::vector<int> kNone;
        return section >= 0 && section < engine::kSectionCount ? lineOrigins_[static_cast<size_t>(section)] : kNone;
    }

    // Sum of the minimised lengths since the last section 0.
    size_t memoryTotal() const { return memoryTotal_; }
    const std::string& decimalSeparator() const { return decimalSeparator_; }
    void setDecimalSeparator(std::string separator) { decimalSeparator_ = std::move(separator); }

private:
    std::string decimalSeparator_;
    size_t memoryTotal_ = 0;
    std::array<std::vector<int>, engine::kSectionCount> lineOrigins_;
};

}  // namespace tarvolink::workbench
