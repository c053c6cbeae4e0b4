// tarvolink-link's command line: arguments are the input split at NUL bytes.
// Besides not crashing, a parse must give a consistent result.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/tarvolink-link/cli_args.h"

using namespace tarvolink::link;

namespace {

// Splits the fuzz bytes into arguments, parses them, and aborts through check when an outcome
// breaks its contract.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Characters are appended to args[0] first, and each NUL starts a new argument. For example,
    // "a\0b" gives {"a","b"}, and a trailing NUL adds an empty last argument.
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back().push_back(static_cast<char>(data[i]));
    }
    LinkCommandLine cl;
    std::string error;
    switch (parseLinkCommandLine(args, cl, error)) {
    case ParseOutcome::Help:
    case ParseOutcome::Version:
        break;
    case ParseOutcome::UsageError:
        // A usage error must be a non-empty single line.
        check(!error.empty() && error.find('\n') == std::string::npos);
        break;
    case ParseOutcome::Run:
        check(error.empty());
        // The lines list is filled exactly when the command is Send.
        check((cl.command == LinkCommand::Send) == !cl.lines.empty());
        check(cl.waitSeconds >= 0 && cl.waitSeconds <= 86400);
        check(cl.timeoutMs >= 1 && cl.timeoutMs <= 3600000);
        check(cl.seconds >= -1);
        // The seconds value stays -1 unless the command is Monitor.
        check(cl.command == LinkCommand::Monitor || cl.seconds == -1);
        check(!cl.link.virtualUnit || cl.link.faults.size() < size + 1);
        break;
    }
    return 0;
}
