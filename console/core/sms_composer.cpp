#include "console/core/sms_composer.h"

namespace tarvolink::console {

const std::array<SmsItem, kSmsItemCount> kSmsItems{};
SmsExample composeSmsExample(const std::array<bool, kSmsItemCount>&, bool, std::string_view) { return {}; }

}  // namespace tarvolink::console
