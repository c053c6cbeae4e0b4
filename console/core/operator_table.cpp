/*
 * Reads the network operator presets from an INI file. settingsIniCandidates lists where the file
 * may be, findSettingsIni picks the first that exists, and readOperators loads one section's
 * key=value lines as named entries. readPreset reads the file anew on each call, finds an entry by
 * name in any letter case and splits its value into APN, user, password and USSD fields.
 */
#include "console/core/operator_table.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "console/core/coord_names.h"
#include "devicelink/core/reply_fields.h"

namespace tarvolink::console {

namespace fs = std::filesystem;

namespace {

bool readFile(const fs::path& file, std::string& text, IniOutcome& outcome, std::string& note)
{
    std::error_code ec;
    // A failed existence check is reported the same as a missing file.
    if (!fs::exists(file, ec) || ec) {
        outcome = IniOutcome::Missing;
        note = "No network presets: " + file.string() + " was not found.";
        return false;
    }
    std::ifstream in(file, std::ios::binary);
    // The is_directory checks make a folder at this path Unreadable instead of reading it as text.
    if (in && !fs::is_directory(file, ec))
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.is_open() || in.bad() || fs::is_directory(file, ec)) {
        outcome = IniOutcome::Unreadable;
        note = "No network presets: " + file.string() + " cannot be read.";
        return false;
    }
    outcome = IniOutcome::Read;
    return true;
}

}  // namespace

std::string_view iniTrimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::vector<OperatorEntry> parseIniSection(std::string_view text, std::string_view section)
{
    // Skips a leading UTF-8 byte order mark so the first line still parses.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    std::vector<OperatorEntry> entries;
    bool inSection = false;
    size_t start = 0;
    // The <= lets a last line without a line end be read; after it start passes the size and the
    // loop stops. CR LF yields an empty line, which is skipped.
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = iniTrimmed(text.substr(start, end - start));
        start = end + 1;

        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            // Section names compare trimmed and in any letter case, so "[ operators ]" can match.
            // A header without "]" ends the current section and opens none.
            inSection = close != std::string_view::npos && sameName(iniTrimmed(line.substr(1, close - 1)), section);
            continue;
        }
        if (!inSection)
            continue;
        // Keys hold blanks and colons ("RSA: Vodacom"); only the first "="
        // splits, so the value keeps every further "=", comma and quote.
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = iniTrimmed(line.substr(0, equals));
        if (key.empty())
            continue;
        // The first of repeated keys wins, compared in any letter case; later ones are ignored.
        bool repeated = false;
        for (const OperatorEntry& e : entries)
            repeated = repeated || sameName(e.name, key);
        if (!repeated)
            entries.push_back({std::string(key), std::string(iniTrimmed(line.substr(equals + 1)))});
    }
    return entries;
}

IniOutcome readOperators(const fs::path& file, std::vector<OperatorEntry>& entries, std::string& note)
{
    entries.clear();
    note.clear();
    std::string text;
    IniOutcome outcome = IniOutcome::Missing;
    if (!readFile(file, text, outcome, note))
        return outcome;
    entries = parseIniSection(text);
    // A file without entries still counts as Read, with the note telling why the list is empty.
    if (entries.empty())
        note = "No network presets: " + file.string() + " lists no operators in its [" +
               std::string(kOperatorsSection) + "] section.";
    return IniOutcome::Read;
}

OperatorPreset presetFromValue(std::string_view value)
{
    OperatorPreset preset;
    preset.apn = link::replyField(value, 0);
    preset.user = link::replyField(value, 1);
    preset.password = link::replyField(value, 2);
    preset.ussd = link::replyField(value, 3);
    return preset;
}

OperatorPreset readPreset(const fs::path& file, std::string_view name)
{
    std::vector<OperatorEntry> entries;
    std::string note;
    if (readOperators(file, entries, note) == IniOutcome::Read)
        for (const OperatorEntry& e : entries)
            if (sameName(e.name, name))
                return presetFromValue(e.value);
    // A missing file, an unreadable one or an unknown name all give a default preset.
    return {};
}

std::vector<fs::path> settingsIniCandidates(const fs::path& workingFolder, const fs::path& userConfigFolder,
                                            const std::vector<fs::path>& dataFolders)
{
    std::vector<fs::path> candidates;
    // Empty folders and repeated paths are skipped, so the list holds each path once, at its first
    // and highest-priority place.
    const auto add = [&](const fs::path& folder) {
        if (folder.empty())
            return;
        fs::path path = folder / kSettingsIniName;
        for (const fs::path& known : candidates)
            if (known == path)
                return;
        candidates.push_back(std::move(path));
    };
    add(workingFolder);
    add(userConfigFolder);
    for (const fs::path& folder : dataFolders)
        if (!folder.empty())
            add(folder / "tarvolink");
#ifdef TARVOLINK_INSTALLED_DATA_DIR
    add(fs::path(TARVOLINK_INSTALLED_DATA_DIR));
#endif
    return candidates;
}

fs::path findSettingsIni(const std::vector<fs::path>& candidates)
{
    for (const fs::path& path : candidates) {
        std::error_code ec;
        if (fs::is_regular_file(path, ec))
            return path;
    }
    // When none of the files exists the first candidate comes back, the highest in priority; an
    // empty list gives an empty path.
    return candidates.empty() ? fs::path() : candidates.front();
}

}  // namespace tarvolink::console
