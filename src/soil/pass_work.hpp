// Work arrays of the heat and water passes. The record step owns one set for the run, so that no
// pass allocates; each pass clears what it uses.
#pragma once

#include "soil/tridiag.hpp"

namespace zirta {

// Heat pass: the system, its solution, the ice derivative of each node, and each node's state
// before the temperature update.
struct SoilTmpWork {
    ColumnArray a{}, b{}, c{}, r{}, x{}, gam{}, dthetai{};
    ColumnArray t_prev{}, ice_prev{}, wvc_prev{}, moist_prev{}, phead_prev{};
};

// Water pass: the system and its solution.
struct SoilMoistureWork {
    ColumnArray a{}, b{}, c{}, r{}, x{}, gam{};
};

}  // namespace zirta
