// Work arrays of the heat and water passes and of their transport coefficients. The record step
// owns one set for the run, so that no pass allocates or clears whole arrays; each pass clears what
// it uses.
#pragma once

#include "common/array.hpp"

namespace zirta {

// One value per column node (soil nodes and the two surface nodes above them).
using ColumnArray = Fixed1<double, 102>;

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

// Fluxes through one face between two nodes.
struct FlowFace {
    double conductance = 0.0;  // (K_f + K_vf)/Δz (1/s)
    double ql = 0.0;           // liquid flux (m/s, upward positive)
    double qv = 0.0;           // vapour flux (m/s of liquid water, upward positive)
    double heat = 0.0;         // heat-capacity flux (W/(m² K))
};

// Transport coefficients: per node the hydraulic, isothermal vapour, thermal vapour and thermal
// liquid conductivities, the exclusion mark and the volumetric heat capacities of liquid water and
// vapour; up(i) is the face between soil nodes i and i+1.
struct FlowParamWork {
    ColumnArray kh{}, kvpsi{}, kvt{}, klt{}, cwn{}, cvn{};
    Fixed1<bool, 102> excluded{};
    Fixed1<FlowFace, 102> up{};
};

}  // namespace zirta
