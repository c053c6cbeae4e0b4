// Replacing a file whole: writers that meet at the same file, and whatever a
// crashed writer left beside it.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "console/core/safe_file.h"
#include "tests/console/core/temp_folder.h"

namespace tarvolink::console {
namespace {

namespace fs = std::filesystem;

using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

// A whole text of one writer: `size` times its letter.
bool wholeTextOfOneWriter(const std::string& text, size_t size)
{
    // The size check comes first, so front() is never reached on an empty read; an empty or short
    // read counts as torn.
    return text.size() == size && text.find_first_not_of(text.front()) == std::string::npos;
}

TEST(SafeFile, TwoWritersAtOnceEachPutAWholeFileInPlace)
{
    TempFolder dir;
    const fs::path target = dir.path() / "coords.txt";
    constexpr size_t kSize = 256 * 1024;
    constexpr int kRounds = 60;
    writeFile(target, std::string(kSize, 'o'));

    // writing tells the reader when to stop. The counters are atomic because several threads
    // update them at once.
    std::atomic<bool> writing{true};
    std::atomic<int> failures{0};
    std::atomic<int> tornReads{0};
    // Each writer has its own error string, indexed by its number, so no two threads write to the
    // same string.
    std::vector<std::string> errors(2);
    // The reader keeps reading while the writers run. Any text that isn't the full size in a
    // single letter counts as a torn read.
    std::thread reader([&] {
        while (writing.load())
            if (!wholeTextOfOneWriter(readFile(target), kSize))
                ++tornReads;
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w)
        writers.emplace_back([&, w] {
            const std::string text(kSize, w == 0 ? 'a' : 'b');
            for (int round = 0; round < kRounds; ++round)
                if (!replaceFileContents(target, text, errors[static_cast<size_t>(w)]))
                    ++failures;
        });
    for (std::thread& t : writers)
        t.join();
    // The reader is stopped only after both writers finish, so it reads through every replacement.
    writing = false;
    reader.join();

    EXPECT_EQ(failures.load(), 0) << errors[0] << errors[1];
    EXPECT_EQ(tornReads.load(), 0);
    const std::string last = readFile(target);
    // The last text must be one writer's whole text, not the starting 'o' text.
    EXPECT_TRUE(wholeTextOfOneWriter(last, kSize) && last.front() != 'o');
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// What a crashed writer of the old fixed-name scheme may have left at "<file>.~".
enum class Leftover { File, Folder, LinkToAnotherFile };

// The leftover test runs once for each Leftover value.
class SafeFileLeftover : public ::testing::TestWithParam<Leftover> {};

TEST_P(SafeFileLeftover, IsNeitherUsedNorTouched)
{
    TempFolder dir;
    const fs::path target = dir.path() / "coords.txt";
    // A file, folder or link already at this name must not get in the way of a replacement.
    const fs::path leftover = dir.path() / "coords.txt.~";
    const fs::path other = dir.path() / "other.txt";
    writeFile(target, "Home,1,2\n");
    writeFile(other, "someone else's\n");
    switch (GetParam()) {
    case Leftover::File:
        writeFile(leftover, "half a fi");
        break;
    case Leftover::Folder:
        fs::create_directory(leftover);
        break;
    case Leftover::LinkToAnotherFile:
        fs::create_symlink(other, leftover);
        break;
    }

    std::string error;
    // The replacement must succeed with the leftover present. The checks below expect the target
    // to be a plain file with the new text and the other file to be unchanged. The leftover must
    // still exist, checked with symlink_status so a link is not followed.
    ASSERT_TRUE(replaceFileContents(target, "Office,3,4\n", error)) << error;
    EXPECT_EQ(readFile(target), "Office,3,4\n");
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(readFile(other), "someone else's\n");
    EXPECT_TRUE(fs::exists(fs::symlink_status(leftover)));
    if (GetParam() == Leftover::File) {
        EXPECT_EQ(readFile(leftover), "half a fi");
    }
}

INSTANTIATE_TEST_SUITE_P(Leftovers, SafeFileLeftover,
                         ::testing::Values(Leftover::File, Leftover::Folder, Leftover::LinkToAnotherFile));

TEST(SafeFile, EveryTemporaryNameIsNewAndBesideTheFile)
{
    TempFolder dir;
    const fs::path target = dir.path() / "trips.xlsx";
    // Two calls for the same target must give different names. Each must sit in the target's
    // folder, start with the file name and "~", and not exist yet.
    const fs::path first = temporaryPathFor(target);
    const fs::path second = temporaryPathFor(target);
    EXPECT_NE(first, second);
    for (const fs::path& temporary : {first, second}) {
        EXPECT_EQ(temporary.parent_path(), target.parent_path());
        EXPECT_TRUE(temporary.filename().string().starts_with("trips.xlsx.~")) << temporary;
        EXPECT_FALSE(fs::exists(temporary));
    }
}

}  // namespace
}  // namespace tarvolink::console
