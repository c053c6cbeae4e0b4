#pragma once
// Names of the variable store's slots as the script wrote them: system names
// first (fixed), user names in the order the minimiser first met them. The
// grids use it to label slots; the minimiser uses it to hand out slots.

#include <array>
#include <string>
#include <string_view>

#include "engine/system_variables.h"

namespace tarvolink::workbench {

class VariableNameTable {
public:
    // System names filled in, user entries empty, counters at the first user slots.
    VariableNameTable();

    // Empties the user entries (numeric 60..254, string 5..29) and sets the
    // next-slot counters back to 60 and 5. System names stay.
    void clearUserNames();

    // Name of a slot, upper case; string names end in "$". Empty for a free
    // slot, an unnamed system slot (51..59) or a number outside the table.
    std::string_view numericName(int slot) const;
    std::string_view stringName(int slot) const;

    int nextNumericSlot() const { return nextNumeric_; }
    int nextStringSlot() const { return nextString_; }

    // Slot holding `name` among slots 0 .. next-1, or -1. An empty name never
    // matches. String names are looked up with their "$".
    int findNumeric(std::string_view name) const;
    int findString(std::string_view name) const;

    // Stores `name` in the next free slot and returns it; -1 when every slot
    // is taken (nothing changes then).
    int addNumeric(std::string_view name);
    int addString(std::string_view name);

private:
    std::array<std::string, engine::kNumericSlots> numeric_;
    std::array<std::string, engine::kStringSlots> strings_;
    int nextNumeric_ = engine::kSystemNumericSlots;
    int nextString_ = engine::kSystemStringSlots;
};

}  // namespace tarvolink::workbench
