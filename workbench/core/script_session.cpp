#include "workbench/core/script_session.h"

#include <utility>

namespace tarvolink::workbench {

namespace {

const std::string kNoText;

bool validSection(int section)
{
    return section >= 0 && section < engine::kSectionCount;
}

// Marks a section run for the duration of a scope.
class RunningFlag {
public:
    explicit RunningFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~RunningFlag() { flag_ = false; }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;

private:
    bool& flag_;
};

}  // namespace

ScriptSession::ScriptSession(SessionHost& host, std::string decimalSeparator)
    : host_(host),
      minimiser_(std::move(decimalSeparator)),
      engine_(image_, variables_, flash_, host)
{
}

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
    if (running_)
        return false;
    host_.beforeProgramStart();
    if (running_)  // the hook pumped events and a run began meanwhile
        return false;
    host_.clearDebugOutput();
    const LineSink log = [this](std::string_view line) { host_.appendMinimiserLine(line); };
    for (int section = 0; section < engine::kSectionCount; ++section)
        minimiser_.minimiseSection(section, sections_[static_cast<size_t>(section)], image_, names_,
                                   log);
    engine_.prepareProgramStart();
    return runSection(engine::STARTUP) == RunOutcome::Succeeded;
}

RunOutcome ScriptSession::runSection(int section)
{
    if (running_)
        return RunOutcome::Busy;
    RunningFlag flag(running_);
    return engine_.runSection(section) ? RunOutcome::Succeeded : RunOutcome::Failed;
}

}  // namespace tarvolink::workbench
