// The command line of tarvolink-link settings get and apply.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/tarvolink-link/cli_args.h"

using namespace tarvolink::link;

namespace {

using Args = std::vector<std::string>;

TEST(SettingsCommandLine, Accepted)
{
    // What one accepted command line must parse to; an empty `output` means no -o or --output was
    // given.
    struct Case {
        Args args;
        bool apply;
        std::string file;
        bool includePassword;
        bool dryRun;
        std::optional<std::string> output;
    };
    // Global options may come before the command or between its words, --output=- keeps "-" as the
    // text, and --wait and --timeout are accepted here without being checked.
    const Case cases[] = {
        {{"settings", "get"}, false, "", false, false, {}},
        {{"settings", "get", "-o", "u.ini", "--include-password"}, false, "", true, false, "u.ini"},
        {{"--include-password", "settings", "--output=-", "get", "--wait", "2"}, false, "", true, false, "-"},
        {{"settings", "apply", "u.ini"}, true, "u.ini", false, false, {}},
        {{"settings", "apply", "--dry-run", "u.ini", "--timeout", "50"}, true, "u.ini", false, true, {}},
    };
    for (const Case& c : cases) {
        LinkCommandLine cl;
        std::string error;
        // ASSERT stops at the first line that does not parse and prints the parser's message.
        ASSERT_EQ(parseLinkCommandLine(c.args, cl, error), ParseOutcome::Run) << error;
        EXPECT_EQ(cl.command, LinkCommand::Settings);
        EXPECT_EQ(cl.settings.apply, c.apply);
        EXPECT_EQ(cl.settings.file, c.file);
        EXPECT_EQ(cl.settings.includePassword, c.includePassword);
        EXPECT_EQ(cl.settings.dryRun, c.dryRun);
        EXPECT_EQ(cl.console.output, c.output);
    }
}

// Every line must be a usage error carrying exactly this message, so rewording a message means
// changing it here too.
TEST(SettingsCommandLine, UsageErrors)
{
    // The last rows show that a flag repeated with the same meaning is still an error and that
    // status rejects a settings-only flag.
    const struct {
        Args args;
        const char* error;
    } cases[] = {
        {{"settings"}, "settings needs get or apply FILE"},
        {{"settings", "put"}, "settings takes get or apply FILE, not \"put\""},
        {{"settings", "apply"}, "settings apply needs a FILE"},
        {{"settings", "apply", "a", "b"}, "settings apply takes one file, got \"b\" as well"},
        {{"settings", "get", "a"}, "settings get takes no file, got \"a\" (-o FILE writes one)"},
        {{"settings", "get", "--dry-run"}, "--dry-run only applies to settings apply"},
        {{"settings", "apply", "a", "-o", "b"}, "-o only applies to settings get"},
        {{"settings", "apply", "a", "--include-password"}, "--include-password only applies to settings get"},
        {{"status", "--dry-run"}, "--dry-run only applies to settings"},
        {{"settings", "get", "--include-password", "--include-password"}, "--include-password is given twice"},
    };
    for (const auto& c : cases) {
        LinkCommandLine cl;
        std::string error;
        EXPECT_EQ(parseLinkCommandLine(c.args, cl, error), ParseOutcome::UsageError) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
