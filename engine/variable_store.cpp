/*
 * Implements the bounds-checked store. Every accessor first tests the slot with the range helpers,
 * so a slot outside the store reads as 0 or an empty string, and writes to it are dropped. Each
 * string slot is a fixed NUL-terminated buffer, and the constructor applies the program-start
 * defaults.
 */
#include "engine/variable_store.h"

#include <algorithm>
#include <cstring>

namespace tarvolink::engine {

namespace {
bool numericSlot(int slot)
{
    return slot >= 0 && slot < kNumericSlots;
}
bool stringSlot(int slot)
{
    return slot >= 0 && slot < kStringSlots;
}
}  // namespace

VariableStore::VariableStore()
{
    resetForProgramStart();
}

float VariableStore::number(int slot) const
{
    return numericSlot(slot) ? numbers_[static_cast<size_t>(slot)] : 0.0f;
}

void VariableStore::setNumber(int slot, float value)
{
    if (numericSlot(slot))
        numbers_[static_cast<size_t>(slot)] = value;
}

std::string_view VariableStore::string(int slot) const
{
    return stringSlot(slot) ? std::string_view(strings_[static_cast<size_t>(slot)].data()) : std::string_view{};
}

const char* VariableStore::cString(int slot) const
{
    return stringSlot(slot) ? strings_[static_cast<size_t>(slot)].data() : "";
}

void VariableStore::setString(int slot, std::string_view text)
{
    if (!stringSlot(slot))
        return;
    auto& s = strings_[static_cast<size_t>(slot)];
    // The stored text stops at the first embedded NUL, so "ab\0cd" stores "ab".
    const size_t nul = text.find('\0');
    if (nul != std::string_view::npos)
        text = text.substr(0, nul);
    // Copying at most kStringRoom - 1 bytes keeps index n inside the buffer for the terminator.
    const size_t n = std::min(text.size(), size_t{kStringRoom - 1});
    if (n > 0)
        std::memcpy(s.data(), text.data(), n);
    // The terminator is written even when n is 0, so an empty text empties the slot.
    s[n] = '\0';
}

void VariableStore::resetForProgramStart()
{
    numbers_.fill(0.0f);
    // Defaults are applied after the zero fill, so they override it.
    for (const StoreDefault& d : kStoreDefaults)
        numbers_[d.slot] = d.value;
}

void VariableStore::clearUserSlots()
{
    // System slots below kSystemNumericSlots and kSystemStringSlots keep their values.
    std::fill(numbers_.begin() + kSystemNumericSlots, numbers_.end(), 0.0f);
    for (size_t i = kSystemStringSlots; i < strings_.size(); ++i)
        strings_[i].fill('\0');
}

}  // namespace tarvolink::engine
