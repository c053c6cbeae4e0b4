#pragma once
// The "Add to SMS" composer: which of the unit's values go into an SMS,
// shown as an example message built from fixed sample values, and kept as a
// bit mask (bit 0 the description option, bits 2-18 the seventeen items).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvolink::console {

struct SmsItem {
    std::string_view caption;  // check box text
    std::string_view group;    // "Miscellaneous", "Inputs / Voltages", "Outputs"
    std::string_view label;    // description before the value
    std::string_view sample;   // example value
    int maskBit;
};
inline constexpr int kSmsItemCount = 17;
extern const std::array<SmsItem, kSmsItemCount> kSmsItems;
inline constexpr std::string_view kSmsDescriptionCaption = "Give a description of each added values";
inline constexpr uint32_t kSmsDescriptionBit = 1U << 0;

struct SmsExample {
    std::string text;   // " ID:78190234 GPS:No Fix"
    uint32_t mask = 0;  // 0x45
};
// `ticked[k]` for kSmsItems[k]; `prefix` starts the text (empty in the console).
SmsExample composeSmsExample(const std::array<bool, kSmsItemCount>& ticked, bool description,
                             std::string_view prefix = {});

}  // namespace tarvolink::console
