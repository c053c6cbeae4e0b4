#include "workbench/core/script_session.h"

#include <utility>

namespace tarvolink::workbench {

namespace {

const std::string kNoText;

bool validSection(int section)
{
    return section >= 0 && section < engine::kSectionCount;
}

}  // namespace

ScriptSession::ScriptSession(SessionHost& host, std::string decimalSeparator)
    : host_(host), minimiser_(std::move(decimalSeparator)), engine_(image_, variables_, flash_, host)
{}

const std::string& ScriptSession::sectionText(int section) const
{
    return validSection(section) ? sections_[static_cast<size_t>(section)] : kNoText;
}

void ScriptSession::setSectionText(int section, std::string text)
{
    if (validSection(section))
        sections_[static_cast<size_t>(section)] = std::move(text);
}

bool ScriptSession::startProgram()
{
    if (sectionRunning())
        return false;
    host_.beforeProgramStart();
    if (sectionRunning())  // the hook pumped events and a run began meanwhile
        return false;
    host_.clearDebugOutput();
    const LineSink log = [this](std::string_view line) { host_.appendMinimiserLine(line); };
    minimiser_.minimiseProgram(sections_, image_, names_, log);
    engine_.prepareProgramStart();
    return runSection(engine::STARTUP) == RunOutcome::Succeeded;
}

RunOutcome ScriptSession::runSection(int section)
{
    if (sectionRunning())
        return RunOutcome::Busy;
    return engine_.runSection(section) ? RunOutcome::Succeeded : RunOutcome::Failed;
}

}  // namespace tarvolink::workbench
