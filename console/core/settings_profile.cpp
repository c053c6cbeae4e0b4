/*
 * Reads, checks and writes a settings profile: an INI text with one key per unit setting, grouped
 * in the sections kProfileKeys lists. readSettingsProfile keeps every line as read, with byte
 * order mark, line-end style and final line end, so writeSettingsProfile can rebuild the text, and
 * records each known key's checked value and every problem by line. takeUnitReply gathers the
 * unit's values from its replies, profileFromUnit turns them into a profile text, and
 * profileChanges with profileCommands compare profile and unit and build the commands for the
 * changed setting groups only.
 */
#include "console/core/settings_profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include "console/core/console_lines.h"
#include "console/core/coord_names.h"
#include "console/core/operator_table.h"
#include "console/core/safe_file.h"
#include "devicelink/core/reply_fields.h"

namespace tarvolink::console {

// profileKeyInfo indexes this table by ProfileKey, so entries must stay in the enum's order; keys
// of one section must stay adjacent, as profileFromUnit writes a header whenever the section
// changes. Each comment line becomes a "# " line in the written profile.
const std::array<ProfileKeyInfo, kProfileKeyCount> kProfileKeys = {{
    {ProfileKey::StationaryMinutes, "Trip", "stationary_minutes", SettingKind::StationaryTime,
     "Time stationary before ending trip, in minutes: a whole number (the Settings tab\n"
     "offers 2, 3, 4, 5, 10, 15, 20, 30, 45 and 60)."},
    {ProfileKey::TrackValue1, "Trip", "track_value_1", SettingKind::StationaryTime,
     "Tracking value 1 (AT+TRACK): a whole number; the Settings tab writes it back as\n"
     "the unit has it (21600 in the default configuration)."},
    {ProfileKey::TrackValue2, "Trip", "track_value_2", SettingKind::StationaryTime,
     "Tracking value 2 (AT+TRACK): a whole number; the Settings tab writes it back as\n"
     "the unit has it (30 in the default configuration)."},
    {ProfileKey::TrackValue4, "Trip", "track_value_4", SettingKind::StationaryTime,
     "Tracking value 4 (AT+TRACK): a whole number; the Settings tab writes it back as\n"
     "the unit has it (10000 in the default configuration)."},
    {ProfileKey::TrackValue5, "Trip", "track_value_5", SettingKind::StationaryTime,
     "Tracking value 5 (AT+TRACK): a whole number; the Settings tab writes it back as\n"
     "the unit has it (20 in the default configuration)."},
    {ProfileKey::LowPower, "Unit", "low_power", SettingKind::LowPower,
     "Low power mode (switch off GSM if no movement is detected): yes or no."},
    {ProfileKey::Ignition, "Unit", "ignition", SettingKind::Ignition,
     "Ignition detection: 0 disabled, 1 smart detection, 2 voltage on input 1."},
    {ProfileKey::Ussd, "Airtime", "ussd", SettingKind::Airtime,
     "Airtime USSD string, e.g. *100#. No comma, double quote or line break."},
    {ProfileKey::UssdInterval, "Airtime", "interval_hours", SettingKind::Airtime,
     "Hours between airtime queries: a whole number, 0 or more."},
    {ProfileKey::Apn, "GPRS", "apn", SettingKind::Gprs,
     "GPRS access point (usually internet). No comma, double quote or line break."},
    {ProfileKey::ApnUser, "GPRS", "user", SettingKind::Gprs,
     "GPRS user name (usually blank). No comma, double quote or line break."},
    {ProfileKey::ApnPassword, "GPRS", "password", SettingKind::Gprs,
     "GPRS password (usually blank). No comma, double quote or line break.\n"
     "Written only on request; keep this file private."},
    {ProfileKey::ServerHost, "Server", "host", SettingKind::TrackingServer,
     "Tracking server's host name: not empty. No comma, double quote or line break."},
    {ProfileKey::ServerPort, "Server", "port", SettingKind::TrackingServer,
     "Tracking server's port: a whole number from 1 to 65535."},
    {ProfileKey::ServerFlag, "Server", "flag", SettingKind::TrackingServer,
     "Tracking server's flag: a whole number (0 in the default configuration)."},
}};

const ProfileKeyInfo& profileKeyInfo(ProfileKey key) noexcept
{
    return kProfileKeys[static_cast<size_t>(key)];
}

namespace {

std::string shownValue(ProfileKey key, std::string_view value)
{
    // A non-empty password shows only the mask in change texts; an empty one still shows as a pair
    // of quotes, so clearing it stays visible.
    if (key == ProfileKey::ApnPassword && !value.empty())
        return std::string(kPasswordMask);
    std::string shown(1, '"');
    shown += value;
    shown += '"';
    return shown;
}

// Returns the number as to_string prints it, not as typed; for text x and rule "0, 1 or 2" the
// refusal reads: 0, 1 or 2, not "x".
std::optional<std::string> wholeIn(std::string_view text, int32_t min, int32_t max, std::string& reason,
                                   std::string_view rule)
{
    const std::optional<int32_t> value = wholeNumber(text);
    if (!value || *value < min || *value > max) {
        reason = std::string(rule) + ", not \"" + std::string(text) + "\"";
        return std::nullopt;
    }
    return std::to_string(*value);
}

// The Settings tab's box captions, so a refusal reads as it does there.
std::string_view boxCaption(ProfileKey key)
{
    switch (key) {
    case ProfileKey::Ussd:
        return "Airtime USSD String";
    case ProfileKey::UssdInterval:
        return "Query Interval (hours)";
    case ProfileKey::Apn:
        return "GPRS APN";
    case ProfileKey::ApnUser:
        return "Username";
    case ProfileKey::ApnPassword:
        return "Password";
    default:
        return "Tracking server";
    }
}

std::optional<size_t> findKey(std::string_view section, std::string_view name)
{
    // Keys above the first header have no section, so the name alone decides and the first match
    // in table order wins.
    for (size_t i = 0; i < kProfileKeys.size(); ++i)
        if (sameName(kProfileKeys[i].name, name) && (section.empty() || sameName(kProfileKeys[i].section, section)))
            return i;
    return std::nullopt;
}

bool knownSection(std::string_view section)
{
    return std::any_of(kProfileKeys.begin(), kProfileKeys.end(),
                       [section](const ProfileKeyInfo& info) { return sameName(info.section, section); });
}

}  // namespace

std::optional<std::string> checkProfileValue(ProfileKey key, std::string_view text, std::string& reason)
{
    switch (key) {
    case ProfileKey::StationaryMinutes: {
        SettingsError error;
        // The stored value is stationarySeconds' result turned back into whole minutes, not the
        // text as typed.
        const std::optional<int32_t> seconds = stationarySeconds(std::string(text), error);
        if (!seconds) {
            reason = error.message;
            return std::nullopt;
        }
        return std::to_string(*seconds / 60);
    }
    case ProfileKey::TrackValue1:
    case ProfileKey::TrackValue2:
    case ProfileKey::TrackValue4:
    case ProfileKey::TrackValue5:
    case ProfileKey::ServerFlag:
        return wholeIn(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), reason,
                       "a whole number");
    case ProfileKey::LowPower:
        // 1 and 0 are also accepted; the result is always "yes" or "no", the same forms
        // takeUnitReply stores, so profile and unit values compare equal.
        if (sameName(text, "yes") || text == "1")
            return "yes";
        if (sameName(text, "no") || text == "0")
            return "no";
        reason = "yes or no, not \"" + std::string(text) + "\"";
        return std::nullopt;
    case ProfileKey::Ignition:
        return wholeIn(text, 0, 2, reason, "0, 1 or 2");
    case ProfileKey::ServerPort:
        return wholeIn(text, 1, 65535, reason, "a whole number from 1 to 65535");
    case ProfileKey::UssdInterval:
        // The box check runs first, so text the Settings tab refuses is refused with its message;
        // only then is the range checked.
        reason = fieldProblem(boxCaption(key), text);
        if (!reason.empty())
            return std::nullopt;
        return wholeIn(text, 0, std::numeric_limits<int32_t>::max(), reason, "a whole number of hours, 0 or more");
    case ProfileKey::ServerHost:
        // An empty host is refused here; otherwise it gets the same text-field check as the USSD
        // and GPRS keys.
        if (text.empty()) {
            reason = "the tracking server may not be empty";
            return std::nullopt;
        }
        [[fallthrough]];
    case ProfileKey::Ussd:
    case ProfileKey::Apn:
    case ProfileKey::ApnUser:
    case ProfileKey::ApnPassword:
        reason = fieldProblem(boxCaption(key), text);
        if (!reason.empty()) {
            // One line: the message box's second line is about the window.
            reason = reason.substr(0, reason.find('\n'));
            return std::nullopt;
        }
        return std::string(text);
    }
    return std::nullopt;
}

SettingsProfile readSettingsProfile(std::string_view text)
{
    SettingsProfile profile;
    // The byte order mark is dropped before parsing and remembered so writing puts it back.
    if (text.starts_with("\xEF\xBB\xBF")) {
        profile.byteOrderMark = true;
        text.remove_prefix(3);
    }
    profile.finalLineEnd = text.empty() || text.back() == '\n';
    const size_t firstEnd = text.find('\n');
    // The line-end style comes from the first line alone: in a text whose first line ends in LF
    // and second in CR LF, crlf stays false and the second line's CR is kept in its stored line.
    profile.crlf = firstEnd != std::string_view::npos && firstEnd > 0 && text[firstEnd - 1] == '\r';

    // Line numbers start at 1, so 0 can mean not given.
    std::array<size_t, kProfileKeyCount> givenOn{};  // line of each key given, 0 for none
    std::string section;
    bool sectionKnown = true;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string_view raw = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? text.size() : end + 1;
        // The CR is removed from the stored line only in CR LF style and before a real line end,
        // since writing adds it back; a CR ending the unterminated last line stays.
        if (profile.crlf && end != std::string_view::npos && raw.ends_with('\r'))
            raw.remove_suffix(1);
        profile.lines.emplace_back(raw);
        const size_t lineNo = profile.lines.size();
        // Problem lines are counted from 1, after any byte order mark.
        auto problem = [&](std::string key, std::string reason, bool refuses) {
            profile.problems.push_back({lineNo, std::move(key), std::move(reason), refuses});
        };

        std::string_view line = raw.ends_with('\r') ? raw.substr(0, raw.size() - 1) : raw;
        line = iniTrimmed(line);
        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;
        if (line.front() == '[') {
            if (line.back() != ']') {
                problem({}, "a section needs a closing ]", false);
                continue;
            }
            section = std::string(iniTrimmed(line.substr(1, line.size() - 2)));
            // After an unknown section its key lines are skipped unchecked until the next known
            // header, though lines without = are still reported.
            sectionKnown = knownSection(section);
            if (!sectionKnown)
                problem({}, "unknown section [" + section + "]; its keys are kept and not applied", false);
            continue;
        }
        const size_t equals = line.find('=');
        // A line with no = or an empty key, such as "= 5", is reported but does not refuse the
        // profile.
        if (equals == std::string_view::npos || iniTrimmed(line.substr(0, equals)).empty()) {
            problem({}, "not a setting (key = value); kept as it is", false);
            continue;
        }
        const std::string key(iniTrimmed(line.substr(0, equals)));
        std::string_view value = iniTrimmed(line.substr(equals + 1));
        // One pair of outer double quotes is removed, so a quoted value keeps blanks inside it:
        // the quoted text " *100# " reads as *100# with a blank on each side, as profileFromUnit
        // writes such values.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (!sectionKnown)
            continue;
        const std::optional<size_t> index = findKey(section, key);
        if (!index) {
            problem(key,
                    "unknown key" + (section.empty() ? std::string() : " in [" + section + "]") +
                        "; kept and not applied",
                    false);
            continue;
        }
        if (givenOn[*index] != 0) {
            problem(key, "given twice (line " + std::to_string(givenOn[*index]) + " and this one)", true);
            continue;
        }
        givenOn[*index] = lineNo;
        std::string reason;
        // An invalid value leaves the key empty and adds a refusing problem, the kind
        // profileRefused looks for.
        profile.values[*index] = checkProfileValue(kProfileKeys[*index].key, value, reason);
        if (!profile.values[*index])
            problem(key, reason, true);
    }
    return profile;
}

std::string writeSettingsProfile(const SettingsProfile& profile)
{
    // The stored lines are joined in the style found on reading; the last gets a line end only if
    // the read text ended with one.
    std::string text = profile.byteOrderMark ? "\xEF\xBB\xBF" : "";
    const std::string_view end = profile.crlf ? "\r\n" : "\n";
    for (size_t i = 0; i < profile.lines.size(); ++i) {
        text += profile.lines[i];
        if (i + 1 < profile.lines.size() || profile.finalLineEnd)
            text += end;
    }
    return text;
}

bool profileRefused(const SettingsProfile& profile)
{
    // Unknown sections, unknown keys and non-setting lines are only reported; only problems marked
    // refuses count.
    return std::any_of(profile.problems.begin(), profile.problems.end(),
                       [](const ProfileProblem& p) { return p.refuses; });
}

std::string problemText(const ProfileProblem& problem)
{
    std::string text = "line " + std::to_string(problem.line) + ": ";
    if (!problem.key.empty())
        text += problem.key + ": ";
    return text + problem.reason;
}

void takeUnitReply(std::string_view line, ProfileValues& unit)
{
    auto set = [&unit](ProfileKey key, std::string value) { valueOf(unit, key) = std::move(value); };
    // For +TRACK, +LOWPOWER, +IGNITION and +USSD, a reply that does not parse changes nothing; any
    // other line is ignored.
    if (line.starts_with("+TRACK,")) {
        // The third TRACK value is the stop time, kept as minutes text; values 1, 2, 4 and 5 are
        // stored as printed integers.
        if (const auto track = parseTrackReply(line)) {
            set(ProfileKey::TrackValue1, std::to_string((*track)[0]));
            set(ProfileKey::TrackValue2, std::to_string((*track)[1]));
            set(ProfileKey::StationaryMinutes, stopTimeMinutesText((*track)[2]));
            set(ProfileKey::TrackValue4, std::to_string((*track)[3]));
            set(ProfileKey::TrackValue5, std::to_string((*track)[4]));
        }
    } else if (line.starts_with("+LOWPOWER,")) {
        if (const auto on = parseLowPowerReply(line))
            set(ProfileKey::LowPower, *on ? "yes" : "no");
    } else if (line.starts_with("+IGNITION,")) {
        if (const auto index = parseIgnitionReply(line))
            set(ProfileKey::Ignition, std::to_string(*index));
    } else if (line.starts_with("+USSD,")) {
        if (const auto reply = parseUssdReply(line)) {
            set(ProfileKey::Ussd, reply->ussd);
            set(ProfileKey::UssdInterval, std::to_string(reply->intervalHours));
        }
    } else if (line.starts_with("+GPRS,")) {
        // +GPRS and +IP set their keys whatever the reply holds; +IP stores fields 1 to 3 as sent,
        // without re-printing them.
        const GprsReply reply = parseGprsReply(line);
        set(ProfileKey::Apn, reply.apn);
        set(ProfileKey::ApnUser, reply.user);
        set(ProfileKey::ApnPassword, reply.password);
    } else if (line.starts_with("+IP,")) {
        set(ProfileKey::ServerHost, std::string(link::replyField(line, 1)));
        set(ProfileKey::ServerPort, std::string(link::replyField(line, 2)));
        set(ProfileKey::ServerFlag, std::string(link::replyField(line, 3)));
    }
}

std::string profileFromUnit(const ProfileValues& unit, bool includePassword)
{
    std::string text = "# Tarvolink unit settings profile: every setting the console writes to a unit.\n"
                       "# Lines starting with # are comments. A key that is left out (or made a\n"
                       "# comment) keeps the unit's own value. Apply with: tarvolink-link settings apply FILE\n";
    std::string_view section;
    for (const ProfileKeyInfo& info : kProfileKeys) {
        if (info.section != section) {
            section = info.section;
            text += "\n[" + std::string(section) + "]\n";
        }
        std::string_view comment = info.comment;
        while (!comment.empty()) {
            const size_t end = comment.find('\n');
            text += "# " + std::string(comment.substr(0, end)) + "\n";
            comment = end == std::string_view::npos ? std::string_view{} : comment.substr(end + 1);
        }
        const std::optional<std::string>& value = valueOf(unit, info.key);
        const std::string name(info.name);
        // An unreported key is written as a comment, so applying the file leaves that setting as
        // the unit has it.
        if (!value) {
            text += "# " + name + " =   (the unit did not report it)\n";
        } else if (info.key == ProfileKey::ApnPassword && !includePassword) {
            text += "# " + name + " =   (left out: settings get --include-password writes it)\n";
        } else {
            // Quotes are added when a value has blanks at either end or starts with a double
            // quote, because reading trims blanks and strips one outer pair; an empty value is
            // written as "name =" and reads back empty.
            const bool quote = !value->empty() && (iniTrimmed(*value) != *value || value->front() == '"');
            text += name + (value->empty() ? " =" : " = ") + (quote ? "\"" + *value + "\"" : *value) + "\n";
        }
    }
    return text;
}

std::vector<ProfileChange> profileChanges(const ProfileValues& profile, const ProfileValues& unit)
{
    std::vector<ProfileChange> changes;
    for (const ProfileKeyInfo& info : kProfileKeys) {
        const std::optional<std::string>& to = valueOf(profile, info.key);
        const std::optional<std::string>& from = valueOf(unit, info.key);
        // Only keys the profile gives count; one the unit did not report is a change with no from
        // value.
        if (to && to != from)
            changes.push_back({info.key, from, *to});
    }
    return changes;
}

std::string changeText(const ProfileChange& change)
{
    return std::string(profileKeyInfo(change.key).name) + ": " +
           (change.from ? shownValue(change.key, *change.from) : std::string("(not reported)")) + " -> " +
           shownValue(change.key, change.to);
}

CommandsOutcome profileCommands(const ProfileValues& profile, const ProfileValues& unit,
                                const std::vector<ProfileChange>& changes, std::vector<ProfileCommand>& commands,
                                std::string& error)
{
    commands.clear();
    // Commands go by setting group: a change to one key rewrites every key its group's command
    // carries, so a changed apn also sends user and password.
    std::vector<SettingKind> kinds;
    for (const ProfileChange& change : changes) {
        const SettingKind kind = profileKeyInfo(change.key).writtenBy;
        if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
            kinds.push_back(kind);
    }
    // The profile's value over the unit's, for every key a command carries.
    ProfileValues merged = unit;
    for (size_t i = 0; i < kProfileKeyCount; ++i)
        if (profile[i])
            merged[i] = profile[i];
    // Every key of an affected group needs a valid merged value before anything is built; the
    // first missing or invalid one refuses the whole set.
    for (const ProfileKeyInfo& info : kProfileKeys) {
        if (std::find(kinds.begin(), kinds.end(), info.writtenBy) == kinds.end())
            continue;
        const std::optional<std::string>& value = valueOf(merged, info.key);
        // This text survives only when the value is absent, since checkProfileValue replaces it on
        // a refusal.
        std::string reason = "the unit did not report it and the profile does not give it";
        if (!value || !checkProfileValue(info.key, *value, reason)) {
            error = std::string(info.name) + ": " + reason;
            return CommandsOutcome::Refused;
        }
    }
    auto text = [&merged](ProfileKey key) { return valueOf(merged, key).value_or(std::string()); };
    // The checks above make every number of an affected group parse, so the fallback 0 only
    // reaches groups not being written.
    auto number = [&text](ProfileKey key) { return wholeNumber(text(key)).value_or(0); };

    // The form is filled for all groups because buildSaveCommands builds the whole save set; the
    // loop at the end keeps only affected groups' commands.
    SettingsForm form;
    // Slot 3 is 0 here; the stop time goes in stopTimeMinutes instead.
    form.track = {number(ProfileKey::TrackValue1), number(ProfileKey::TrackValue2), 0, number(ProfileKey::TrackValue4),
                  number(ProfileKey::TrackValue5)};
    form.stopTimeMinutes = text(ProfileKey::StationaryMinutes);
    form.lowPower = text(ProfileKey::LowPower) == "yes";
    form.ussd = text(ProfileKey::Ussd);
    form.ussdInterval = text(ProfileKey::UssdInterval);
    form.apn = text(ProfileKey::Apn);
    form.apnUser = text(ProfileKey::ApnUser);
    form.apnPassword = text(ProfileKey::ApnPassword);
    form.ignitionIndex = number(ProfileKey::Ignition);
    std::vector<std::string> save;
    SettingsError refusal;
    if (!buildSaveCommands(form, save, refusal)) {
        // Only the refusal's first line is kept, as in checkProfileValue.
        error = refusal.message.substr(0, refusal.message.find('\n'));
        return CommandsOutcome::Refused;
    }
    // The server command is the first of the default-configuration builder's timed commands,
    // appended after the save commands.
    if (std::find(kinds.begin(), kinds.end(), SettingKind::TrackingServer) != kinds.end()) {
        DefaultConfiguration server;
        server.trackingHost = text(ProfileKey::ServerHost);
        server.trackingPort = number(ProfileKey::ServerPort);
        server.trackingFlag = number(ProfileKey::ServerFlag);
        std::vector<TimedCommand> timed;
        if (!buildDefaultCommands(server, timed, refusal)) {
            error = refusal.message.substr(0, refusal.message.find('\n'));
            return CommandsOutcome::Refused;
        }
        save.push_back(timed.front().command);
    }
    // A command survives only if settingWrittenBy assigns it to an affected group; commands it
    // does not recognise are dropped.
    for (std::string& command : save) {
        const std::optional<SettingKind> kind = settingWrittenBy(command);
        if (kind && std::find(kinds.begin(), kinds.end(), *kind) != kinds.end())
            commands.push_back({std::move(command), *kind});
    }
    return CommandsOutcome::Built;
}

ProfileFileOutcome readProfileFile(const std::filesystem::path& file, std::string& text, std::string& error)
{
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        error = "cannot read " + file.string() + ": no such file";
        return ProfileFileOutcome::Missing;
    }
    if (std::filesystem::is_directory(file, ec)) {
        error = "cannot read " + file.string() + ": it is a folder";
        return ProfileFileOutcome::Failed;
    }
    // Binary mode keeps CR bytes and the byte order mark for readSettingsProfile.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    if (!in.good() && !in.eof()) {
        error = "cannot read " + file.string() + ": " + std::strerror(errno);
        return ProfileFileOutcome::Failed;
    }
    text = std::move(content).str();
    return ProfileFileOutcome::Done;
}

ProfileFileOutcome writeProfileFile(const std::filesystem::path& file, std::string_view text, bool secret,
                                    std::string& error)
{
    if (!secret)
        return replaceFileContents(file, text, error) ? ProfileFileOutcome::Done : ProfileFileOutcome::Failed;
    // Private from its first byte: made 0600, written, renamed over the old file.
    const std::filesystem::path temporary = temporaryPathFor(file);
    // Created 0600 with O_EXCL, so others cannot read the file even before anything is written; a
    // name clash fails instead of retrying.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool written = fd >= 0;
    // A short write resumes where it stopped and EINTR retries; a zero or negative result ends the
    // loop as failed.
    for (size_t done = 0; written && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        done += written ? static_cast<size_t>(n) : 0;
    }
    // fchmod sets exactly 0600 whatever the umask removed at creation, and fsync puts the data on
    // disk before the rename.
    written = written && ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
    // errno is kept from the first failing step; a failing close replaces it only when nothing
    // failed before.
    int saved = errno;
    if (fd >= 0 && ::close(fd) != 0 && written) {
        written = false;
        saved = errno;
    }
    if (written) {
        if (::rename(temporary.c_str(), file.c_str()) == 0)
            return ProfileFileOutcome::Done;
        saved = errno;
    }
    // A saved errno of 0 is reported as EIO.
    error = "cannot write " + file.string() + ": " + std::strerror(saved != 0 ? saved : EIO);
    ::unlink(temporary.c_str());
    return ProfileFileOutcome::Failed;
}

}  // namespace tarvolink::console
