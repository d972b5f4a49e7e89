#include "vegetation/canopy_arrays.hpp"

#include <string>

#include "common/fatal.hpp"

namespace zirta {

void require_active_layers(std::int32_t n, std::int32_t lo, const char* who) {
    if (n < lo || n > max_canopy_active)
        fatal({std::string(who) + " called for " + std::to_string(n) + " canopy layers"});
}

}  // namespace zirta
