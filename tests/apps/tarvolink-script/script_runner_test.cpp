/*
 * Checks the script tool's command-line parsing and execution. run() passes an argument vector to
 * parseCommandLine, which returns a command or a one-line error, and on success calls
 * executeCommand with string streams, so status, standard output and standard error are checked
 * without a process. Scripts come from the fixture folder or are written to temporary files. The
 * last two tests start the built program through a shell with popen and check its exit status and
 * what it writes to standard error.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apps/tarvolink-script/script_command_line.h"
#include "apps/tarvolink-script/script_runner.h"

namespace tarvolink::script {
namespace {

const std::string kScripts = TARVOLINK_SCRIPT_FIXTURES;

struct Result {
    int status;
    std::string out;
    std::string err;
};

Result run(std::vector<std::string> args)
{
    // A parse failure returns kUsageError with the error as err and runs nothing.
    const auto parsed = parseCommandLine(args);
    if (!parsed.command)
        return {kUsageError, "", parsed.error};
    std::ostringstream out, err;
    const int status = executeCommand(*parsed.command, out, err);
    return {status, out.str(), err.str()};
}

// Splits on newlines; a trailing newline adds no empty last line.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(ScriptCommandLine, RejectsMalformedCommandLines)
{
    // Each vector must fail with a non-empty error on a single line, even when an argument itself
    // holds a line break.
    const std::vector<std::vector<std::string>> bad{
        {},
        {"frobnicate", "a.txt"},
        {"run"},
        {"run", "a.txt", "b.txt"},
        {"run", "a.txt", "--section"},
        {"run", "a.txt", "--section", "NOPE"},
        {"run", "a.txt", "--section", "TIMER:x"},
        {"run", "a.txt", "--section", "TIMER:-1"},
        {"run", "a.txt", "--set", "X"},
        {"run", "a.txt", "--set", "=3"},
        {"run", "a.txt", "--set", "X=abc"},
        {"run", "a.txt", "--set", "X=1e99"},
        {"run", "a.txt", "--set", "X$=1"},
        {"run", "a.txt", "--string", "X=hi"},
        {"run", "a.txt", "--sms", "0820000000"},
        {"run", "a.txt", "--shake", "11"},
        {"run", "a.txt", "--shake", "-1"},
        {"run", "a.txt", "--seed", "x"},
        {"run", "a.txt", "--bogus"},
        {"run", "a.txt", "-o", "out.bin"},
        {"minimise", "a.txt", "--vars"},
        {"image", "a.txt", "-o"},
        // Only decimal numbers: no hexadecimal, no infinities.
        {"run", "a.txt", "--set", "X=0x10"},
        {"run", "a.txt", "--set", "X=0x1p3"},
        {"run", "a.txt", "--set", "X=inf"},
        {"run", "a.txt", "--set", "X=nan"},
        // Arguments holding line breaks are quoted on one line.
        {"fro\nb", "a.txt"},
        {"run", "a.txt", "b\n.txt"},
        {"run", "a.txt", "--sec\ntion"},
        {"run", "a.txt", "--section", "TI\nMER"},
        {"run", "a.txt", "--section", "TIMER:\n1"},
        {"run", "a.txt", "--set", "X=1\n"},
        {"run", "a.txt", "--set", "X\r$=1"},
        {"run", "a.txt", "--string", "X\n=hi"},
    };
    for (const auto& args : bad) {
        const auto parsed = parseCommandLine(args);
        EXPECT_FALSE(parsed.command.has_value()) << ::testing::PrintToString(args);
        EXPECT_FALSE(parsed.error.empty());
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << "one line: " << parsed.error;
    }
}

TEST(ScriptCommandLine, EachOptionSaysWhatItNeeds)
{
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{}, "missing command (minimise, image, run or dap)"},
        {{"frob"}, "unknown command 'frob' (minimise, image, run or dap)"},
        {{"image", "a.txt", "-o"}, "-o needs a file name"},
        {{"image", "a.txt", "-o", ""}, "-o needs a file name"},
        {{"image", "a.txt", "-o", "x", "-o", "y"}, "-o given twice"},
        {{"run", "a.txt", "--section"}, "--section needs NAME[:COUNT]"},
        {{"run", "a.txt", "--section", "lunch"},
         "unknown section 'lunch' (STARTUP, TIMER, CALL, SMS, MOVEMENT, USSD or GPRS)"},
        {{"run", "a.txt", "--section", "timer:1000000001"}, "bad count in --section timer:1000000001"},
        {{"run", "a.txt", "--set"}, "--set needs NAME=VALUE"},
        {{"run", "a.txt", "--string", "=x"}, "--string needs NAME=VALUE, got '=x'"},
        {{"run", "a.txt", "--set", "a$=1"}, "--set is for numeric variables; use --string for A$"},
        {{"run", "a.txt", "--set", "a=b"}, "--set A: 'b' is not a decimal number"},
        {{"run", "a.txt", "--string", "a=b"}, "--string needs a string variable name ending in $, got A"},
        {{"run", "a.txt", "--call"}, "--call needs NUMBER"},
        {{"run", "a.txt", "--sms", "1"}, "--sms needs NUMBER TEXT"},
        {{"run", "a.txt", "--ussd"}, "--ussd needs TEXT"},
        {{"run", "a.txt", "--gprs"}, "--gprs needs TEXT"},
        {{"run", "a.txt", "--shake"}, "--shake needs a POSITION from 0 to 10"},
        {{"run", "a.txt", "--seed", "-0"}, "--seed needs a whole number from 0 to 4294967295"},
        {{"run", "a.txt", "--seed", "4294967296"}, "--seed needs a whole number from 0 to 4294967295"},
        {{"image", "a.txt", "--vars"}, "unknown option '--vars' for image"},
        {{"run", "a.txt", "b.txt"}, "unexpected argument 'b.txt'"},
        {{"minimise"}, "minimise needs a script FILE"},
        {{"dap", "a.txt"}, "unexpected argument 'a.txt'"},
    };
    // Names appear upper-cased in the messages: "a$" is reported as A$ and "a" as A.
    for (const auto& c : cases)
        EXPECT_EQ(parseCommandLine(c.args).error, c.error) << ::testing::PrintToString(c.args);
}

// The usage text comes from the command and option tables.
TEST(ScriptCommandLine, UsageListsCommandsStepsAndOptions)
{
    // The exact text, including the alignment of each continuation line.
    EXPECT_EQ(usage(), "usage: tarvolink-script minimise FILE\n"
                       "       tarvolink-script image FILE [-o OUT]\n"
                       "       tarvolink-script run FILE [OPTION | STEP] ...\n"
                       "       tarvolink-script dap (a Debug Adapter Protocol server on standard input and output)\n"
                       "steps:   --section NAME[:COUNT]  --set NAME=VALUE  --string NAME$=TEXT\n"
                       "         --call NUMBER  --sms NUMBER TEXT  --ussd TEXT  --gprs TEXT  --shake POSITION\n"
                       "options: --no-minimiser-log  --vars  --seed N\n");
}

TEST(ScriptCommandLine, SetTakesDecimalNumbers)
{
    struct Case {
        const char* text;
        float value;
    };
    // The accepted forms include a sign, a leading or trailing point, and an exponent. "010" is
    // read as decimal 10. Every value is exact in a float, so EXPECT_EQ can compare them.
    for (const Case& c : {Case{"2", 2.0f}, Case{"-3.25", -3.25f}, Case{"+0.5", 0.5f}, Case{".5", 0.5f},
                          Case{"7.", 7.0f}, Case{"1e3", 1000.0f}, Case{"2.5E-1", 0.25f}, Case{"010", 10.0f}}) {
        const auto parsed = parseCommandLine({"run", "s.txt", "--set", std::string("X=") + c.text});
        ASSERT_TRUE(parsed.command) << c.text << ": " << parsed.error;
        EXPECT_EQ(std::get<SetNumber>(parsed.command->steps[0]).value, c.value) << c.text;
    }
}

TEST(ScriptCommandLine, OptionsStandAnywhereAndStepsKeepTheirOrder)
{
    // --vars comes before the file and --seed comes between steps, yet three steps remain, in the
    // order given.
    const auto parsed = parseCommandLine({"run", "--vars", "s.txt", "--section", "timer:3", "--seed", "7", "--set",
                                          "count=2.5", "--no-minimiser-log", "--sms", "1", "hi"});
    ASSERT_TRUE(parsed.command) << parsed.error;
    const auto& cmd = *parsed.command;
    EXPECT_EQ(cmd.file, "s.txt");
    EXPECT_TRUE(cmd.printVariables);
    EXPECT_FALSE(cmd.minimiserLog);
    EXPECT_EQ(cmd.seed, 7u);
    ASSERT_EQ(cmd.steps.size(), 3u);
    // "timer" is upper-cased and becomes section 1, its place in STARTUP, TIMER, CALL and so on.
    EXPECT_EQ(std::get<RunSection>(cmd.steps[0]).section, 1);
    EXPECT_EQ(std::get<RunSection>(cmd.steps[0]).count, 3);
    EXPECT_EQ(std::get<SetNumber>(cmd.steps[1]).name, "COUNT");
    EXPECT_FLOAT_EQ(std::get<SetNumber>(cmd.steps[1]).value, 2.5f);
    EXPECT_EQ(std::get<SimulateSms>(cmd.steps[2]).text, "hi");
}

TEST(ScriptCommandLine, StringValuesAreCutTo160Characters)
{
    // The value is cut from 300 characters to 160, and the name is upper-cased.
    const auto parsed = parseCommandLine({"run", "s.txt", "--string", "a$=" + std::string(300, 'x')});
    ASSERT_TRUE(parsed.command);
    EXPECT_EQ(std::get<SetString>(parsed.command->steps[0]).text.size(), 160u);
    EXPECT_EQ(std::get<SetString>(parsed.command->steps[0]).name, "A$");
}

TEST(ScriptRunner, RunsStepsInOrderAndPrintsVariables)
{
    // TIMER:3 prints count 3. --set count=10 then one more TIMER run gives 11, which the --vars
    // listing confirms.
    const auto r = run({"run", kScripts + "/counter.txt", "--no-minimiser-log", "--section", "TIMER:3", "--set",
                        "count=10", "--section", "timer", "--call", "0831234567", "--sms", "0821112222",
                        "line one\nline two", "--ussd", "Balance R5", "--gprs", "PING", "--vars"});
    EXPECT_EQ(r.status, kSucceeded) << r.err;
    const auto out = lines(r.out);
    const std::vector<std::string> expectedStart{
        "SMS to: 0820000000, count 3",
        "SMS to: 0820000000, count 11",
        "Simulate incoming call from: 0831234567",
        "Simulate incoming SMS from: 0821112222 with message: \"line one",
        "line two\"",
        "Simulate incoming USSD: Balance R5",
        "Simulate incoming GPRS: PING",
    };
    ASSERT_GE(out.size(), expectedStart.size());
    // The SMS text holds a newline, so it prints over two lines; in the --vars listing it appears
    // escaped as \n.
    EXPECT_EQ(std::vector<std::string>(out.begin(), out.begin() + 7), expectedStart);
    EXPECT_TRUE(contains(r.out, "\nCOUNT=11\nCALLS=1\n"));
    EXPECT_TRUE(contains(r.out, "\nTIMER_INTERVAL=1000\n"));
    EXPECT_TRUE(contains(r.out, "\nSMS_MESSAGE$=line one\\nline two\n"));
    EXPECT_TRUE(contains(r.out, "\nNAME$=unit\nLAST$=line one\\nline two\nBALANCE$=Balance R5\nDATA$=PING\n"));
    // Numeric slots first, in slot order, then the strings.
    EXPECT_LT(r.out.find("PROGRAM_ERRORS=0"), r.out.find("COUNT=11"));
    EXPECT_LT(r.out.find("COUNT=11"), r.out.find("INCOMING_NUMBER$=0831234567"));
}

TEST(ScriptRunner, MinimiserLogComesFirstUnlessSuppressed)
{
    // Without --no-minimiser-log the output starts with the minimiser log and ends with the
    // script's own output.
    const auto withLog = run({"run", kScripts + "/counter.txt", "--section", "TIMER:3"});
    EXPECT_EQ(withLog.status, kSucceeded);
    const auto out = lines(withLog.out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.front(), "---------- Minimising STARTUP code ----------");
    EXPECT_EQ(out.back(), "SMS to: 0820000000, count 3");
    EXPECT_TRUE(contains(withLog.out, "\nTotal Memory used: "));

    const auto minimised = run({"minimise", kScripts + "/counter.txt"});
    EXPECT_EQ(minimised.status, kSucceeded);
    // The log is exactly what the minimise command prints.
    EXPECT_EQ(withLog.out.substr(0, minimised.out.size()), minimised.out);
}

TEST(ScriptRunner, ScriptErrorEndsTheRunButVariablesArePrinted)
{
    // The first TIMER run stops with an error, so no later step runs; --vars still prints and
    // shows PROGRAM_ERRORS=1.
    const auto r = run({"run", kScripts + "/broken_timer.txt", "--no-minimiser-log", "--section", "TIMER:2", "--set",
                        "X=100", "--vars"});
    EXPECT_EQ(r.status, kScriptError);
    const auto out = lines(r.out);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[0], "Error on line 1 when processing 'number' --> 5 = 3");
    EXPECT_TRUE(contains(r.out, "\nX=2\n")) << "the second TIMER run and --set are not performed";
    EXPECT_TRUE(contains(r.out, "PROGRAM_ERRORS=1\n"));
}

TEST(ScriptRunner, StartupErrorStopsBeforeTheSteps)
{
    const auto r = run({"run", kScripts + "/broken_startup.txt", "--no-minimiser-log", "--section", "TIMER"});
    EXPECT_EQ(r.status, kScriptError);
    // A STARTUP error prints two lines and nothing from the TIMER step.
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{"Error on line 0 --> #3C = (1", "Expected: )"}));
}

TEST(ScriptRunner, SeedMakesShakeAndRandomRepeatable)
{
    const std::vector<std::string> args{
        "run",   kScripts + "/counter.txt", "--no-minimiser-log", "--seed", "42", "--shake", "3", "--shake", "0",
        "--vars"};
    // Two runs with the same seed must print the same text up to the first "RTC_".
    const auto a = run(args);
    const auto b = run(args);
    EXPECT_EQ(a.status, kSucceeded);
    EXPECT_EQ(a.out.substr(0, a.out.find("RTC_")), b.out.substr(0, b.out.find("RTC_")));
    EXPECT_TRUE(contains(a.out, "\nMOVED=2\n"));

    // At the bottom the strength equals ACC_THRESHOLD: values change, MOVEMENT does not run.
    const auto bottom = run({"run", kScripts + "/counter.txt", "--no-minimiser-log", "--shake", "10", "--vars"});
    // --shake 10 leaves MOVED at 0, while the shakes at 3 and 0 above leave it at 2.
    EXPECT_TRUE(contains(bottom.out, "\nMOVED=0\n"));
}

TEST(ScriptRunner, UnknownVariableOrUnreadableFileIsAUsageError)
{
    // Variable names are checked against the script before anything runs, so standard output stays
    // empty.
    auto r = run({"run", kScripts + "/counter.txt", "--set", "NOPE=1"});
    EXPECT_EQ(r.status, kUsageError);
    EXPECT_TRUE(r.out.empty()) << "nothing runs before the names are checked";
    EXPECT_TRUE(contains(r.err, "NOPE"));

    // COUNT$ is refused as well: the script has no string variable of that name.
    r = run({"run", kScripts + "/counter.txt", "--string", "COUNT$=x"});
    EXPECT_EQ(r.status, kUsageError);

    // A missing file and a folder are both usage errors, each with exactly one line on standard
    // error.
    for (const auto& missing : std::vector<std::string>{kScripts + "/no-such-file.txt", kScripts}) {
        r = run({"run", missing});
        EXPECT_EQ(r.status, kUsageError) << missing;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

TEST(ScriptRunner, FailuresGiveOneLineOnStandardError)
{
    const std::string counter = kScripts + "/counter.txt";
    // Line breaks in paths or names must not split the message, and no carriage return may be left
    // in it.
    const std::vector<std::vector<std::string>> cases{
        {"run", kScripts + "/no\nsuch.txt"},         {"minimise", kScripts + "/no\nsuch.txt"},
        {"image", kScripts + "/no\nsuch.txt"},       {"run", counter, "--set", "NO\nPE=1"},
        {"run", counter, "--string", "NO\r\nPE$=1"}, {"image", counter, "-o", "/nonexistent-dir/\n/x.bin"},
    };
    for (const auto& args : cases) {
        const auto r = run(args);
        EXPECT_EQ(r.status, kUsageError) << ::testing::PrintToString(args);
        EXPECT_TRUE(r.out.empty()) << ::testing::PrintToString(args);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
    }
}

TEST(ScriptRunner, ImageThatCannotBeWrittenToStandardOutputIsReported)
{
    const auto parsed = parseCommandLine({"image", kScripts + "/counter.txt"});
    ASSERT_TRUE(parsed.command);
    std::ostringstream out, err;
    // With badbit set, writing the image fails; this must be a usage error with a one-line
    // message.
    out.setstate(std::ios::badbit);
    EXPECT_EQ(executeCommand(*parsed.command, out, err), kUsageError);
    const std::string message = err.str();
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
}

TEST(ScriptRunner, ImageIsTheWholeProgramMemory)
{
    const auto r = run({"image", kScripts + "/counter.txt"});
    ASSERT_EQ(r.status, kSucceeded);
    // The image is always 16384 bytes, however short the script.
    ASSERT_EQ(r.out.size(), 16384u);
    // The expected prefix holds a NUL byte, so it is built with an explicit length of 27; a plain
    // C string would stop at the NUL.
    EXPECT_EQ(r.out.substr(0, 27), std::string("#3C = 0\n$05 = \"unit\"\0#3C++\n", 27));

    const auto path = std::filesystem::temp_directory_path() / "tarvolink_script_image_test.bin";
    const auto toFile = run({"image", kScripts + "/counter.txt", "-o", path.string()});
    EXPECT_EQ(toFile.status, kSucceeded);
    // With -o, nothing goes to standard output, and the file holds the same bytes.
    EXPECT_TRUE(toFile.out.empty());
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, r.out);
    std::filesystem::remove(path);

    const auto unwritable = run({"image", kScripts + "/counter.txt", "-o", "/nonexistent-dir/x.bin"});
    EXPECT_EQ(unwritable.status, kUsageError);
}

TEST(ScriptRunner, ANameLeftWithoutASlotIsAScriptErrorWhenReached)
{
    // One name more than the user slots of each table.
    struct Case {
        const char* what;
        int names;
        std::string (*line)(int);
    };
    // Each table gets names 1 to N, then DONE; the N-th name is the first to find no free slot.
    const Case cases[] = {
        {"numeric", 196,
         [](int k) {
             std::string line = "V";
             line += std::to_string(k);
             line += " = 1";
             return line;
         }},
        {"string", 26,
         [](int k) {
             std::string line = "S";
             line += std::to_string(k);
             line += "$ = \"a\"";
             return line;
         }},
    };
    // The process id in the file name keeps parallel test runs from sharing the file.
    const auto path =
        std::filesystem::temp_directory_path() / ("tarvolink_script_full_table_" + std::to_string(::getpid()) + ".txt");
    for (const Case& c : cases) {
        std::string text = "//~~STARTUP\n";
        for (int k = 1; k <= c.names; ++k)
            text += c.line(k) + "\n";
        text += "DONE = 1\n";
        std::ofstream(path, std::ios::binary) << text;
        const auto r = run({"run", path.string(), "--no-minimiser-log"});
        EXPECT_EQ(r.status, kScriptError) << c.what;
        const auto out = lines(r.out);
        ASSERT_FALSE(out.empty()) << c.what;
        EXPECT_EQ(out[0], "Error on line " + std::to_string(c.names - 1) + " --> " + c.line(c.names)) << c.what;
    }
    std::filesystem::remove(path);
}

// Shell command lines around the program: pipes in, devices and folders refused.
TEST(ScriptRunnerProgram, ReadsPipesAndRefusesDevicesAndFolders)
{
    const std::string program = TARVOLINK_SCRIPT_PATH;
    const std::string counter = kScripts + "/counter.txt";
    struct Case {
        std::string command;
        int status;
        const char* message;  // expected on standard error, "" for none
    };
    // Piped input, redirected input and process substitution all work silently; /dev/null, a
    // character device, and the fixture folder fail with status 2 and a reason.
    const std::vector<Case> cases{
        {"cat " + counter + " | " + program + " run /dev/stdin --section TIMER", 0, ""},
        {program + " run /dev/stdin --section TIMER < " + counter, 0, ""},
        {program + " run <(cat " + counter + ") --section TIMER", 0, ""},
        {program + " run /dev/null", 2, "not a file or a pipe"},
        {program + " run " + kScripts, 2, "a folder"},
    };
    for (const auto& c : cases) {
        // bash is needed for the process substitution. "2>&1 >/dev/null" sends standard error into
        // the pipe and discards standard output; in the other order both would be discarded.
        const std::string command = "bash -c '" + c.command + " 2>&1 >/dev/null'";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string err;
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            err += buffer;
        const int status = pclose(pipe);
        EXPECT_EQ(WEXITSTATUS(status), c.status) << c.command << ": " << err;
        EXPECT_TRUE(contains(err, c.message)) << c.command << ": " << err;
        // A successful run must write nothing to standard error.
        if (c.status == 0) {
            EXPECT_EQ(err, "") << c.command;
        }
    }
}

// The program itself: exit statuses and the one-line message on standard error.
TEST(ScriptRunnerProgram, ExitStatusesAndMessages)
{
    struct Case {
        std::string args;
        int status;
    };
    const std::vector<Case> cases{
        {"run " + kScripts + "/counter.txt --section TIMER", 0},
        {"run " + kScripts + "/broken_timer.txt --section TIMER", 1},
        {"run " + kScripts + "/counter.txt --bogus", 2},
        {"run /no/such/file.txt", 2},
        {"--help", 0},
    };
    for (const auto& c : cases) {
        // Same redirection: only standard error is read back.
        const std::string command = std::string(TARVOLINK_SCRIPT_PATH) + " " + c.args + " 2>&1 >/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string err;
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            err += buffer;
        const int status = pclose(pipe);
        EXPECT_EQ(WEXITSTATUS(status), c.status) << c.args;
        // Exactly one line on standard error for status 2 and none for 0 or 1, which covers --help
        // succeeding silently.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.status == 2 ? 1 : 0) << c.args << ": " << err;
    }
}

}  // namespace
}  // namespace tarvolink::script
