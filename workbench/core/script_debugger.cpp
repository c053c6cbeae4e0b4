/*
 * Implements the debugger's side of the engine's statement observer: while installed, the session
 * calls sectionStarted, beforeStatement and sectionEnded, and each may call pause, which blocks in
 * the PauseHandler until it returns a Resume. Breakpoints are kept twice per section, as a sorted
 * list for callers and as a byte map indexed by source line for the per-statement test. Watches
 * are kept as names plus resolved slots holding a snapshot of their last values; each section
 * start and each pause resolves and snapshots them again, so only changes the script makes between
 * those points are reported. updateInstalled attaches the observer only while wanted() finds
 * something to stop for. codeLines runs the minimiser and the tokenizer over one section to list
 * the source lines on which a statement starts.
 */
#include "workbench/core/script_debugger.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/tokenizer.h"
#include "workbench/core/minimiser.h"
#include "workbench/core/script_file.h"
#include "workbench/core/variable_display.h"

namespace tarvolink::workbench {

namespace {

constexpr std::string_view reasonText(StopReason reason)
{
    switch (reason) {
    case StopReason::Entry:
        return "entry";
    case StopReason::Breakpoint:
        return "breakpoint";
    case StopReason::DataBreakpoint:
        return "watch";
    case StopReason::Step:
        return "step";
    case StopReason::Pause:
        return "pause";
    }
    // Reached only for a value outside the listed cases; the report then shows "()".
    return {};
}

std::string quoted(std::string_view text)
{
    std::string out = "\"";
    out += text;
    out += '"';
    return out;
}

// Bit patterns: NaN to NaN is no change, 0 to -0 is one.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool isSection(int section)
{
    return section >= 0 && section < engine::kSectionCount;
}

}  // namespace

std::vector<std::string> pauseReport(const PausePlace& place)
{
    std::string head = "Paused at ";
    // Drops the first four characters of the section's marker to leave the name the report shows;
    // a section outside 0..6 prints "?".
    head += isSection(place.section) ? kSectionMarkers[static_cast<size_t>(place.section)].substr(4) : "?";
    if (place.sourceLine >= 0) {
        head += " line ";
        head += std::to_string(place.sourceLine + 1);
    }
    if (place.atSectionEnd)
        head += ", end of section";
    head += " (";
    head += reasonText(place.reason);
    head += ')';
    std::vector<std::string> lines{std::move(head)};
    for (const WatchChange& change : place.changes)
        lines.push_back(change.name + " changed from " + change.before + " to " + change.after);
    return lines;
}

ScriptDebugger::ScriptDebugger(ScriptSession& session, PauseHandler& handler) : session_(session), handler_(handler) {}

ScriptDebugger::~ScriptDebugger()
{
    // Detaches only when attached, so destroying a debugger that never installed itself makes no
    // setObserver call.
    if (installed_)
        session_.setObserver(nullptr);
}

void ScriptDebugger::setBreakpoints(int section, std::vector<int> sourceLines)
{
    if (!isSection(section))
        return;
    // Sort, drop duplicates, then drop negative lines (lower_bound of 0 finds the first
    // non-negative): {5, -1, 3, 5} becomes {3, 5}.
    std::sort(sourceLines.begin(), sourceLines.end());
    sourceLines.erase(std::unique(sourceLines.begin(), sourceLines.end()), sourceLines.end());
    sourceLines.erase(sourceLines.begin(), std::lower_bound(sourceLines.begin(), sourceLines.end(), 0));
    auto& at = breakAt_[static_cast<size_t>(section)];
    // The map is zero-filled and sized to the highest line plus one, so {3, 5} gives six entries
    // set at 3 and 5; an empty list gives an empty map, which every lookup misses.
    at.assign(sourceLines.empty() ? 0 : static_cast<size_t>(sourceLines.back()) + 1, 0);
    for (const int line : sourceLines)
        at[static_cast<size_t>(line)] = 1;
    breakpoints_[static_cast<size_t>(section)] = std::move(sourceLines);
    // Adding the first or removing the last breakpoint can change whether the observer is needed.
    updateInstalled();
}

const std::vector<int>& ScriptDebugger::breakpoints(int section) const
{
    static const std::vector<int> kNone;
    return isSection(section) ? breakpoints_[static_cast<size_t>(section)] : kNone;
}

void ScriptDebugger::clearBreakpoints()
{
    // Goes through setBreakpoints so every section's map is emptied and installation is
    // reconsidered.
    for (int section = 0; section < engine::kSectionCount; ++section)
        setBreakpoints(section, {});
}

WatchOutcome ScriptDebugger::addWatch(std::string_view name)
{
    if (name.empty())
        return WatchOutcome::NoSuchName;
    std::string upper(name);
    // Only ASCII a..z are upper-cased, so "count" and "COUNT" are the same watch.
    for (char& c : upper)
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    if (std::find(watchNames_.begin(), watchNames_.end(), upper) != watchNames_.end())
        return WatchOutcome::AlreadyWatched;
    const VariableNameTable& names = session_.names();
    // A trailing "$" selects the string table; the name must already be in the session's table, so
    // user names are accepted only after a program start has named them.
    const bool known = upper.back() == '$' ? names.findString(upper) >= 0 : names.findNumeric(upper) >= 0;
    if (!known)
        return WatchOutcome::NoSuchName;
    watchNames_.push_back(std::move(upper));
    // Resolving and snapshotting together makes the current values the baseline for every watch,
    // so adding a watch does not itself cause a stop.
    resolveWatches();
    snapshotWatches();
    updateInstalled();
    return WatchOutcome::Added;
}

bool ScriptDebugger::removeWatch(std::string_view name)
{
    // Stored names are upper-case, so only the argument's letters are upper-cased before
    // comparing, making removal case-insensitive like addWatch.
    const auto it = std::find_if(watchNames_.begin(), watchNames_.end(), [&](const std::string& watched) {
        return watched.size() == name.size() &&
               std::equal(watched.begin(), watched.end(), name.begin(),
                          [](char a, char b) { return a == ((b >= 'a' && b <= 'z') ? static_cast<char>(b - 32) : b); });
    });
    if (it == watchNames_.end())
        return false;
    watchNames_.erase(it);
    resolveWatches();
    snapshotWatches();
    updateInstalled();
    return true;
}

void ScriptDebugger::setStopOnEntry(bool on)
{
    stopOnEntry_ = on;
    updateInstalled();
}

void ScriptDebugger::requestPause()
{
    pauseRequested_ = true;
    updateInstalled();
}

void ScriptDebugger::cancelPauseRequest()
{
    pauseRequested_ = false;
    updateInstalled();
}

bool ScriptDebugger::wanted() const
{
    // A watch keeps the observer attached even while its name has no slot in the current program.
    if (stopOnEntry_ || pauseRequested_ || stepping_ || runTo_ || !watchNames_.empty())
        return true;
    return std::any_of(breakpoints_.begin(), breakpoints_.end(), [](const auto& lines) { return !lines.empty(); });
}

void ScriptDebugger::updateInstalled()
{
    const bool want = wanted();
    if (want == installed_)
        return;
    installed_ = want;
    session_.setObserver(want ? this : nullptr);
}

int ScriptDebugger::sourceLineOf(int section, int line) const
{
    const std::vector<int>& origins = session_.minimiser().lineOrigins(section);
    // Maps a minimised line to its source line through the map from the last minimiseSection; an
    // out-of-range line gives -1, which no breakpoint or run-to target matches.
    return line >= 0 && static_cast<size_t>(line) < origins.size() ? origins[static_cast<size_t>(line)] : -1;
}

bool ScriptDebugger::onBreakpoint(int section, int sourceLine) const
{
    const auto& at = breakAt_[static_cast<size_t>(section)];
    // The section is not range-checked, so it must be 0..6; the source line is, so -1 or a line
    // past the map gives false.
    return sourceLine >= 0 && static_cast<size_t>(sourceLine) < at.size() && at[static_cast<size_t>(sourceLine)];
}

void ScriptDebugger::resolveWatches()
{
    const VariableNameTable& names = session_.names();
    watchSlots_.clear();
    for (const std::string& name : watchNames_) {
        Watch watch;
        watch.name = name;
        watch.isString = name.back() == '$';
        // A name the current program lacks is left out of watchSlots_ but stays in watchNames_, so
        // a later resolve picks it up again.
        watch.slot = watch.isString ? names.findString(name) : names.findNumeric(name);
        if (watch.slot >= 0)
            watchSlots_.push_back(std::move(watch));
    }
}

void ScriptDebugger::snapshotWatches()
{
    const engine::VariableStore& store = session_.variables();
    for (Watch& watch : watchSlots_) {
        if (watch.isString)
            std::memcpy(watch.text.data(), store.cString(watch.slot), watch.text.size());
        else
            watch.number = store.number(watch.slot);
    }
}

bool ScriptDebugger::watchChanged() const
{
    const engine::VariableStore& store = session_.variables();
    for (const Watch& watch : watchSlots_) {
        // strncmp stops at the first NUL, so bytes after a string's terminator never count as a
        // change.
        if (watch.isString ? std::strncmp(store.cString(watch.slot), watch.text.data(), watch.text.size()) != 0
                           : !sameBits(store.number(watch.slot), watch.number))
            return true;
    }
    return false;
}

std::vector<WatchChange> ScriptDebugger::changedWatches() const
{
    std::vector<WatchChange> changes;
    const engine::VariableStore& store = session_.variables();
    for (const Watch& watch : watchSlots_) {
        if (watch.isString) {
            const char* now = store.cString(watch.slot);
            if (std::strncmp(now, watch.text.data(), watch.text.size()) != 0)
                changes.push_back({watch.name, quoted(watch.text.data()), quoted(now)});
        } else {
            const float now = store.number(watch.slot);
            if (!sameBits(now, watch.number))
                changes.push_back({watch.name, formatValue(watch.number), formatValue(now)});
        }
    }
    return changes;
}

void ScriptDebugger::sectionStarted(int section)
{
    (void)section;
    // Resetting makes the first statement of the run count as a new line for breakpoints.
    lastLine_ = -1;
    // Names of a newly built program; changes made between runs (the
    // simulation, an edit in the grid) are not the script's.
    resolveWatches();
    snapshotWatches();
}

bool ScriptDebugger::beforeStatement(int section, int line)
{
    // Runs before every statement while installed: the common case (nothing
    // due) builds nothing.
    const bool newLine = line != lastLine_;
    lastLine_ = line;
    StopReason reason;
    // Order of precedence: a watch change, then entry over pause over step, then a breakpoint or
    // run-to target on a new line.
    if (watchChanged())
        reason = StopReason::DataBreakpoint;
    else if (stopOnEntry_ || pauseRequested_ || stepping_)
        reason = stopOnEntry_ ? StopReason::Entry : pauseRequested_ ? StopReason::Pause : StopReason::Step;
    else if (!newLine)
        return true;
    else {
        const int sourceLine = sourceLineOf(section, line);
        // A run-to target matches on the section and source-line pair and is reported as a
        // Breakpoint stop.
        if (!onBreakpoint(section, sourceLine) && !(runTo_ && *runTo_ == std::pair{section, sourceLine}))
            return true;
        reason = StopReason::Breakpoint;
    }
    PausePlace place;
    place.section = section;
    place.programLine = line;
    place.sourceLine = sourceLineOf(section, line);
    place.reason = reason;
    if (reason == StopReason::DataBreakpoint)
        place.changes = changedWatches();
    return pause(std::move(place));
}

void ScriptDebugger::sectionEnded(int section)
{
    // A change made by the section's last statement has no later beforeStatement to catch it, so
    // it is checked here.
    if (!watchChanged())
        return;
    PausePlace place;
    place.changes = changedWatches();
    place.section = section;
    // If no statement ran, lastLine_ is still -1 and the source line comes out as -1.
    place.programLine = lastLine_;
    place.sourceLine = sourceLineOf(section, lastLine_);
    place.reason = StopReason::DataBreakpoint;
    place.atSectionEnd = true;
    (void)pause(std::move(place));  // the run ends either way
}

bool ScriptDebugger::pause(PausePlace place)
{
    // One-shot requests are cleared before the handler runs, so a step or run-to fires once; the
    // answer below may set one again.
    stopOnEntry_ = false;
    pauseRequested_ = false;
    stepping_ = false;
    runTo_.reset();
    paused_ = std::move(place);
    // Blocks until the handler answers; paused_ is set meanwhile so isPaused and pausePlace report
    // this place.
    const Resume resume = handler_.paused(*paused_);
    paused_.reset();
    // Edits made while paused (the grid, setVariable) are not changes to report.
    resolveWatches();
    snapshotWatches();
    switch (resume.kind) {
    case ResumeKind::Continue:
        break;
    case ResumeKind::Step:
        stepping_ = true;
        break;
    case ResumeKind::RunToCursor:
        // An out-of-range section or negative line leaves no target, so the run continues as with
        // Continue.
        if (isSection(resume.section) && resume.sourceLine >= 0)
            runTo_.emplace(resume.section, resume.sourceLine);
        break;
    case ResumeKind::Stop:
        // false tells the engine to end the run; since the flags are already cleared, the observer
        // may detach here.
        updateInstalled();
        return false;
    }
    updateInstalled();
    return true;
}

std::vector<int> codeLines(std::string_view sectionSource)
{
    // A fresh name table and a log that discards everything keep this listing from touching the
    // session's names or output.
    VariableNameTable names;
    std::vector<int> origins;
    const std::string text = minimiseText(
        sectionSource, names, [](std::string_view) {}, &origins);
    engine::Tokenizer tok;
    tok.reset(text.c_str(), 0, text.size());
    std::vector<int> lines;
    using K = engine::TokenKind;
    // Every token but braces, ELSE and statement ends belongs to a statement
    // (or an ELSE IF condition) that starts on its line.
    for (tok.nextToken(); tok.kind != K::EndOfText; tok.nextToken()) {
        // An unreadable character is passed one byte at a time (a run may
        // still reach the statement it stands in).
        if (tok.kind == K::None)
            tok.scanPos = std::max(tok.scanPos, tok.tokenStart + 1);
        if (tok.kind == K::Begin || tok.kind == K::End || tok.kind == K::Else || tok.kind == K::EndOfStatement)
            continue;
        // tok.line is a minimised line; mapping it through origins gives the source line, and
        // tokens past the map are ignored.
        if (tok.line >= 0 && static_cast<size_t>(tok.line) < origins.size()) {
            const int source = origins[static_cast<size_t>(tok.line)];
            if (lines.empty() || lines.back() != source)
                lines.push_back(source);
        }
    }
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}

}  // namespace tarvolink::workbench
