#pragma once
// The command line of tarvolink-script, parsed into a plain description that
// the runner executes. Parsing only checks the form of the arguments; names
// of variables are checked against the started program by the runner.

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tarvolink::script {

enum class Mode { Minimise, Image, Run, Dap };

// Steps of "run", performed in command-line order after the start.
struct RunSection {
    int section;
    long count;
};
struct SetNumber {
    std::string name;
    float value;
};  // name upper-cased
struct SetString {
    std::string name;
    std::string text;
};  // name upper-cased, ends in "$"
struct SimulateCall {
    std::string number;
};
struct SimulateSms {
    std::string number;
    std::string text;
};
struct SimulateUssd {
    std::string text;
};
struct SimulateGprs {
    std::string text;
};
struct Shake {
    int position;
};

using Step =
    std::variant<RunSection, SetNumber, SetString, SimulateCall, SimulateSms, SimulateUssd, SimulateGprs, Shake>;

struct CommandLine {
    Mode mode = Mode::Run;
    std::string file;
    std::string output;  // "image -o OUT"; empty for standard output
    std::vector<Step> steps;
    bool minimiserLog = true;
    bool printVariables = false;
    std::optional<unsigned> seed;
};

struct ParseResult {
    std::optional<CommandLine> command;
    std::string error;  // one line, set when command is empty
};

[[nodiscard]] ParseResult parseCommandLine(const std::vector<std::string>& args);

// Section number for a name (STARTUP ... GPRS, any case), or -1.
int sectionNumber(const std::string& name);

// The --help text: the commands, steps and options.
std::string usage();

}  // namespace tarvolink::script
