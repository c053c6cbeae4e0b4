// Start-to-end time of the tarvolink-script program on the example scripts,
// as a pipeline would run it (a new process each time, output discarded).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// The current process's environment, handed unchanged to each spawned child.
extern char** environ;

namespace {

// Spawns args[0] with stdout sent to /dev/null, waits for it, and returns its exit status, or -1
// when the spawn fails or the child ends by a signal.
int runOnce(std::vector<std::string> args)
{
    // args is taken by value so its strings give the non-const char* that posix_spawn's argv
    // needs, alive until the spawn returns.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so argv[0] must be a path to the executable.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_RunExampleScript(benchmark::State& state, const char* script, std::vector<std::string> steps)
{
    // The program, then "run", the script in the examples folder, then the extra step arguments.
    std::vector<std::string> args{TARVOLINK_SCRIPT_PATH, "run", std::string(TARVOLINK_EXAMPLES) + "/" + script};
    args.insert(args.end(), steps.begin(), steps.end());
    for (auto _ : state) {
        // Any nonzero exit stops the benchmark with an error rather than timing a failing script.
        if (runOnce(args) != 0) {
            state.SkipWithError("tarvolink-script failed");
            return;
        }
    }
    state.SetLabel(script);
}

BENCHMARK_CAPTURE(BM_RunExampleScript, trip_logger, "trip_logger.txt",
                  {"--seed", "1", "--set", "TRIP_STATUS=1", "--section", "TIMER:5", "--set", "TRIP_STATUS=0",
                   "--section", "TIMER", "--sms", "0820000000", "trips", "--shake", "0", "--vars"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_RunExampleScript, sms_autoreply, "sms_autoreply.txt",
                  {"--sms", "0821112222", "where are you", "--call", "0831234567", "--vars"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
