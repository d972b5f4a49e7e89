// What every heat pass of a sub-step reads of the start of the sub-step: the old level does not
// change from pass to pass, so these are worked out once, at the sub-step's first pass.
#pragma once

#include "common/array.hpp"
#include "state/mem_pass_work.hpp"

namespace zirta {

// One value per temperature node (1..ntemp), at the node's start temperature t_o.
struct HeatStartMemory {
    bool current = false;  // false: the old level changed after the values were worked out
    ColumnArray rhow{};         // liquid water density (kg/m³)
    ColumnArray sink_heat{};    // c_w·ρ_w times the node's sink (W/(m³ K))
    ColumnArray source_heat{};  // c_w·ρ_w times the node's source (W/(m³ K))
    ColumnArray liquid_heat{};  // sensible heat of liquid water relative to 0 °C, c_w·ρ_w·|t_o − T_f| (J/m³)
    ColumnArray vapour_heat{};  // sensible heat of vapour relative to 0 °C, c_v·|t_o − T_f| (J/kg)
    // Soil nodes (not water): the relative humidity of the pore air (fraction) and the potential
    // term (ψ_o − a_o·t_o)·ρ_w of the liquid heat (kg/m²), a_o = −(R_v/g)·ln h_o (m/K). A node of a
    // material class reads its humidity from its current ice, so it has none here.
    ColumnArray humidity{};
    ColumnArray potential{};
};

}  // namespace zirta
