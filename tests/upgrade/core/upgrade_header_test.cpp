// Reading an upgrade file's header and the two programs' acceptance checks.

#include <gtest/gtest.h>

#include <string>

#include "upgrade/core/upgrade_header.h"

namespace tarvolink::upgrade {
namespace {

// Wraps the string's bytes as a uint8_t span of exactly text.size() bytes, so embedded NULs and
// bytes past them still reach readUpgradeHeader.
UpgradeHeader read(const std::string& text)
{
    return readUpgradeHeader({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

// The name becomes the gtest case name through the lambda at the end of the instantiation; bytes
// is the raw start of a file, and product and version are what the reader must return.
struct HeaderCase {
    const char* name;
    std::string bytes;
    std::string product;
    std::string version;
};

class UpgradeHeaderRead : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(UpgradeHeaderRead, ProductAndVersion)
{
    const HeaderCase& c = GetParam();
    const UpgradeHeader header = read(c.bytes);
    EXPECT_EQ(header.product, c.product);
    EXPECT_EQ(header.version, c.version);
}

// Plain pads 14 characters with 242 NULs to fill 256 bytes. Quoted shows surrounding quotes being
// stripped, and RestIgnored shows that only the first two fields count. NulEndsTheText is built
// with an explicit length of 14 so its NUL survives, and nothing after that NUL is read.
// LoneQuoteStays shows that a single quote character is kept, not stripped. In
// FullHeaderWithoutNul, 10 + 246 bytes fill the 256, so IMAGEBYTES lies beyond the header.
INSTANTIATE_TEST_SUITE_P(
    Headers, UpgradeHeaderRead,
    ::testing::Values(HeaderCase{"Plain", std::string("Tarvolink,3.10") + std::string(242, '\0'), "Tarvolink", "3.10"},
                      HeaderCase{"Quoted", "\"Tarvolink\",\"3.10\"", "Tarvolink", "3.10"},
                      HeaderCase{"RestIgnored", "KipuII,2.5,built 2026,extra", "KipuII", "2.5"},
                      HeaderCase{"LineBreakEndsAField", "Tarvolink,3.10\r\nnotes", "Tarvolink", "3.10"},
                      HeaderCase{"NulEndsTheText", std::string("Tarvolink\0,9.9", 14), "Tarvolink", ""},
                      HeaderCase{"NoVersion", "Tarvolink", "Tarvolink", ""},
                      HeaderCase{"LoneQuoteStays", "\",\"", "\"", "\""}, HeaderCase{"Empty", "", "", ""},
                      // No NUL in the 256 bytes: the text is all of them, nothing after.
                      HeaderCase{"FullHeaderWithoutNul", "Tarvolink," + std::string(246, '7') + "IMAGEBYTES",
                                 "Tarvolink", std::string(246, '7')}),
    [](const auto& p) { return std::string(p.param.name); });

// unitVersion is the version the unit reported; accepted is the expected result of acceptUpgrade
// for that program.
struct AcceptCase {
    const char* name;
    UpgradeProgram program;
    const char* product;
    const char* version;
    const char* unitVersion;
    bool accepted;
};

class UpgradeAccept : public ::testing::TestWithParam<AcceptCase> {};

TEST_P(UpgradeAccept, PerProgram)
{
    const AcceptCase& c = GetParam();
    // The braces build the file's UpgradeHeader from product and version.
    EXPECT_EQ(acceptUpgrade(c.program, {c.product, c.version}, c.unitVersion), c.accepted);
}

constexpr auto kWorkbench = UpgradeProgram::Workbench;
constexpr auto kConsole = UpgradeProgram::Console;

// In these cases the workbench accepts exactly "Tarvolink" whatever the versions. The console
// accepts "Tarvolink" or "KipuII" when the file's major version matches the unit's, so "3x"
// against "3.05" passes. The console refuses when either version is empty, and both programs
// compare product names case-sensitively.
INSTANTIATE_TEST_SUITE_P(
    Checks, UpgradeAccept,
    ::testing::Values(AcceptCase{"WorkbenchTarvolink", kWorkbench, "Tarvolink", "9.0", "", true},
                      AcceptCase{"WorkbenchIgnoresVersions", kWorkbench, "Tarvolink", "", "3.05", true},
                      AcceptCase{"WorkbenchRefusesKipu", kWorkbench, "KipuII", "3.1", "3.05", false},
                      AcceptCase{"WrongCaseRefused", kWorkbench, "tarvolink", "3.1", "", false},
                      AcceptCase{"ConsoleTarvolinkSameMajor", kConsole, "Tarvolink", "3.10", "3.05", true},
                      AcceptCase{"ConsoleKipuSameMajor", kConsole, "KipuII", "3x", "3.05", true},
                      AcceptCase{"ConsoleOtherMajor", kConsole, "Tarvolink", "4.00", "3.05", false},
                      AcceptCase{"ConsoleUnitVersionUnknown", kConsole, "Tarvolink", "3.10", "", false},
                      AcceptCase{"ConsoleFileVersionEmpty", kConsole, "Tarvolink", "", "3.05", false},
                      AcceptCase{"ConsoleWrongCase", kConsole, "KIPUII", "3.1", "3.05", false},
                      AcceptCase{"ConsoleOtherProduct", kConsole, "Kipu", "3.1", "3.05", false}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tarvolink::upgrade
