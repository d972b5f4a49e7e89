// The node grid of a land point's soil column: the depths that must be nodes, a grid whose spacing
// grows with depth, snapping onto the required depths, extension to the least column depth, node
// numbering from the bottom, the surface nodes, and the properties of every node from its layer.
#pragma once

#include <cstdint>

#include "common/array.hpp"
#include "state/zirta_global.hpp"

namespace zirta {

// Sorts a(1..n) ascending in place (stable) and puts the distinct values into b(1..m): a value
// joins b when it differs from the value before it by more than 1e-7. With n < 2, m = 1 and
// b(1) = a(1) (0 when a is empty). b is resized to hold them.
void sort(std::int32_t n, Dyn1<double>& a, std::int32_t& m, Dyn1<double>& b);

// Bisection in x(1..n) (ascending or descending): for an ascending table the largest j with
// x(j) < v, or 1 when v <= x(1); 1 for n <= 1.
template <class A>
void locate(const A& x, std::int32_t n, double v, std::int32_t& j) {
    std::int32_t jl = 1, ju = n + 1;
    while (ju - jl > 1) {
        const std::int32_t jm = (ju + jl) / 2;
        if ((x(1) >= x(n)) == (x(jm) >= v)) jl = jm;
        else ju = jm;
    }
    j = jl;
}

// Deepest soil layer bottom and measured depth a column takes (m); the grid of the soil column
// reaches no deeper.
inline constexpr double max_column_depth = 500.0;

// Surface node marked above the soil: none, the snow-or-ice cover "HM" (nnodes+1) or the
// low vegetation "VG" (nnodes+2).
enum class SurfaceTop { none, cover, vegetation };

// Places the nodes. Writes nnodes, ntot, nz (depths in m, node 1 deepest, rounded to 5 decimals),
// refn and the surface node types (node_type). Stops the run when the column would need more than 100 nodes.
SurfaceTop place_nodes(zirta_global& g, bool measured_temps, std::int32_t ntemps, bool measured_moists,
                       std::int32_t nmoist);

// Gives every node the type, class, properties, minimum head SPH (m) and STR_FLAG of its layer
// (thickening the bottom layer down to the bottom node), and converts the measured moistures of
// each layer to volume fractions within its water-content limits. Writes node_type, ntype, icourse,
// nsoilp, pheadmin and soil_law of the soil nodes, lthick of the bottom layer and the measured
// moistures sm.
void assign_node_properties(zirta_global& g, const Fixed1<std::int32_t, max_layers>& STR_FLAG,
                            Fixed1<std::int32_t, max_soil_nodes>& NSTR_FLAG, const RealL& SPH, std::int32_t nmoist);

}  // namespace zirta
