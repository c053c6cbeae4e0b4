// The SMS composer's example and mask, and the web map address.

#include <gtest/gtest.h>

#include "console/core/sms_composer.h"
#include "console/core/web_map.h"

namespace tarvolink::console {
namespace {

TEST(SmsComposer, ExampleAndMask)
{
    // With nothing ticked, the example text is empty and the mask is 0.
    std::array<bool, kSmsItemCount> ticked{};
    SmsExample e = composeSmsExample(ticked, false);
    EXPECT_EQ(e.text, "");
    EXPECT_EQ(e.mask, 0U);

    ticked[0] = true;  // Unit ID
    ticked[4] = true;  // GPS Status
    // The expected masks fit item i setting bit i + 2, with the labelled form also setting bit 0.
    // Ticking items 0 and 4 with labels gives 1 + 4 + 64 = 0x45, and without labels 0x44.
    e = composeSmsExample(ticked, true);
    EXPECT_EQ(e.text, " ID:78190234 GPS:No Fix");
    EXPECT_EQ(e.mask, 0x45U);

    e = composeSmsExample(ticked, false);
    EXPECT_EQ(e.text, " 78190234 No Fix");
    EXPECT_EQ(e.mask, 0x44U);

    ticked.fill(true);
    e = composeSmsExample(ticked, true);
    EXPECT_EQ(e.mask, 0x7FFFDU);  // bits 0 and 2-18, never bit 1
    EXPECT_TRUE(e.text.starts_with(" ID:78190234 Firmware:1.003 Signal:-89dBm Position:-26.1788,28.2434"));
    EXPECT_TRUE(e.text.ends_with(" Relay:ON Output:LOW Buzzer:OFF"));
}

TEST(WebMap, CoordinateIsEncoded)
{
    // The coordinate is percent-encoded into the q parameter, so its comma becomes %2C. A second
    // argument replaces the site the address starts with.
    EXPECT_EQ(mapAddress("-26.1788,28.2434"), "https://maps.google.com/maps?f=q&hl=en&q=-26.1788%2C28.2434");
    // "&", "=", "#" and a blank are encoded too, so a coordinate can't add parameters or a
    // fragment to the address.
    EXPECT_EQ(mapAddress("1,2&hl=de#x y", "https://example.org/"),
              "https://example.org/maps?f=q&hl=en&q=1%2C2%26hl%3Dde%23x%20y");
    // Bytes outside plain ASCII become uppercase hex, while "~", ".", "_" and "-" stay as they
    // are.
    EXPECT_EQ(percentEncode("\xc3\xa9~._-"), "%C3%A9~._-");
}

}  // namespace
}  // namespace tarvolink::console
