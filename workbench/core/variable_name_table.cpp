/*
 * Keeps the name of each numeric and string slot. System names are copied in at construction. User
 * names are appended one slot at a time at a per-kind next counter. Lookups search only the slots
 * below that counter.
 */
#include "workbench/core/variable_name_table.h"

namespace tarvolink::workbench {

namespace {

template <size_t N>
int findIn(const std::array<std::string, N>& names, int count, std::string_view name)
{
    // An empty name never matches, so cleared user slots cannot be found by searching for an empty
    // name.
    if (name.empty())
        return -1;
    for (int slot = 0; slot < count; ++slot)
        if (names[static_cast<size_t>(slot)] == name)
            return slot;
    return -1;
}

}  // namespace

VariableNameTable::VariableNameTable()
{
    for (size_t i = 0; i < engine::kSystemVariableNames.size(); ++i)
        numeric_[i] = engine::kSystemVariableNames[i];
    for (size_t i = 0; i < engine::kSystemStringNames.size(); ++i)
        strings_[i] = engine::kSystemStringNames[i];
}

void VariableNameTable::clearUserNames()
{
    // System slots keep their names; only the user names and the two counters are reset.
    for (int slot = engine::kSystemNumericSlots; slot < engine::kNumericSlots; ++slot)
        numeric_[static_cast<size_t>(slot)].clear();
    for (int slot = engine::kSystemStringSlots; slot < engine::kStringSlots; ++slot)
        strings_[static_cast<size_t>(slot)].clear();
    nextNumeric_ = engine::kSystemNumericSlots;
    nextString_ = engine::kSystemStringSlots;
}

std::string_view VariableNameTable::numericName(int slot) const
{
    if (slot < 0 || slot >= engine::kNumericSlots)
        return {};
    return numeric_[static_cast<size_t>(slot)];
}

std::string_view VariableNameTable::stringName(int slot) const
{
    if (slot < 0 || slot >= engine::kStringSlots)
        return {};
    return strings_[static_cast<size_t>(slot)];
}

int VariableNameTable::findNumeric(std::string_view name) const
{
    return findIn(numeric_, nextNumeric_, name);
}

int VariableNameTable::findString(std::string_view name) const
{
    return findIn(strings_, nextString_, name);
}

int VariableNameTable::addNumeric(std::string_view name)
{
    // When the table is full, the call returns -1 and changes nothing.
    if (nextNumeric_ >= engine::kNumericSlots)
        return -1;
    numeric_[static_cast<size_t>(nextNumeric_)] = name;
    // Returns the slot just filled, then advances the counter. Names are not checked for
    // duplicates: adding an existing name takes a new slot, and findNumeric still returns the
    // lower one.
    return nextNumeric_++;
}

int VariableNameTable::addString(std::string_view name)
{
    if (nextString_ >= engine::kStringSlots)
        return -1;
    strings_[static_cast<size_t>(nextString_)] = name;
    return nextString_++;
}

}  // namespace tarvolink::workbench
