/*
 * Turns script source into the compact text the unit runs. caseAndComments trims the source,
 * upper-cases it outside literals and strips comments. A scan then gives each new name a slot in
 * the VariableNameTable. replaceWords swaps those names for hex references, drops THEN and turns
 * BEGIN and END into braces. Minimiser logs each section, tallies memory use and copies the text
 * into the image at the section's offset. Section 0 must run first in a program, because it clears
 * the user names, the total and the stored line origins.
 */
#include "workbench/core/minimiser.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/system_variables.h"
#include "engine/token_kinds.h"

namespace tarvolink::workbench {

namespace {

// The array is indexed by section number, and minimiserTitle checks the range before reading it.
constexpr std::array<std::string_view, engine::kSectionCount> kTitles{
    "---------- Minimising STARTUP code ----------",       "---------- Minimising TIMER code ----------",
    "---------- Minimising Incoming Call code ----------", "---------- Minimising Incoming SMS code ----------",
    "---------- Minimising Movement code ----------",      "---------- Minimising USSD code ----------",
    "---------- Minimising GPRS code ----------",
};

bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Characters of a name after its first letter.
bool isNameChar(char c)
{
    return isLetter(c) || isDigit(c) || c == '_';
}

// Characters of a word for whole-word replacement: "$" included, so "A" and
// "A$" are different words.
bool isWordChar(char c)
{
    return isNameChar(c) || c == '$';
}

char upper(char c)
{
    // This is ASCII only: every other byte, including bytes above 127, passes unchanged.
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string reference(char sigil, int slot)
{
    char buffer[8];
    // The slot is masked to 0..255 and written as two upper-case hex digits: slot 10 gives "#0A"
    // and slot 300 gives "#2C".
    std::snprintf(buffer, sizeof buffer, "%c%02X", sigil, static_cast<unsigned>(slot) & 0xFFu);
    return buffer;
}

// Walks the words of `text` outside literals and replaces those for which
// `replacementFor` returns a value. Copies only when something changes.
template <typename Lookup>
std::string replaceWords(std::string_view text, Lookup replacementFor)
{
    std::string out;
    size_t copied = 0;  // text[0, copied) is already in out
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const char c = text[i];
        if (c == '"') {
            // An unclosed quote runs to the end of the text, so no word after it is replaced.
            const size_t close = text.find('"', i + 1);
            i = close == std::string_view::npos ? n : close + 1;
        } else if (isWordChar(c)) {
            size_t end = i + 1;
            while (end < n && isWordChar(text[end]))
                ++end;
            // The word is always the longest run of word characters, so "AB" is never matched
            // inside "AB1" or "AB$".
            if (const std::string_view* replacement = replacementFor(text.substr(i, end - i))) {
                if (out.empty())
                    out.reserve(n + 16);
                out.append(text.substr(copied, i - copied));
                out.append(*replacement);
                copied = end;
            }
            i = end;
        } else {
            ++i;
        }
    }
    // copied becomes at least 1 after any replacement, so 0 here means nothing changed and the
    // text is returned as it was.
    if (copied == 0)
        return std::string(text);
    out.append(text.substr(copied));
    return out;
}

// Trim (codes 0..32 at both ends), NULs to blanks, upper case outside
// literals, comments out.
std::string caseAndComments(std::string_view source)
{
    size_t first = 0;
    size_t last = source.size();
    // The byte is cast to unsigned so that bytes above 127 are not taken for blanks and trimmed.
    while (first < last && static_cast<unsigned char>(source[first]) <= 32)
        ++first;
    while (last > first && static_cast<unsigned char>(source[last - 1]) <= 32)
        --last;
    const std::string_view text = source.substr(first, last - first);

    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    size_t i = 0;
    auto keep = [](char c) { return c == '\0' ? ' ' : c; };
    while (i < n) {
        const char c = text[i];
        // Literals are copied with their case kept; only NULs inside them become blanks, and a
        // "//" inside them is not a comment.
        if (c == '"') {
            const size_t close = text.find('"', i + 1);
            const size_t end = close == std::string_view::npos ? n : close + 1;
            for (size_t k = i; k < end; ++k)
                out.push_back(keep(text[k]));
            i = end;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            const size_t lineEnd = text.find_first_of("\r\n", i);
            i = lineEnd == std::string_view::npos ? n : lineEnd;
        } else {
            out.push_back(keep(upper(c)));
            ++i;
        }
    }
    return out;
}

// No CR at all, no two LFs in a row.
std::string dropCrAndBlankLines(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    bool lastWasLf = false;
    for (const char c : text) {
        if (c == '\r')
            continue;
        if (c == '\n') {
            // CRs are skipped before this test, so "\n\r\n" also collapses to a single LF.
            if (lastWasLf)
                continue;
            lastWasLf = true;
        } else {
            lastWasLf = false;
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace

std::string_view minimiserTitle(int section)
{
    if (section < 0 || section >= engine::kSectionCount)
        return {};
    return kTitles[static_cast<size_t>(section)];
}

std::string numericReference(int slot)
{
    return reference('#', slot);
}

std::string stringReference(int slot)
{
    return reference('$', slot);
}

std::string memoryPercent(size_t length, std::string_view decimalSeparator)
{
    // length * 100 / 16384 in tenths, half away from zero, in exact integers.
    const unsigned long long tenths = (static_cast<unsigned long long>(length) * 2000ull + engine::kProgramImageSize) /
                                      (2ull * engine::kProgramImageSize);
    std::string out = std::to_string(tenths / 10);
    out.append(decimalSeparator);
    out.push_back(static_cast<char>('0' + tenths % 10));
    return out;
}

std::string replaceWholeWord(std::string_view text, std::string_view name, std::string_view replacement)
{
    return replaceWords(text, [&](std::string_view word) -> const std::string_view* {
        return word == name ? &replacement : nullptr;
    });
}

namespace {

// Editor line (0-based) of every position: CR LF, LF and a lone CR each end a line.
std::vector<int> editorLines(std::string_view source)
{
    // There is one entry more than the source has characters, so the position just past the end
    // also has a line.
    std::vector<int> lineAt(source.size() + 1);
    int line = 0;
    for (size_t i = 0; i < source.size(); ++i) {
        lineAt[i] = line;
        const char c = source[i];
        // A CR directly before an LF does not count, and the LF does, so CR LF moves on by one
        // line.
        if (c == '\n' || (c == '\r' && (i + 1 >= source.size() || source[i + 1] != '\n')))
            ++line;
    }
    lineAt[source.size()] = line;
    return lineAt;
}

// The editor line each minimised line comes from. The minimised text keeps
// the trimmed source's LFs (comments end before them, replacements never
// touch them) except those dropped after an empty line, so the k-th
// LF-separated piece of `replaced` starts on the line after the k-th LF of
// the trimmed source.
std::vector<int> lineOriginsOf(std::string_view source, std::string_view replaced)
{
    // Leading bytes are skipped as caseAndComments trims them, so piece 0 starts on the line of
    // the first kept character.
    size_t first = 0;
    while (first < source.size() && static_cast<unsigned char>(source[first]) <= 32)
        ++first;
    const std::vector<int> lineAt = editorLines(source);
    std::vector<int> pieceStart{lineAt[first]};
    // Only LFs split pieces, because the minimised text keeps the source's LFs while its lone CRs
    // are removed later.
    for (size_t i = first; i < source.size(); ++i)
        if (source[i] == '\n')
            pieceStart.push_back(lineAt[i + 1]);

    std::vector<int> origins;
    size_t piece = 0;
    size_t start = 0;
    while (true) {
        const size_t lf = replaced.find('\n', start);
        const std::string_view text = replaced.substr(start, lf == std::string_view::npos ? lf : lf - start);
        // A piece made only of CRs counts as empty, because dropCrAndBlankLines removes those CRs.
        const bool empty = text.find_first_not_of('\r') == std::string_view::npos;
        // When the text has more pieces than recorded starts, the last start is reused, which
        // keeps the index in range.
        const int origin = piece < pieceStart.size() ? pieceStart[piece] : pieceStart.back();
        // An empty piece after an LF is dropped with its LF, unless it ends the text.
        if (piece == 0 || !empty || lf == std::string_view::npos)
            origins.push_back(origin);
        // For example, "A\n\nB" gives the pieces "A", "" and "B"; the empty middle piece is
        // dropped, leaving origins {0, 2} to match the final "A\nB".
        if (lf == std::string_view::npos)
            break;
        start = lf + 1;
        ++piece;
    }
    return origins;
}

}  // namespace

std::string minimiseText(std::string_view source, VariableNameTable& names, const LineSink& log,
                         std::vector<int>* lineOrigins)
{
    const std::string working = caseAndComments(source);
    const std::string_view w = working;

    // Names in order of first appearance. Digits are passed one at a time, so
    // a letter inside a number starts a name (the "E5" of "1E5"); a "0X"/"0B"
    // prefix is passed as a pair so its letter does not.
    std::unordered_set<std::string_view> seen;
    std::unordered_map<std::string_view, std::string> referenceFor;
    const size_t n = w.size();
    size_t i = 0;
    while (i < n) {
        const char c = w[i];
        if (c == '"') {
            const size_t close = w.find('"', i + 1);
            i = close == std::string_view::npos ? n : close + 1;
            continue;
        }
        if (!isLetter(c)) {
            i += (c == '0' && i + 1 < n && (w[i + 1] == 'X' || w[i + 1] == 'B')) ? 2 : 1;
            continue;
        }
        size_t end = i + 1;
        while (end < n && isNameChar(w[end]))
            ++end;
        // A "$" right after the name makes it a string name and is part of the key, so "A" and
        // "A$" get separate slots.
        const bool isString = end < n && w[end] == '$';
        if (isString)
            ++end;
        const std::string_view name = w.substr(i, end - i);
        i = end;
        // The keys are views into working, which outlives both maps; a repeated name is skipped
        // here, so each distinct name is looked up and warned about at most once.
        if (!seen.insert(name).second)
            continue;

        int slot = -1;
        if (isString) {
            slot = names.findString(name);
            if (slot < 0)
                slot = names.addString(name);
            // A negative slot from the add means the table is full; the name is then left in the
            // text as written.
            if (slot < 0) {
                log(kMaxStringsWarning);
                continue;
            }
            referenceFor.emplace(name, stringReference(slot));
        } else {
            // Keywords are skipped only among numeric names; a string name is never checked
            // against them.
            if (engine::isKeywordName(name))
                continue;
            slot = names.findNumeric(name);
            if (slot < 0)
                slot = names.addNumeric(name);
            if (slot < 0) {
                log(kMaxVariablesWarning);
                continue;
            }
            referenceFor.emplace(name, numericReference(slot));
        }
    }

    // Replacements are returned by pointer, so these views must outlive the lambda; scratch is
    // overwritten on each match and is read by replaceWords before the next one.
    static constexpr std::string_view kNothing;
    static constexpr std::string_view kOpen = "{";
    static constexpr std::string_view kClose = "}";
    std::string_view scratch;
    const std::string replaced = replaceWords(w, [&](std::string_view word) -> const std::string_view* {
        if (const auto it = referenceFor.find(word); it != referenceFor.end()) {
            scratch = it->second;
            return &scratch;
        }
        // These checks come after the name map, so a word is rewritten as a keyword only when it
        // was given no slot.
        if (word == "THEN")
            return &kNothing;
        if (word == "BEGIN")
            return &kOpen;
        if (word == "END")
            return &kClose;
        return nullptr;
    });
    if (lineOrigins)
        *lineOrigins = lineOriginsOf(source, replaced);
    return dropCrAndBlankLines(replaced);
}

Minimiser::Minimiser(std::string decimalSeparator) : decimalSeparator_(std::move(decimalSeparator)) {}

SectionFit Minimiser::minimiseSection(int section, std::string_view source, engine::ProgramImage& image,
                                      VariableNameTable& names, const LineSink& log)
{
    if (section < 0 || section >= engine::kSectionCount)
        return SectionFit::NoSuchSection;
    // Section 0 starts a new program: the user names, the memory total and the line origins of
    // every section are reset.
    if (section == 0) {
        names.clearUserNames();
        memoryTotal_ = 0;
        for (std::vector<int>& origins : lineOrigins_)
            origins.clear();
    }

    std::vector<int>& origins = lineOrigins_[static_cast<size_t>(section)];
    const std::string text = minimiseText(source, names, log, &origins);

    log(minimiserTitle(section));
    size_t lineStart = 0;
    while (lineStart < text.size()) {
        const size_t lf = text.find('\n', lineStart);
        if (lf == std::string::npos) {
            // The last line has no LF after it, so it is logged on its own.
            log(std::string_view(text).substr(lineStart));
            break;
        }
        log(std::string_view(text).substr(lineStart, lf - lineStart));
        lineStart = lf + 1;
    }
    log(kMinimiserRule);
    log("Memory used: " + memoryPercent(text.size(), decimalSeparator_) + "%");
    // The total counts every section's text, including a section later rejected as too big.
    memoryTotal_ += text.size();
    if (section == engine::kSectionCount - 1)
        log("Total Memory used: " + memoryPercent(memoryTotal_, decimalSeparator_) + "%");
    log("");
    log("");

    // Section 0 is placed at 0 without asking the image; every other offset comes from
    // image.sectionOffset.
    const size_t offset = section == 0 ? 0 : image.sectionOffset(section);
    // Everything from the offset to the end of the image is zeroed before the size check, so any
    // later sections are cleared and a section that is too big leaves zeros from its offset on.
    std::fill(image.bytes.begin() + static_cast<std::ptrdiff_t>(offset), image.bytes.end(), '\0');
    // The test is >= rather than >, so at least one zero byte always follows the text: at offset
    // 0, a text one byte shorter than the image fits, and a full-size text does not.
    if (offset + text.size() >= engine::kProgramImageSize) {
        log(kTooBigError);
        return SectionFit::TooBig;
    }
    std::memcpy(image.bytes.data() + offset, text.data(), text.size());
    return SectionFit::Stored;
}

bool Minimiser::minimiseProgram(const std::array<std::string, engine::kSectionCount>& sections,
                                engine::ProgramImage& image, VariableNameTable& names, const LineSink& log)
{
    bool allStored = true;
    // Every section is minimised even after one fails, because the call comes before the && in the
    // expression.
    for (int k = 0; k < engine::kSectionCount; ++k)
        allStored =
            minimiseSection(k, sections[static_cast<size_t>(k)], image, names, log) == SectionFit::Stored && allStored;
    return allStored;
}

}  // namespace tarvolink::workbench
