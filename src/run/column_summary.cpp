#include "run/column_summary.hpp"

#include <cmath>

#include "common/constants.hpp"
#include "common/line_writer.hpp"
#include "common/numeric.hpp"
#include "material/properties.hpp"
#include "state/met_columns.hpp"
#include "state/soil_columns.hpp"

namespace zirta {

namespace {

constexpr int32 air_type = soil_class::air;                       // soil type number of an air layer
constexpr int32 last_soil_material = soil_class::first_material;  // classes above this are materials, not soils

// Density of ice over that of liquid water at the temperature of node i.
double ice_water_ratio(const zirta_global& g, int32 i) {
    return dense(g.stt(i), 0.0, material::ice) / dense(g.stt(i), 0.0, material::water);
}

// The frozen tests of node i: the share p of its water (liquid plus ice as water equivalent) that ice
// must reach, compared with the ice as water equivalent (W) or with the ice content itself (R).
struct FrozenTest {
    double p;
    bool water_equivalent(const zirta_global& g, int32 i) const {
        const double r = ice_water_ratio(g, i);
        const double T = p * (g.soil_moist(i) + r * g.ice(i));
        return r * g.ice(i) >= T && g.ice(i) > eps;
    }
    bool ice_content(const zirta_global& g, int32 i) const {
        const double r = ice_water_ratio(g, i);
        const double T = p * (g.soil_moist(i) + r * g.ice(i));
        return g.ice(i) >= T && g.ice(i) > eps;
    }
    // The bare share test of the deepest node, without the test for ice.
    bool share_only(const zirta_global& g, int32 i) const {
        const double r = ice_water_ratio(g, i);
        const double T = p * (g.soil_moist(i) + r * g.ice(i));
        return r * g.ice(i) >= T;
    }
};

bool has_density(const zirta_global& g, int32 i) {
    return g.ntype(i) != air_type && std::fabs(g.nsoilp(i, soil_col::density)) > eps;
}

}  // namespace

void surface_averages(zirta_global& g, double surface_depth) {
    const int32 n = g.nnodes;
    const double L = surface_depth + 0.0001;
    double S = 0.0, s_moist = 0.0, s_rho = 0.0, s_moist_mass = 0.0, s_ice = 0.0, s_ice_mass = 0.0;

    if (g.water_flag == 0) {
        auto e = [&](int32 i) { return round(g.elev - g.nzi(i), 5); };  // depth in the ice-free grid
        for (int32 i = n; i >= 2 && e(i) <= L; --i) {
            double w;  // thickness of the node's share of the layer
            if (i == n) w = 0.5 * (g.elev - g.nzi(n - 1));
            else if (e(i - 1) > L) w = g.elev - S - g.nzi(i);  // the cell reaches below the layer
            else w = 0.5 * (g.nz(i + 1) - g.nzi(i - 1));
            const double theta = g.soil_moist(i), rho = g.nsoilp(i, soil_col::density), ice = g.ice(i);
            s_moist += w * theta;
            s_rho += w * rho;
            S += w;
            if (has_density(g, i)) s_moist_mass += w * theta / rho;
            else s_moist_mass = s_moist;
            if (ice > eps) {
                const double r = ice_water_ratio(g, i);
                s_ice += w * ice * r;
                if (has_density(g, i)) s_ice_mass += w * r * ice / rho;
                else s_ice_mass = s_ice;
            }
        }
    } else if (n >= 2) {
        // Water over soil: the two top nodes.
        const double h = g.elev - g.nz(n - 1);
        const double rho = g.nsoilp(n, soil_col::density);
        S = h;
        s_rho = rho * h;
        s_moist = 0.5 * (g.soil_moist(n) + g.soil_moist(n - 1)) * h;
        s_moist_mass = has_density(g, n) ? s_moist / rho : s_moist;
        if (g.ice(n) > eps || g.ice(n - 1) > eps) {
            s_ice = 0.5 * h * (ice_water_ratio(g, n) * g.ice(n) + ice_water_ratio(g, n - 1) * g.ice(n - 1));
            s_ice_mass = has_density(g, n) ? s_ice / rho : s_ice;
        }
    }

    const int32 t = g.iw;
    if (S > eps) {
        g.surfmoist(t) = s_moist / S;
        g.surfice(t) = s_ice / S;
        g.surfmoistp(t) = s_moist_mass / S;
        g.surficep(t) = s_ice_mass / S;
        g.surfd(t) = 1000.0 * s_rho / S;
    } else {
        // The top node alone.
        const double rho = g.nsoilp(n, soil_col::density);
        const bool dense_top = has_density(g, n);
        g.surfmoist(t) = g.soil_moist(n);
        g.surfice(t) = g.ice(n);
        g.surfmoistp(t) = dense_top ? g.soil_moist(n) / rho : g.soil_moist(n);
        g.surficep(t) = dense_top ? g.ice(n) / rho : g.ice(n);
        g.surfd(t) = 1000.0 * rho;
    }
}

void node_profile_lines(const zirta_global& g, int32 FROZEN, std::ostream& out) {
    const FrozenTest frozen{FROZEN * 0.01};
    const auto year = static_cast<std::int64_t>(aint(g.met(g.iw, met_col::year)));
    const auto day = static_cast<std::int64_t>(aint(g.met(g.iw, met_col::day)));
    const auto hour = static_cast<std::int64_t>(aint(g.met(g.iw, met_col::hour)));
    const auto minute = static_cast<std::int64_t>(aint(g.met(g.iw, met_col::minute)));
    LineWriter w;
    for (int32 i = g.nnodes; i >= 1; --i) {
        bool f = frozen.water_equivalent(g, i);
        // A material (not a soil) at or below the melting point counts as frozen.
        if (!f && g.ntype(i) > last_soil_material && g.stt(i) <= tfreeze) f = true;
        w.clear();
        w.i(year, 5).i(day, 5).i(hour, 5).i(minute, 5).i(g.nnodes - i + 1, 5).x(3).a(g.node_type(i).view()).x(1);
        w.f(g.elev - g.nz(i), 9, 3).f(g.stt(i), 9, 3);
        w.e(g.soil_moist(i), 12, 4).e(g.ice(i), 12, 4).e(g.soil_moist(i) + g.ice(i), 12, 4).e(g.wvc(i), 12, 4);
        w.x(3).a(f ? "f" : "u");
        out << w.str() << '\n';
    }
}

void freeze_thaw_depths(zirta_global& g, int32 FROZEN) {
    const FrozenTest frozen{FROZEN * 0.01};
    const int32 n = g.nnodes;
    const int32 t = g.iw;
    auto W = [&](int32 i) { return frozen.water_equivalent(g, i); };
    auto R = [&](int32 i) { return frozen.ice_content(g, i); };
    auto d = [&](int32 i) { return g.elev - g.nz(i); };                       // depth of node i
    auto m = [&](int32 i, int32 j) { return g.elev - (g.nz(i) + g.nz(j)) / 2.0; };  // depth between two nodes

    g.sstate(t) = "u";
    g.frthick(t) = g.twthick(t) = d(n);
    if (n < 1) return;

    if (W(n)) {
        // Frozen top: the frozen layer, then the thawed layer below it.
        g.sstate(t) = "f";
        if (n == 1) return;
        int32 i = n - 1;
        while (W(i)) {
            if (i >= 2) {
                g.frthick(t) = m(i, i - 1);
            } else {  // the whole column is frozen
                g.twthick(t) = 0.0;
                g.frthick(t) = d(1);
                return;
            }
            --i;
        }
        if (i == n - 1) g.frthick(t) = m(n - 1, n);
        for (; i >= 2; --i) {
            if (R(i)) return;
            g.twthick(t) = m(i, i - 1);
        }
        if (i == 1 && !W(1)) g.twthick(t) = d(1);
        return;
    }

    // Unfrozen top: the thawed layer, then the frozen layer below it.
    if (t != 1 && g.sstate(t - 1) == "f") g.sstate(t) = "t";
    if (n == 1) return;
    g.twthick(t) = m(n, n - 1);
    int32 i = n - 1;
    for (; i >= 1; --i) {
        if (W(i)) break;
        if (i >= 2) {
            g.twthick(t) = m(i, i - 1);
        } else {  // no frozen node
            g.frthick(t) = 0.0;
            g.twthick(t) = d(1);
            return;
        }
    }
    for (; i >= 2; --i) {
        if (!R(i)) return;
        g.frthick(t) = m(i, i - 1);
    }
    if (i == 1 && frozen.share_only(g, 1)) g.frthick(t) = d(1);
}

}  // namespace zirta
