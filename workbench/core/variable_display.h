#pragma once
// Text shown by the variable grids: value cells, the system grid's "Adr" and
// "Note" columns, and which user slots get a row.

#include <string>
#include <string_view>
#include <vector>

#include "engine/variable_store.h"
#include "workbench/core/variable_name_table.h"

namespace tarvolink::workbench {

// A value cell: fixed point with three decimals (rounded half away from
// zero), trailing zeros dropped by the grid's rule: "2", "2.5", "0.125",
// "-3.25"; a value that rounds to zero shows "0". Magnitudes of 1e10 and
// more, which fixed point cannot show in ten significant digits, use
// scientific form ("1.5E10", "-3.402823466E38"); NaN and infinities show
// "NAN", "INF" and "-INF".
std::string formatValue(float value, std::string_view decimalSeparator = ".");

// A value typed into a cell's edit box: the value rule of the live readout
// (readReplyValue), reading the grid's decimal separator as well as a point,
// so "3.5" and, with separator ",", "3,5" both give 3.5. False when the
// number is outside the single-precision range.
[[nodiscard]] bool readEditedValue(std::string_view text, std::string_view decimalSeparator, float& value);

// The "Adr" column: slot number as two upper-case hex digits ("0A", "3C").
std::string slotAddress(int slot);

// The "Note" column of the system grid for numeric slot 0..59 (empty for
// slots without a note). Reads the slot and, for GPS_SAT, GPS_LOCK too.
std::string systemVariableNote(int slot, const engine::VariableStore& store);

// Slots that get a row in the user grids: from the first user slot upward,
// as long as the slot has a name (the minimiser hands slots out in order).
std::vector<int> namedUserNumericSlots(const VariableNameTable& names);
std::vector<int> namedUserStringSlots(const VariableNameTable& names);
// Named system strings 0..4, in slot order.
std::vector<int> namedSystemStringSlots(const VariableNameTable& names);

}  // namespace tarvolink::workbench
