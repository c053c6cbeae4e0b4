/*
 * Links a session's section texts to the minimiser and the engine. startProgram rebuilds the image
 * from all seven texts and runs STARTUP, and runSection runs one section. Neither starts while a
 * run is active. The engine's error reports reach the host with the user's source line, found
 * through the minimiser's line origins.
 */
#include "workbench/core/script_session.h"

#include <algorithm>
#include <utility>

namespace tarvolink::workbench {

std::string sourceLineReport(const ScriptErrorPlace& place, std::string_view sourceText)
{
    if (place.sourceLine < 0 || place.section < 0 || place.section >= engine::kSectionCount)
        return {};
    // Lines end at CR LF, LF or a lone CR, as the editor counts them.
    size_t from = 0;
    for (int line = 0; line < place.sourceLine && from < sourceText.size(); ++line) {
        const size_t end = sourceText.find_first_of("\r\n", from);
        if (end == std::string_view::npos) {
            from = sourceText.size();
            break;
        }
        from = end + (sourceText[end] == '\r' && end + 1 < sourceText.size() && sourceText[end + 1] == '\n' ? 2 : 1);
    }
    const size_t end = std::min(sourceText.find_first_of("\r\n", from), sourceText.size());
    std::string text = "Source line " + std::to_string(place.sourceLine + 1) + " of ";
    // substr(4) drops the "//~~" prefix, so section 0 is named "STARTUP".
    text += kSectionMarkers[static_cast<size_t>(place.section)].substr(4);
    text += " --> ";
    text += sourceText.substr(from, end - from);
    return text;
}

void ScriptSession::EngineHooks::errorReported(int section, int reportedLine, int faultLine)
{
    ScriptErrorPlace place{section, reportedLine, faultLine, -1};
    const std::vector<int>& origins = session_.minimiser_.lineOrigins(section);
    // faultLine indexes the minimised program's lines and origins maps each to its source line. A
    // line outside the map keeps sourceLine at -1, which sourceLineReport turns into an empty
    // report.
    if (faultLine >= 0 && static_cast<size_t>(faultLine) < origins.size())
        place.sourceLine = origins[static_cast<size_t>(faultLine)];
    session_.host_.scriptErrorAt(place);
}

ScriptSession::ScriptSession(SessionHost& host, std::string decimalSeparator)
    : host_(host), minimiser_(std::move(decimalSeparator)), engine_(image_, variables_, flash_, engineHooks_)
{}

const std::string& ScriptSession::sectionText(int section) const
{
    return sectionTextOf(sections_, section);
}

void ScriptSession::setSectionText(int section, std::string text)
{
    if (isSectionNumber(section))
        sections_[static_cast<size_t>(section)] = std::move(text);
}

bool ScriptSession::startProgram()
{
    // A hook may pump events that begin a run, so the state is checked here and again after
    // beforeProgramStart.
    if (sectionRunning())
        return false;
    host_.beforeProgramStart();
    if (sectionRunning())  // the hook pumped events and a run began meanwhile
        return false;
    host_.clearDebugOutput();
    const LineSink log = [this](std::string_view line) { host_.appendMinimiserLine(line); };
    // The image is rebuilt from the current texts before the store is prepared and STARTUP runs,
    // so STARTUP runs what the user just wrote.
    minimiser_.minimiseProgram(sections_, image_, names_, log);
    engine_.prepareProgramStart();
    return runSection(engine::STARTUP) == RunOutcome::Succeeded;
}

RunOutcome ScriptSession::runSection(int section)
{
    if (sectionRunning())
        return RunOutcome::Busy;
    if (!engine_.runSection(section))
        return RunOutcome::Failed;
    // The engine returns true for a run a debugger cut short too, and wasStopped tells the two
    // apart.
    return engine_.wasStopped() ? RunOutcome::Stopped : RunOutcome::Succeeded;
}

}  // namespace tarvolink::workbench
