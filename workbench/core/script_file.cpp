#include "workbench/core/script_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

namespace tarvolink::workbench {

namespace fs = std::filesystem;

const std::array<std::string_view, engine::kSectionCount> kSectionMarkers{
    "//~~STARTUP", "//~~TIMER", "//~~CALL", "//~~SMS", "//~~MOVEMENT", "//~~USSD", "//~~GPRS",
};

const std::string& sectionTextOf(const SectionTexts& sections, int section)
{
    static const std::string kNoText;
    return isSectionNumber(section) ? sections[static_cast<size_t>(section)] : kNoText;
}

namespace {

constexpr std::string_view kMarkerStart = "//~~";

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Creates a file that did not exist before ("x": never reuses someone's file).
File createTemporaryBeside(const fs::path& target, fs::path& tempPath)
{
    static std::atomic<unsigned> counter{0};
    const auto stamp = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 32; ++attempt) {
        const unsigned long long tag =
            stamp ^ (static_cast<unsigned long long>(counter++) << 40) ^ reinterpret_cast<std::uintptr_t>(&counter);
        char suffix[40];
        std::snprintf(suffix, sizeof suffix, ".~save%llx", tag);
        tempPath = target;
        tempPath += suffix;
        if (File f{std::fopen(tempPath.c_str(), "wbx")})
            return f;
        if (errno != EEXIST)
            break;
    }
    return nullptr;
}

bool flushToDisk(std::FILE* f)
{
    if (std::fflush(f) != 0)
        return false;
#if defined(__unix__) || defined(__APPLE__)
    if (::fsync(::fileno(f)) != 0)
        return false;
#endif
    return true;
}

// The fallback of a save that cannot make its temporary file: the existing
// target is written from its start and then cut to the new length, so it is
// never empty in between; only a failure part-way leaves it broken.
SaveOutcome overwriteInPlace(const fs::path& target, std::string_view bytes)
{
    std::error_code ec;
    if (!fs::is_regular_file(target, ec))
        return SaveOutcome::CannotCreate;
    File file{std::fopen(target.c_str(), "r+b")};
    if (!file)
        return SaveOutcome::CannotCreate;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() && flushToDisk(file.get());
#if defined(__unix__) || defined(__APPLE__)
    written = written && ::ftruncate(::fileno(file.get()), static_cast<off_t>(bytes.size())) == 0 &&
              ::fsync(::fileno(file.get())) == 0;
#else
    file.reset();
    fs::resize_file(target, bytes.size(), ec);
    written = written && !ec;
#endif
    const bool closed = std::fclose(file.release()) == 0;
    return written && closed ? SaveOutcome::SavedInPlace : SaveOutcome::InPlaceFailed;
}

// Length of the line break starting at text[i], 0 when there is none: CR LF
// and LF CR are one break of two bytes, LF LF and CR CR two of one.
size_t lineBreakAt(std::string_view text, size_t i)
{
    if (i >= text.size() || (text[i] != '\r' && text[i] != '\n'))
        return 0;
    if (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n') && text[i + 1] != text[i])
        return 2;
    return 1;
}

// Length of the line break the text ends with (breaks read from the left), 0
// when it ends with something else.
size_t trailingLineBreak(std::string_view text)
{
    size_t run = text.size();
    while (run > 0 && (text[run - 1] == '\r' || text[run - 1] == '\n'))
        --run;
    size_t last = 0;
    for (size_t i = run; i < text.size(); i += last)
        last = lineBreakAt(text, i);
    return last;
}

// The line break ending a marker line at text[i]. The writer puts a single
// LF there, and a section's text often starts with CR LF: LF CR counts as
// one break only when something other than an LF follows it.
size_t markerLineBreak(std::string_view text, size_t i)
{
    const size_t length = lineBreakAt(text, i);
    if (length == 2 && text[i] == '\n' && (i + 2 == text.size() || text[i + 2] == '\n'))
        return 1;
    return length;
}

// The section whose marker starts `text`, -1 for none.
int markerAt(std::string_view text)
{
    for (size_t k = 0; k < kSectionMarkers.size(); ++k)
        if (text.starts_with(kSectionMarkers[k]))
            return static_cast<int>(k);
    return -1;
}

}  // namespace

SectionTexts defaultSectionTexts()
{
    return {
        "// Code to execute when unit starts up",
        "// Code to execute every TIMER_INTERVAL milliseconds\n"
        "// e.g. to execute code every 5 seconds, type: TIMER_INTERVAL=5000",
        "// Code to execute when receiving an incoming call",
        "// Code to execute when receiving an SMS",
        "// Code to execute when detecting movement.\n"
        "// The movement intensity is stored in ACC_DETECT, as well as ACC_X, AXX_Y and AXX_Z",
        "// Code to execute when receiving a reply from a USSD string.\n"
        "// Reply is stored in INCOMING_USSD$ string",
        "// Code to execute when receiving GPRS data.\n"
        "// Data is stored in INCOMING_GPRS$ string",
    };
}

fs::path savePathFor(const fs::path& path)
{
    if (path.filename().native().find('.') != fs::path::string_type::npos)
        return path;
    fs::path withExtension = path;
    withExtension += ".txt";
    return withExtension;
}

std::string serialiseDocument(const SectionTexts& sections)
{
    size_t size = 0;
    for (size_t k = 0; k < sections.size(); ++k)
        size += kSectionMarkers[k].size() + 2 + sections[k].size();
    std::string out;
    out.reserve(size);
    for (size_t k = 0; k < sections.size(); ++k) {
        out.push_back('\n');
        out.append(kSectionMarkers[k]);
        out.push_back('\n');
        out.append(sections[k]);
    }
    return out;
}

SaveResult saveDocument(const fs::path& path, const SectionTexts& sections)
{
    SaveResult result{SaveOutcome::Saved, path};
    std::error_code ec;
    fs::path target = result.path;
    if (fs::is_symlink(target, ec)) {
        fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec)
            target = resolved;
    }

    const std::string bytes = serialiseDocument(sections);
    fs::path tempPath;
    File file = createTemporaryBeside(target, tempPath);
    if (!file) {
        result.outcome = overwriteInPlace(target, bytes);
        return result;
    }
    const bool written =
        std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() && flushToDisk(file.get());
    const bool closed = std::fclose(file.release()) == 0;
    if (!written || !closed) {
        fs::remove(tempPath, ec);
        result.outcome = SaveOutcome::WriteFailed;
        return result;
    }

    // A replaced file keeps its permissions.
    const fs::file_status old = fs::status(target, ec);
    if (!ec && fs::exists(old))
        fs::permissions(tempPath, old.permissions(), ec);

    fs::rename(tempPath, target, ec);
    if (ec) {
        fs::remove(tempPath, ec);
        result.outcome = SaveOutcome::CannotReplace;
    }
    return result;
}

std::string normaliseLineBreaks(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 16);
    const size_t n = bytes.size();
    for (size_t i = 0; i < n; ++i) {
        const char c = bytes[i];
        const size_t length = lineBreakAt(bytes, i);
        if (length == 1 && c == '\r') {
            out.append("\r\n");
            continue;
        }
        out.push_back(c);
        if (length == 2)
            out.push_back(bytes[++i]);
    }
    return out;
}

SectionTexts splitSections(std::string_view text)
{
    SectionTexts sections;
    size_t pos = text.find(kMarkerStart);
    while (pos != std::string_view::npos) {
        const int known = markerAt(text.substr(pos));
        if (known < 0) {
            // Unknown marker: it and its text up to the next marker go.
            pos = text.find(kMarkerStart, pos + kMarkerStart.size());
            continue;
        }
        std::string& section = sections[static_cast<size_t>(known)];
        const size_t lineEnd = text.find_first_of("\r\n", pos);
        if (lineEnd == std::string_view::npos) {
            section.clear();
            break;
        }
        const size_t begin = lineEnd + markerLineBreak(text, lineEnd);
        const size_t next = text.find(kMarkerStart, begin);
        size_t end = next == std::string_view::npos ? text.size() : next;
        if (next != std::string_view::npos) {
            // Line breaks are read from the left, so a text of nothing but
            // line breaks is read together with the marker line's own.
            size_t run = end;
            while (run > begin && (text[run - 1] == '\r' || text[run - 1] == '\n'))
                --run;
            if (run == begin)
                run = lineEnd;
            end -= std::min(trailingLineBreak(text.substr(run, end - run)), end - begin);
        }
        section.assign(text.substr(begin, end - begin));
        pos = next;
    }
    return sections;
}

bool holdsSectionMarker(std::string_view text)
{
    for (size_t pos = text.find(kMarkerStart); pos != std::string_view::npos;
         pos = text.find(kMarkerStart, pos + kMarkerStart.size()))
        if (markerAt(text.substr(pos)) >= 0)
            return true;
    return false;
}

OpenResult openDocument(const fs::path& path, OpenSources sources)
{
    OpenResult result{OpenOutcome::Opened, {}};
    std::error_code ec;
    const fs::file_type type = fs::status(path, ec).type();
    const bool readable =
        type == fs::file_type::regular || (type == fs::file_type::fifo && sources == OpenSources::FilesAndPipes);
    if (!readable) {
        result.outcome = OpenOutcome::CannotOpen;
        return result;
    }
    File file{std::fopen(path.c_str(), "rb")};
    if (!file) {
        result.outcome = OpenOutcome::CannotOpen;
        return result;
    }
    std::string bytes;
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        bytes.append(buffer, got);
    if (std::ferror(file.get()))
        result.outcome = OpenOutcome::ReadFailed;
    result.hasSectionMarker = holdsSectionMarker(bytes);
    result.sections = splitSections(normaliseLineBreaks(bytes));
    return result;
}

}  // namespace tarvolink::workbench
