#include "site/node_grid.hpp"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "common/fatal.hpp"
#include "common/numeric.hpp"
#include "site/layer_table.hpp"
#include "soil/soil_water.hpp"
#include "state/soil_columns.hpp"

namespace zirta {

void sort(std::int32_t n, Dyn1<double>& a, std::int32_t& m, Dyn1<double>& b) {
    n = std::min(n, a.size());
    // Straight insertion keeps equal values in their order: a stable sort gives the same order.
    std::stable_sort(a.v.begin(), a.v.begin() + std::max(n, 0));
    b.resize(std::max(n, 1), 0.0);
    b(1) = a.size() >= 1 ? a(1) : 0.0;
    m = 1;
    for (std::int32_t k = 1; k <= n - 1; ++k)
        if (std::fabs(1000.0 * (a(k + 1) - a(k))) > 0.0001) b(++m) = a(k + 1);
}

namespace {

[[noreturn]] void too_many_nodes(std::size_t count) {
    fatal({"", "!!! The soil column would need " + std::to_string(count) + " nodes, more than the " +
                   std::to_string(max_soil_nodes) +
                   " it can hold: give fewer measured depths or layers, stopping. !!!",
           ""});
}

// A measured profile's depths, with the surface put in front when the first is not at it.
void add_profile(Dyn1<double>& list, const RealN& depths, std::int32_t count) {
    if (count < 1 || std::fabs(depths(1)) > eps) list.push_back(0.0);
    for (std::int32_t k = 1; k <= count; ++k) list.push_back(depths(k));
}

// The layer thicknesses and measured depths, each within a column of a few hundred metres at most
// (a thickness or depth beyond that is a fault of the input: the grid would never end). Returns
// the depth of the layers (m).
double checked_layer_depth(const zirta_global& g, bool measured_temps, std::int32_t ntemps, bool measured_moists,
                           std::int32_t nmoist) {
    const auto depth_fault = [](const std::string& what, double x) {
        std::ostringstream v;
        v << std::setprecision(12) << x;
        fatal({"", "!!! " + what + " " + v.str() + " m is outside 0 to " + std::to_string(int(max_column_depth)) +
                       " m, stopping. !!!",
               ""});
    };
    double total = 0.0;
    for (std::int32_t L = 1; L <= g.nlayers; ++L) {
        if (!(g.lthick(L) >= 0.0 && g.lthick(L) <= max_column_depth))
            depth_fault("The thickness of soil layer " + std::to_string(L), g.lthick(L));
        total += g.lthick(L);
    }
    if (!(total <= max_column_depth)) depth_fault("The depth of the soil layers", total);
    for (std::int32_t k = 1; measured_temps && k <= ntemps; ++k)
        if (!(g.zti(k) >= 0.0 && g.zti(k) <= max_column_depth)) depth_fault("A measured temperature depth", g.zti(k));
    for (std::int32_t k = 1; measured_moists && k <= nmoist; ++k)
        if (!(g.zm(k) >= 0.0 && g.zm(k) <= max_column_depth)) depth_fault("A measured moisture depth", g.zm(k));
    return total;
}

// Depths that must be nodes (m), sorted and distinct (m of them): measured depths and layer
// bottoms, or the surface and the least column depth D.
Dyn1<double> required_depths(const zirta_global& g, double D, bool measured_temps, std::int32_t ntemps,
                             bool measured_moists, std::int32_t nmoist, std::int32_t& m) {
    Dyn1<double> NZ3;
    if (measured_temps) add_profile(NZ3, g.zti, ntemps);
    if (measured_moists) add_profile(NZ3, g.zm, nmoist);
    if (!measured_temps && !measured_moists) {
        NZ3.push_back(0.0);
        NZ3.push_back(D);
    }
    double bottom = 0.0;
    for (std::int32_t L = 1; L <= g.nlayers; ++L) {
        bottom += g.lthick(L);
        NZ3.push_back(bottom);
    }
    Dyn1<double> z;
    sort(NZ3.size(), NZ3, m, z);
    return z;
}

// Node depths, shallowest first (count of them): a grid whose spacing grows by 0.03 m per node
// down to 1 m and by 0.06 m below, with two nodes at the bottom of a water body, snapped onto the
// required depths z(1..m) and extended to the least column depth D.
Dyn1<double> grid_depths(const zirta_global& g, const Dyn1<double>& z, std::int32_t m, double D, std::int32_t& count) {
    Dyn1<double> NZ1;
    NZ1.push_back(z(1));
    for (std::int32_t k = 2;; ++k) {
        const double last = NZ1(NZ1.size());
        const double s = last <= 1.0 ? 0.015 : 0.03;
        NZ1.push_back(last + (2 * k - 3) * s);
        if (NZ1(NZ1.size()) >= z(m)) break;
    }
    if (NZ1(NZ1.size()) > z(m)) NZ1.v.pop_back();

    const bool water_body = g.water_flag == 1 || g.water_flag == 2;
    if (water_body) {
        const double W = g.vegh_type > 0 ? 3.0 : (g.vegl_type > 0 ? 1.5 : 10.0);
        NZ1.push_back(W);
        NZ1.push_back(W + 1.0);
    }

    // Snap grid nodes onto the required depths; a later depth overrides an earlier one.
    const double tol = water_body ? 0.015 : 0.0075;
    for (std::int32_t j = 2; j <= m; ++j)
        for (std::int32_t i = 2; i <= NZ1.size(); ++i)
            if (std::fabs(NZ1(i) - z(j)) <= (2 * i - 3) * tol) NZ1(i) = z(j);
    for (std::int32_t j = 2; j <= m; ++j) NZ1.push_back(z(j));
    Dyn1<double> NZT;
    sort(NZ1.size(), NZ1, count, NZT);

    // Extend the column to the least depth D.
    if (NZT(count) < D) {
        const double step = count >= 2 ? std::min(0.3, 2.0 * (NZT(count) - NZT(count - 1))) : 0.3;
        Dyn1<double> ext;
        for (std::int32_t k = 1; k <= count; ++k) ext.push_back(NZT(k));
        double deepest = NZT(count);
        while (deepest < D) {
            deepest += step;
            ext.push_back(deepest);
            if (ext.size() > max_soil_nodes) too_many_nodes(static_cast<std::size_t>(ext.size()));
        }
        sort(ext.size(), ext, count, NZT);
    }
    if (count > max_soil_nodes) too_many_nodes(static_cast<std::size_t>(count));
    return NZT;
}

// Surface nodes: the snow-or-ice cover and the low vegetation standing above it.
// Writes: node_type of the nodes above the soil.
SurfaceTop surface_nodes(zirta_global& g) {
    SurfaceTop top = SurfaceTop::none;
    const double c = g.hsaccum + g.hi;
    if (g.veg_flagl == 0 || std::fabs(g.sigfl) <= eps) {
        if (c > 0.0) {
            g.node_type(g.nnodes + 1) = "HM";
            top = SurfaceTop::cover;
        }
    } else {
        g.node_type(g.nnodes + 1) = "HM";
        top = SurfaceTop::cover;
        if (c > eps && c < g.ihfol && !is_equal(g.ihfol, 999.0)) {
            g.node_type(g.nnodes + 2) = "VG";
            top = SurfaceTop::vegetation;
        }
    }
    return top;
}

}  // namespace

SurfaceTop place_nodes(zirta_global& g, bool measured_temps, std::int32_t ntemps, bool measured_moists,
                       std::int32_t nmoist) {
    const double total = checked_layer_depth(g, measured_temps, ntemps, measured_moists, nmoist);
    const double D = std::max(2.0, total);  // least column depth (m)
    std::int32_t m = 0, count = 0;
    const Dyn1<double> z = required_depths(g, D, measured_temps, ntemps, measured_moists, nmoist, m);
    const Dyn1<double> NZT = grid_depths(g, z, m, D, count);
    g.nnodes = count;
    g.ntot = count + 2;

    // Bottom first.
    for (std::int32_t i = 1; i <= g.nnodes; ++i) g.nz(i) = round(NZT(g.nnodes + 1 - i), 5);
    g.refn = 0;
    for (std::int32_t i = 1; i <= g.nnodes; ++i)
        if (g.nz(i) > 0.1 && g.nz(i) < 0.3) g.refn = i;
    return surface_nodes(g);
}

void assign_node_properties(zirta_global& g, const Fixed1<std::int32_t, max_layers>& STR_FLAG,
                            Fixed1<std::int32_t, max_soil_nodes>& NSTR_FLAG, const RealL& SPH, std::int32_t nmoist) {
    double total = 0.0;
    for (std::int32_t L = 1; L <= g.nlayers; ++L) total += g.lthick(L);
    const double deepest = g.nz(1);
    if (deepest > total) g.lthick(g.nlayers) += deepest - total;

    auto take = [&](std::int32_t i, std::int32_t L) {
        g.node_type(i) = g.stype(L);
        g.ntype(i) = g.soiltype(L);
        for (std::int32_t j = 1; j <= n_soil_props; ++j) g.nsoilp(i, j) = g.soilp(L, j);
        g.pheadmin(i) = SPH(L);
        set_soil_law(g, i);  // after every property its kept laws and head depend on
        NSTR_FLAG(i) = STR_FLAG(L);
        g.icourse(i) = grain_group(g.ntype(i));
    };

    std::vector<bool> converted(static_cast<std::size_t>(std::max(nmoist, 0)), false);
    double b = deepest;
    for (std::int32_t L = g.nlayers; L >= 1; --L) {
        const double t = round(b - g.lthick(L), 5);
        for (std::int32_t i = 1; i <= g.nnodes; ++i) {
            if ((L == g.nlayers && i == 1) || (t + eps < g.nz(i) && g.nz(i) <= b + eps)) take(i, L);
            else if (i == g.nnodes || g.nz(i) < t) take(i, 1);
        }
        // Measured moistures of the layer: a depth on a boundary belongs to the layer above it.
        const double thr = g.soilp(L, soil_col::theta_r), ths = g.soilp(L, soil_col::theta_s);
        for (std::int32_t k = 1; k <= nmoist; ++k) {
            const bool inside = (t < g.zm(k) && g.zm(k) <= b) || (L == 1 && std::fabs(g.zm(k)) <= eps);
            if (!inside || converted[static_cast<std::size_t>(k - 1)]) continue;
            // Layers of the table and default soils give degrees of saturation.
            const double v = STR_FLAG(L) < 3 ? g.sm(k) * ths : g.sm(k);
            g.sm(k) = std::min(0.99 * ths, std::max(1.1 * thr, v));
            converted[static_cast<std::size_t>(k - 1)] = true;
        }
        b = t;
    }
}

}  // namespace zirta
