// The transfer commands' part of the tarvolink-link command line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/tarvolink-link/cli_args.h"

namespace tarvolink::link {
namespace {

using Args = std::vector<std::string>;

// The defaults show where a case leaves an option out: wait 5, product Workbench, yes false, no
// virtual unit.
TEST(TransferCommandLine, CommandsFilesAndOptionsInAnyOrder)
{
    struct Case {
        Args args;
        LinkCommand command;
        std::string file;
        upgrade::UpgradeProgram product;
        bool yes;
        int wait;
        bool virtualUnit;
    };
    using upgrade::UpgradeProgram;
    // "--" ends the options, so "--odd.fw" after it is taken as the file.
    const Case cases[] = {
        {{"download", "a.txt"}, LinkCommand::Download, "a.txt", UpgradeProgram::Workbench, false, 5, false},
        {{"--virtual-unit", "download", "--wait", "9", "a.txt"},
         LinkCommand::Download,
         "a.txt",
         UpgradeProgram::Workbench,
         false,
         9,
         true},
        {{"--wait", "2", "delete-code"}, LinkCommand::DeleteCode, "", UpgradeProgram::Workbench, false, 2, false},
        {{"upgrade", "u.fw"}, LinkCommand::Upgrade, "u.fw", UpgradeProgram::Workbench, false, 5, false},
        {{"--yes", "upgrade", "--product", "console", "u.fw"},
         LinkCommand::Upgrade,
         "u.fw",
         UpgradeProgram::Console,
         true,
         5,
         false},
        {{"upgrade", "--product=workbench", "--", "--odd.fw"},
         LinkCommand::Upgrade,
         "--odd.fw",
         UpgradeProgram::Workbench,
         false,
         5,
         false},
    };
    for (const Case& c : cases) {
        LinkCommandLine cl;
        std::string error;
        // The first argument labels which case failed.
        ASSERT_EQ(parseLinkCommandLine(c.args, cl, error), ParseOutcome::Run) << c.args.front() << ": " << error;
        EXPECT_EQ(cl.command, c.command) << c.args.front();
        EXPECT_EQ(cl.transfer.file, c.file);
        EXPECT_EQ(cl.transfer.product, c.product);
        EXPECT_EQ(cl.transfer.yes, c.yes);
        EXPECT_EQ(cl.waitSeconds, c.wait);
        EXPECT_EQ(cl.link.virtualUnit, c.virtualUnit);
    }
}

// Refused here: download without a file or with two files, delete-code with a file, --yes or
// --product outside upgrade, the product name "Console" in another case, --product with no value,
// --yes=1, --wait of -1 or 86401, --timeout with upgrade, and upgrade without a file.
TEST(TransferCommandLine, UsageErrorsAreOneLine)
{
    const Args cases[] = {
        {"download"},
        {"download", "a.txt", "b.txt"},
        {"delete-code", "a.txt"},
        {"download", "a.txt", "--yes"},
        {"delete-code", "--product", "console"},
        {"upgrade", "u.fw", "--product", "Console"},
        {"upgrade", "u.fw", "--product"},
        {"upgrade", "u.fw", "--yes=1"},
        {"upgrade", "u.fw", "--wait", "-1"},
        {"download", "a.txt", "--wait=86401"},
        {"upgrade", "u.fw", "--timeout", "100"},
        {"upgrade"},
    };
    for (const Args& args : cases) {
        LinkCommandLine cl;
        std::string error;
        EXPECT_EQ(parseLinkCommandLine(args, cl, error), ParseOutcome::UsageError) << args.back();
        EXPECT_FALSE(error.empty());
        // The error must fit on one line.
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

// Words after send are kept as lines to send, even when they are transfer command names.
TEST(TransferCommandLine, OtherCommandsAreLeftToTheirParser)
{
    // A line "upgrade" for send stays a line.
    LinkCommandLine cl;
    std::string error;
    ASSERT_EQ(parseLinkCommandLine(Args{"send", "upgrade"}, cl, error), ParseOutcome::Run);
    EXPECT_EQ(cl.command, LinkCommand::Send);
    EXPECT_EQ(cl.lines, Args{"upgrade"});
    // cl is reused, and --timeout before the command is accepted for send.
    ASSERT_EQ(parseLinkCommandLine(Args{"--timeout", "300", "send", "download"}, cl, error), ParseOutcome::Run);
    EXPECT_EQ(cl.command, LinkCommand::Send);
}

}  // namespace
}  // namespace tarvolink::link
