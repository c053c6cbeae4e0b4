/*
 * Holds the unit's flash numbers and texts in fixed arrays. Reads outside the slots give 0 or
 * empty, and writes put high slots into the top one and drop negative ones.
 */
#include "engine/flash_store.h"

#include <algorithm>
#include <cstring>

namespace tarvolink::engine {

float FlashStore::value(int slot) const
{
    return slot >= 0 && slot < kFlashValueSlots ? values_[static_cast<size_t>(slot)] : 0.0f;
}

std::string_view FlashStore::text(int slot) const
{
    // The view points into the slot's own storage, so a later writeText or clear changes what it
    // shows.
    return slot >= 0 && slot < kFlashTextSlots ? std::string_view(texts_[static_cast<size_t>(slot)].data())
                                               : std::string_view{};
}

void FlashStore::writeValue(int slot, float value)
{
    if (slot < 0)
        return;
    values_[static_cast<size_t>(std::min(slot, kFlashValueSlots - 1))] = value;
}

void FlashStore::writeText(int slot, std::string_view text)
{
    if (slot < 0)
        return;
    // A write to slot 9 lands in slot 7, the top one.
    auto& t = texts_[static_cast<size_t>(std::min(slot, kFlashTextSlots - 1))];
    // The text is cut at an embedded NUL first, since the terminator would hide the rest anyway.
    const size_t nul = text.find('\0');
    if (nul != std::string_view::npos)
        text = text.substr(0, nul);
    const size_t n = std::min(text.size(), size_t{kFlashTextRoom - 1});
    if (n > 0)
        std::memcpy(t.data(), text.data(), n);
    t[n] = '\0';
}

void FlashStore::clear()
{
    values_.fill(0.0f);
    for (auto& t : texts_)
        t.fill('\0');
}

}  // namespace tarvolink::engine
