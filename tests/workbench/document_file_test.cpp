#include "workbench/core/document_file.h"

#include <gtest/gtest.h>

#include <set>

namespace tarvolink::workbench {
namespace {

namespace fs = std::filesystem;

TEST(DocumentFile, SaveTargetAndWhetherToAsk)
{
    const std::set<fs::path> existing{"/s/demo.txt", "/home/j.doe/demo.txt", "/s/demo", "/s/old.bas"};
    const auto exists = [&](const fs::path& p) { return existing.count(p) > 0; };
    struct Case {
        fs::path chosen;
        fs::path written;
        bool ask;
    };
    const Case cases[] = {
        {"/s/demo", "/s/demo.txt", true},                    // the dialog asked about "demo", not "demo.txt"
        {"/home/j.doe/demo", "/home/j.doe/demo.txt", true},  // a dot in a folder does not stop ".txt"
        {"/s/new", "/s/new.txt", false},                     // nothing to replace
        {"/s/demo.txt", "/s/demo.txt", false},               // the dialog asked about this very file
        {"/s/old.bas", "/s/old.bas", false},
        {"/s/new.bas", "/s/new.bas", false},
    };
    for (const Case& c : cases) {
        const SaveTarget t = saveTargetFor(c.chosen, exists);
        EXPECT_EQ(t.path, c.written) << c.chosen;
        EXPECT_EQ(t.askReplace, c.ask) << c.chosen;
    }
}

TEST(DocumentFile, TitleShowsFileNameAndUnsavedMark)
{
    EXPECT_EQ(documentTitle("", false), "Tarvolink Control");
    EXPECT_EQ(documentTitle("", true), "Tarvolink Control");
    EXPECT_EQ(documentTitle("/home/j.doe/demo.txt", false), "demo.txt - Tarvolink Control");
    EXPECT_EQ(documentTitle("/home/j.doe/demo.txt", true), "demo.txt* - Tarvolink Control");
}

}  // namespace
}  // namespace tarvolink::workbench
