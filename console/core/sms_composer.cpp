/*
 * Builds the composer's example SMS and its mask from the check boxes: kSmsItems fixes each item's
 * order, sample value and mask bit, and composeSmsExample walks it once, appending each ticked
 * item and setting its bit.
 */
#include "console/core/sms_composer.h"

namespace tarvolink::console {

// Entry k pairs with ticked[k]; the last field is the mask bit, running 2 to 18, so bit 0 stays
// free for the description option and bit 1 is never set.
const std::array<SmsItem, kSmsItemCount> kSmsItems = {{
    {"Unit ID", "Miscellaneous", "ID", "78190234", 2},
    {"Firmware Version", "Miscellaneous", "Firmware", "1.003", 3},
    {"GSM Signal Strength", "Miscellaneous", "Signal", "-89dBm", 4},
    {"GPS Coordinates", "Miscellaneous", "Position", "-26.1788,28.2434", 5},
    {"GPS Status", "Miscellaneous", "GPS", "No Fix", 6},
    {"Internal Temperature", "Miscellaneous", "Temp.Int", "31degC", 7},
    {"External Temperature", "Miscellaneous", "Temp.Ext", "28degC", 8},
    {"External Supply Voltage", "Inputs / Voltages", "Supply", "12.1V", 9},
    {"Internal Battery Voltage", "Inputs / Voltages", "Battery", "3.8V", 10},
    {"Digital Input", "Inputs / Voltages", "Input", "LOW", 11},
    {"Analog Input 1", "Inputs / Voltages", "InputA1", "0.0V", 12},
    {"Analog Input 2", "Inputs / Voltages", "InputA2", "1.2V", 13},
    {"Analog Input 3", "Inputs / Voltages", "InputA3", "2.3V", 14},
    {"Analog Input 4", "Inputs / Voltages", "InputA4", "15.6V", 15},
    {"Relay Status", "Outputs", "Relay", "ON", 16},
    {"Digital Output Status", "Outputs", "Output", "LOW", 17},
    {"Buzzer Status", "Outputs", "Buzzer", "OFF", 18},
}};

SmsExample composeSmsExample(const std::array<bool, kSmsItemCount>& ticked, bool description, std::string_view prefix)
{
    SmsExample example;
    example.text = prefix;
    if (description)
        example.mask |= kSmsDescriptionBit;
    // Ticking only Unit ID and Relay Status without description gives " 78190234 ON" and mask
    // 0x10004 (bits 2 and 16); every item starts with a blank, so an empty prefix leaves one
    // leading blank.
    for (size_t k = 0; k < kSmsItems.size(); ++k) {
        if (!ticked[k])
            continue;
        const SmsItem& item = kSmsItems[k];
        example.text += ' ';
        if (description) {
            example.text += item.label;
            example.text += ':';
        }
        example.text += item.sample;
        example.mask |= 1U << item.maskBit;
    }
    return example;
}

}  // namespace tarvolink::console
