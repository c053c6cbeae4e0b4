#include "console/core/decimal.h"

namespace tarvolink::console {

double readDecimal(std::string_view) noexcept { return 0; }

}  // namespace tarvolink::console
