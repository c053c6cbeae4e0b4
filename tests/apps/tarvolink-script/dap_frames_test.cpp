/*
 * Tests the frame reader and the source line map. FrameReader takes bytes through feed and hands
 * out one whole body per call to next; it answers NeedMore while no frame is complete, and
 * BadLength or BadHeader for a faulty header, after which the frames that follow are still read.
 * Every byte case is fed in chunks of 1, of 5 and all at once, and must give the same bodies each
 * way. SourceLines splits a script into sections at its //~~ marker lines and maps file lines to
 * section lines and back, checked here by the text each line holds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/tarvolink-script/dap_frames.h"
#include "apps/tarvolink-script/dap_source_lines.h"

namespace tarvolink::script::dap {
namespace {

// Bodies in the order read, and every outcome that was neither a body nor NeedMore.
struct Read {
    std::vector<std::string> bodies;
    std::vector<FrameOutcome> faults;
};

// Feeds the bytes `chunk` at a time, taking everything whole after each.
Read readAll(const std::string& bytes, size_t chunk)
{
    Read read;
    FrameReader reader;
    std::string body;
    // After each chunk, next is called until NeedMore, so a chunk holding several frames gives all
    // of them.
    for (size_t at = 0; at < bytes.size(); at += chunk) {
        reader.feed(std::string_view(bytes).substr(at, chunk));
        for (FrameOutcome o = reader.next(body); o != FrameOutcome::NeedMore; o = reader.next(body)) {
            if (o == FrameOutcome::Body)
                read.bodies.push_back(body);
            else
                read.faults.push_back(o);
        }
    }
    return read;
}

TEST(DapFrames, ReadsBodiesHoweverTheBytesArrive)
{
    struct Case {
        std::string bytes;
        std::vector<std::string> bodies;
        std::vector<FrameOutcome> faults;
    };
    using O = FrameOutcome;
    // Header names match in any case, spaces around the value are allowed, and other fields may
    // stand beside Content-Length. The body is taken by count, so CR LF pairs and a NUL inside it
    // stay. A non-number or 1048577 is BadLength, and the frame is skipped. A line without a
    // colon, a header without Content-Length, or 3000 bytes with no header end is BadHeader. A
    // frame cut short gives nothing.
    const Case cases[] = {
        {frame("{}") + frame("{\"a\":1}"), {"{}", "{\"a\":1}"}, {}},
        {"content-length:2\r\n\r\n{}", {"{}"}, {}},
        {"Content-Type: application/json\r\nContent-Length:  3 \r\n\r\n[1]", {"[1]"}, {}},
        {frame(""), {""}, {}},
        {frame(std::string("a\r\n\r\nb\0c", 8)), {std::string("a\r\n\r\nb\0c", 8)}, {}},
        {"Content-Length: x1\r\n\r\n{}" + frame("{}"), {"{}"}, {O::BadLength}},
        {"Content-Length: 1048577\r\n\r\n" + frame("{}"), {"{}"}, {O::BadLength}},
        // Read again from the second field.
        {"Content-Length: 1\r\nContent-Length: 1\r\n\r\nx" + frame("{}"), {"x", "{}"}, {O::BadLength}},
        {"Hello\r\n\r\n" + frame("{}"), {"{}"}, {O::BadHeader}},
        {"X: 1\r\n\r\n" + frame("{}"), {"{}"}, {O::BadHeader}},
        {std::string(3000, 'x') + frame("{}"), {"{}"}, {O::BadHeader}},
        {frame("{}").substr(0, 10), {}, {}},
    };
    for (const Case& c : cases) {
        // A chunk one byte longer than the input delivers it in a single feed.
        for (const size_t chunk : {size_t{1}, size_t{5}, c.bytes.size() + 1}) {
            const Read read = readAll(c.bytes, chunk);
            EXPECT_EQ(read.bodies, c.bodies) << c.bytes.substr(0, 60) << " by " << chunk;
            // A long header may be noticed more than once when it comes in pieces.
            ASSERT_GE(read.faults.size(), c.faults.empty() ? 0u : 1u) << c.bytes.substr(0, 60);
            if (!c.faults.empty())
                EXPECT_EQ(read.faults.front(), c.faults.front()) << c.bytes.substr(0, 60) << " by " << chunk;
            else
                EXPECT_TRUE(read.faults.empty()) << c.bytes.substr(0, 60) << " by " << chunk;
        }
    }
}

// 100 runs of 1000 bytes with no header end: whatever the reader keeps must never exceed
// kMaxHeaderBytes.
TEST(DapFrames, HoldsNoMoreThanAHeaderWhileNoneIsWhole)
{
    FrameReader reader;
    std::string body;
    for (int i = 0; i < 100; ++i) {
        reader.feed(std::string(1000, 'y'));
        while (reader.next(body) != FrameOutcome::NeedMore) {
        }
        EXPECT_LE(reader.pending(), kMaxHeaderBytes);
    }
}

// File lines against section lines, checked by the texts the lines hold.
TEST(DapSourceLines, MapsFileLinesToSectionLines)
{
    // LF, CR LF after a leading blank line, lone CR with text before the first marker, a TIMER
    // marker given twice, and marker lines with names the others do not use.
    const std::string files[] = {
        "//~~STARTUP\nA = 1\n\nB = 2\n//~~TIMER\nA++\n",
        "\n//~~STARTUP\r\nA = 1\r\n//~~TIMER\r\n\r\nA++\r\n",
        "note\rmore\r//~~STARTUP\rA = 1\rB = 2\r//~~TIMER\rA++",
        "//~~TIMER\nOLD = 1\n//~~STARTUP\nA = 1\n//~~TIMER\nNEW = 1\nNEW++\n",
        "//~~STARTUPX\nA = 1\n//~~BOGUS\nX = 1\n//~~SMS\nS$ = SMS_MESSAGE$\n",
    };
    for (const std::string& file : files) {
        const SourceLines lines(file);
        // Lines of the file as an editor splits them (CR LF, LF, CR).
        std::vector<std::string> fileLines(1);
        for (size_t i = 0; i < file.size(); ++i) {
            if (file[i] == '\r' || file[i] == '\n') {
                if (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n')
                    ++i;
                fileLines.emplace_back();
            } else {
                fileLines.back() += file[i];
            }
        }
        for (int section = 0; section < engine::kSectionCount; ++section) {
            const std::string normalised = workbench::normaliseLineBreaks(lines.sections()[section]);
            std::vector<std::string> sectionLines(1);
            for (size_t i = 0; i < normalised.size(); ++i) {
                // Any CR left after normalising is dropped, so only LF splits section lines.
                if (normalised[i] == '\r')
                    continue;
                if (normalised[i] == '\n')
                    sectionLines.emplace_back();
                else
                    sectionLines.back() += normalised[i];
            }
            // An empty section has no lines to map.
            if (normalised.empty())
                continue;
            // Each section line must map to a file line holding the same text and map back to the
            // same section and line.
            for (size_t line = 0; line < sectionLines.size(); ++line) {
                const int at = lines.fileLineOf(section, static_cast<int>(line));
                ASSERT_GE(at, 0) << file << " section " << section << " line " << line;
                EXPECT_EQ(fileLines[static_cast<size_t>(at)], sectionLines[line]) << file;
                const auto back = lines.sectionLineOf(at);
                ASSERT_TRUE(back.has_value());
                EXPECT_EQ(back->section, section);
                EXPECT_EQ(back->line, static_cast<int>(line));
            }
        }
    }
    const SourceLines lines(files[3]);
    EXPECT_FALSE(lines.sectionLineOf(0).has_value());  // the marker
    EXPECT_FALSE(lines.sectionLineOf(1).has_value());  // the TIMER text a later marker replaced
    EXPECT_EQ(lines.fileLineOf(engine::TIMER, 0), 5);
    // A line past the end of the section gives -1.
    EXPECT_EQ(lines.fileLineOf(engine::TIMER, 9), -1);
}

}  // namespace
}  // namespace tarvolink::script::dap
