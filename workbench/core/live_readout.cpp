/*
 * Parses the unit's readout replies into the variable store. handleLine picks a handler by prefix.
 * Each handler first reads field 1 as the protocol version and writes nothing on a mismatch. It
 * then stores numbers from field 2 on, or a single string slot. Only the system reply touches the
 * banner: it is reset on a good version and changed to the errors warning when the PROGRAM_ERRORS
 * slot is above zero.
 */
#include "workbench/core/live_readout.h"

#include <cmath>
#include <limits>

#include "devicelink/core/reply_fields.h"
#include "engine/number_text.h"

namespace tarvolink::workbench {

namespace {

constexpr int kSystemValues = engine::kSystemNumericSlots;  // fields 2..61
constexpr int kUserValues = 100;                            // fields 2..101: slots 60..159
constexpr int kFirstValueField = 2;

}  // namespace

bool readReplyValue(std::string_view field, float& value)
{
    size_t pos = 0;
    while (pos < field.size() && (field[pos] == ' ' || field[pos] == '\t'))
        ++pos;
    bool negative = false;
    if (pos < field.size() && (field[pos] == '+' || field[pos] == '-')) {
        negative = field[pos] == '-';
        ++pos;
    }
    const auto at = [field](size_t i) { return i < field.size() ? field[i] : '\0'; };
    bool digits = false;
    double read = engine::readDecimal(at, pos, &digits);
    // A field with no digits, such as an empty one or a lone "-", still succeeds and gives 0.
    if (!digits)
        read = 0.0;
    if (negative)
        read = -read;
    // The range is checked in double before narrowing, so "1e39" is rejected instead of becoming
    // an infinite float.
    if (!std::isfinite(read) || std::fabs(read) > static_cast<double>(std::numeric_limits<float>::max()))
        return false;
    value = static_cast<float>(read);
    return true;
}

bool LiveReadout::readVersion(std::string_view line)
{
    (void)link::replyInt(line, 1, version_);  // a failed read keeps the last version
    return version_ == kScriptProtocolVersion;
}

ReadoutLine LiveReadout::handleLine(std::string_view line)
{
    // "+?uv" before "+?v" would not matter ("+?u" is no "+?v"), but the order
    // keeps each test plainly a prefix test.
    if (line.starts_with("+?v"))
        return systemVariables(line);
    if (line.starts_with("+?uv"))
        return userVariables(line);
    if (line.starts_with("+?s"))
        return stringVariable(line);
    return ReadoutLine::Ignored;
}

ReadoutLine LiveReadout::systemVariables(std::string_view line)
{
    if (!readVersion(line)) {
        // A version below ours means the firmware is older, and that includes 0 when no version
        // was ever read; a higher version means the workbench is older.
        banner_ = {version_ < kScriptProtocolVersion ? kBannerFirmwareTooOld : kBannerSoftwareOutdated,
                   BannerColour::Error};
        return ReadoutLine::WrongVersion;
    }
    banner_ = Banner{};
    for (int i = 0; i < kSystemValues; ++i) {
        float value = 0;
        if (!readReplyValue(link::replyField(line, i + kFirstValueField), value))
            break;  // this slot and the following ones keep their values
        store_.setNumber(i, value);
    }
    // This runs after the loop, so it reads this reply's count when that field was read, and
    // otherwise the value kept from before.
    if (store_.number(engine::PROGRAM_ERRORS) > 0)
        banner_ = {kBannerProgramErrors, BannerColour::Error};
    return ReadoutLine::SystemVariables;
}

ReadoutLine LiveReadout::userVariables(std::string_view line)
{
    if (!readVersion(line))
        return ReadoutLine::WrongVersion;
    for (int j = 0; j < kUserValues; ++j) {
        float value = 0;
        // Unlike the system reply, a field that fails the range check is skipped and the later
        // fields are still read.
        if (readReplyValue(link::replyField(line, j + kFirstValueField), value))
            store_.setNumber(engine::kSystemNumericSlots + j, value);
    }
    return ReadoutLine::UserVariables;
}

ReadoutLine LiveReadout::stringVariable(std::string_view line)
{
    if (!readVersion(line))
        return ReadoutLine::WrongVersion;
    int32_t index = -1;
    if (link::replyInt(line, 2, index) == link::ReplyInt::Failure || index < 0 || index >= engine::kStringSlots)
        return ReadoutLine::BadStringIndex;
    // Index 0 empties every string slot first, so a slot not written after it stays empty.
    if (index == 0)
        for (int slot = 0; slot < engine::kStringSlots; ++slot)
            store_.setString(slot, {});
    // The text runs from the end of field 3 to the end of the line, so commas inside it are kept;
    // a result of 0 or less writes an empty string.
    const int thirdComma = link::replyFieldEnd(line, 3);
    const std::string_view text = thirdComma > 0 ? line.substr(static_cast<size_t>(thirdComma)) : std::string_view{};
    store_.setString(index, text);  // cut to 160 characters by the store
    return ReadoutLine::String;
}

}  // namespace tarvolink::workbench
