#include "workbench/core/script_file.h"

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
    if (path.native().find('.') != fs::path::string_type::npos)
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
    SaveResult result{SaveOutcome::Saved, savePathFor(path)};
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
        if (c != '\r' && c != '\n') {
            out.push_back(c);
            continue;
        }
        out.append("\r\n");
        if (i + 1 < n) {
            const char next = bytes[++i];
            if (next != '\r' && next != '\n')
                out.push_back(next);
        }
    }
    return out;
}

SectionTexts splitSections(std::string_view text)
{
    SectionTexts sections;
    size_t pos = text.find(kMarkerStart);
    while (pos != std::string_view::npos) {
        const std::string_view rest = text.substr(pos);
        int known = -1;
        for (size_t k = 0; k < kSectionMarkers.size(); ++k) {
            if (rest.starts_with(kSectionMarkers[k])) {
                known = static_cast<int>(k);
                break;
            }
        }
        if (known < 0) {
            // Unknown marker: it and its text up to the next marker go.
            pos = text.find(kMarkerStart, pos + kMarkerStart.size());
            continue;
        }
        std::string& section = sections[static_cast<size_t>(known)];
        const size_t lineEnd = text.find('\n', pos);
        if (lineEnd == std::string_view::npos) {
            section.clear();
            break;
        }
        const size_t begin = lineEnd + 1;
        const size_t next = text.find(kMarkerStart, begin);
        const size_t end = next == std::string_view::npos ? text.size() : next;
        section.assign(text.substr(begin, end - begin));
        pos = next;
    }
    return sections;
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
    result.sections = splitSections(normaliseLineBreaks(bytes));
    return result;
}

}  // namespace tarvolink::workbench
