#include "site/initial_profile.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/constants.hpp"
#include "common/fatal.hpp"
#include "common/numeric.hpp"
#include "material/moist_air.hpp"
#include "material/properties.hpp"
#include "site/layer_table.hpp"
#include "site/node_grid.hpp"
#include "soil/node_vapour.hpp"
#include "soil/record_end.hpp"
#include "soil/soil_water.hpp"
#include "soil/th_param.hpp"

namespace zirta {

namespace {

bool yes(const Text<1>& t) { return t == "y" || t == "Y"; }

// A measured profile's value at depth z (m): linear through the two measurements around z, extended
// beyond them. A single measurement, or two at one depth, give the measured value itself.
double profile_value(const RealN& depth, const RealN& value, std::int32_t count, double z) {
    if (count < 2) return value(1);
    std::int32_t j = 1;
    locate(depth, count, z, j);
    j = std::min(j, count - 1);
    if (depth(j) == depth(j + 1)) return value(j);
    return value(j) + (value(j) - value(j + 1)) * (z - depth(j)) / (depth(j) - depth(j + 1));
}

// Room for one more measurement at the bottom of a measured list.
void check_room(std::int32_t count, const char* what) {
    if (count >= max_soil_nodes)
        fatal({"", std::string("!!! Too many measured soil ") + what + ": at most " +
                       std::to_string(max_soil_nodes - 1) +
                       " when the deepest lies above the bottom of the soil column, stopping. !!!",
               ""});
}

// Entry k of a measured list, 0 outside its storage.
double entry(const RealN& list, std::int32_t k) { return k >= 1 && k <= max_soil_nodes ? list(k) : 0.0; }

// Surface start values: albedo, emissivity and the height H (m) of snow and ice on the ground.
double surface_start_values(zirta_global& g) {
    g.sgralbedo = g.soilp(1, soil_col::albedo);
    g.sgremis = g.soilp(1, soil_col::emissivity);
    const std::int32_t P1 = static_cast<std::int32_t>(aint(g.met(1, met_col::precip_type)));
    const std::int32_t P2 = static_cast<std::int32_t>(aint(g.met(1, met_col::precip2_type)));
    const bool snowing = P1 == 3 && P2 == 3;
    double H = 0.0;
    if (std::fabs(g.hi) <= eps && std::fabs(g.hsaccum) <= eps && !snowing) {
        g.emis = g.soilp(1, soil_col::emissivity);
        g.hsaccum = 0.0;
        g.hi = 0.0;
        g.albedo = std::min(1.0, g.soilp(1, soil_col::albedo));
        H = 0.0;
    } else if (g.hsaccum > eps) {
        g.emis = 0.92;
        if (snowing) {
            g.albedo = 0.8;
            H = (g.met(1, met_col::precip) + g.met(1, met_col::precip2)) * 0.001 + g.hi + g.hsaccum;
        } else {
            g.albedo = 0.5;
            H = g.hi + g.hsaccum;
        }
    } else if (g.hi > eps) {
        g.albedo = 0.7;
        g.emis = 0.9;
        g.hsaccum = 0.0;
        H = g.hi;
    } else {  // snow falling onto bare ground
        g.albedo = 1.0;
        H = g.hi + g.hsaccum;
    }
    return H;
}

// The first record's air: pressure (hPa), temperature (K) and that temperature capped at freezing.
struct FirstAir {
    double P = 0.0, Ta = 0.0, Tc = 0.0;
};

// Surface nodes: temperatures and heads of the cover and vegetation nodes, foliage temperature;
// c is the snow and ice on the ground (m).
void surface_node_states(zirta_global& g, SurfaceTop top, const FirstAir& air, double c) {
    const std::int32_t n = g.nnodes;
    const double Ta = air.Ta, Tc = air.Tc;
    g.stt(n + 1) = Ta;
    const double ea = vap_press(g, n + 1, 0.01 * g.met(1, met_col::rel_humidity), air.P);
    // Head (m) of the free air: its vapour pressure against the weight of a metre of moist air.
    const double psia = round(-ea / (((100.0 * air.P - ea) / (rdryair * Ta)) * gravity), 10);
    auto set = [&](double t1, double t2, double tf, double p1, double p2) {
        g.stt(n + 1) = t1;
        g.stt(n + 2) = t2;
        g.ftemp = tf;
        g.phead(n + 1) = p1;
        g.phead(n + 2) = p2;
    };
    switch (top) {
        case SurfaceTop::none: {
            const double T0 = (!is_missing(g.met(1, met_col::surface_temp), g.mflag) && g.mstflag == 1)
                                  ? g.met(1, met_col::surface_temp)
                                  : Ta;
            set(T0, T0, T0, psia, psia);
            break;
        }
        case SurfaceTop::cover:
            if (std::fabs(g.ihfol) <= eps && c > eps) set(Ta, Tc, Tc, psia, 0.0);
            else if (g.ihfol > eps && std::fabs(c) <= eps) set(Ta, Ta, Ta, psia, psia);
            else if (g.ihfol > eps && c > eps) set(Tc, Tc, Tc, 0.0, 0.0);
            break;
        case SurfaceTop::vegetation:
            set(Tc, Ta, Ta, psia, 0.0);
            break;
    }
}

// Soil temperatures from the measured profile (a bottom entry added when it stops above the
// column's bottom), between the air and the shallowest measurement at the top. nz holds depths (m).
void measured_temperatures(zirta_global& g, std::int32_t& ntemps, double Ta) {
    const std::int32_t n = g.nnodes;
    auto z = [&](std::int32_t i) { return g.nz(i); };
    const double Db = z(1);
    if (g.zti(ntemps) < Db) {
        check_room(ntemps, "temperatures");
        ++ntemps;
        g.zti(ntemps) = Db;
        g.tm(ntemps) = g.tm(ntemps - 1);
    }
    if (std::fabs(g.zti(1)) <= eps) {
        g.stt(n) = g.tm(1);
    } else {
        // Between the air at the measurement height and the shallowest measurement.
        const double d = z(n - 1), h = g.iheight;
        g.stt(n) = d < 0.01 ? g.tm(1) : (g.tm(1) * d + Ta * h) / (h + d);
    }
    for (std::int32_t i = 1; i <= n - 1; ++i)
        g.stt(i) = g.node_type(i) == "AI" ? Ta : profile_value(g.zti, g.tm, ntemps, z(i));
}

// Soil temperatures without measurements: the surface from the data (mstflag 1) or the air, warming
// with depth down to 0.9 m (less under snow or ice of height H), uniform below.
void default_temperatures(zirta_global& g, const FirstAir& air, double H) {
    const std::int32_t n = g.nnodes;
    auto z = [&](std::int32_t i) { return g.nz(i); };
    std::int32_t k09 = 1;  // shallowest node at or below 0.9 m
    for (std::int32_t i = 1; i <= n; ++i)
        if (z(i) >= 0.9 - eps) k09 = i;
    // The measured surface temperature only when the input says the data carry one (mstflag 1), as
    // the record step takes it; a surface under snow or ice is at most at the melting point.
    const bool covered = std::fabs(H) > eps || g.node_type(n) == "SN";
    if (!is_missing(g.met(1, met_col::surface_temp), g.mflag) && g.mstflag == 1)
        g.stt(n) = covered ? std::min(g.met(1, met_col::surface_temp), tfreeze) : g.met(1, met_col::surface_temp);
    else if (covered) g.stt(n) = air.Tc;
    else g.stt(n) = air.Ta;
    const double f = H > eps ? 0.015 : 0.025;
    g.stt(k09) = g.stt(n) * (1.0 + f * z(k09));
    const double t09 = g.stt(k09);
    for (std::int32_t i = 1; i <= n - 1; ++i) {
        if (g.node_type(i) == "AI") g.stt(i) = air.Ta;
        else if (g.node_type(i) == "SN") g.stt(i) = air.Tc;
        else if (z(i) >= z(k09)) g.stt(i) = t09;
        else g.stt(i) = g.stt(n) * (1.0 + f * z(i));
    }
}

// Where the materials (class 19 and above) lie in the column.
struct MaterialSpan {
    std::int32_t im = 0;        // highest material node (1 when there is none)
    std::int32_t iw = 0;        // first material node above the soil
    bool all_materials = true;  // the column holds nothing but materials
};

MaterialSpan material_span(const zirta_global& g) {
    const std::int32_t n = g.nnodes;
    MaterialSpan ms;
    for (std::int32_t i = 1; i <= n; ++i) {
        if (g.ntype(i) >= soil_class::first_material)
            ms.im = i;
        else ms.all_materials = false;
        if (i < n && g.ntype(i) < soil_class::first_material && g.ntype(i + 1) >= soil_class::first_material)
            ms.iw = i + 1;
    }
    if (ms.iw == 0) ms.iw = ms.im > 0 ? 1 : 0;
    return ms;
}

// Depth (m) of the water table when the input gives none: from the driest head of the soil below
// the materials, along the slope.
void estimate_water_table(zirta_global& g, const MaterialSpan& ms) {
    const double Db = g.nz(1);
    const std::int32_t k = std::max(1, ms.iw - 1);
    const double ths = g.nsoilp(k, soil_col::theta_s), thr = g.nsoilp(k, soil_col::theta_r), psi = g.pheadmin(k),
                 s = g.slope;
    double x = 0.0;
    if (s <= eps || s >= 90.0) {
        x = std::log(std::fabs(psi / (-Db))) / (ths - thr);
    } else {
        const double sigma = std::max(0.0, std::min(1.57, s * 3.141592654 / 180.0));
        x = std::log(std::fabs((psi / (-Db) + std::cos(sigma)) / (Db * std::tan(sigma)))) / (ths - thr);
    }
    g.gwl = x >= eps ? x : 10.0;
    if (g.vegl_type == 8 || g.vegl_type == 11) g.gwl = 50.0;
}

// Liquid water from the measured profile (a bottom entry added above the highest material), held
// within each node's limits; a measurement outside them stops the run.
void measured_moistures(zirta_global& g, std::int32_t& nmoist, std::int32_t im, bool water_body) {
    const std::int32_t n = g.nnodes;
    auto z = [&](std::int32_t i) { return g.nz(i); };
    const double Db = z(1);
    if (im != n && g.zm(nmoist) < z(im)) {
        check_room(nmoist, "moistures");
        ++nmoist;
        g.zm(nmoist) = Db;
        g.sm(nmoist) = Db < g.gwl ? (g.nsoilp(im, soil_col::theta_r) + g.nsoilp(im, soil_col::theta_s)) / 2.0
                                  : g.nsoilp(im, soil_col::theta_s);
    }
    double q = 0.0;
    for (std::int32_t i = 1; i <= n; ++i) {
        const double thr = g.nsoilp(i, soil_col::theta_r), ths = g.nsoilp(i, soil_col::theta_s), r = ths - thr;
        const std::int32_t cls = g.ntype(i);
        std::int32_t j = 1;
        locate(g.zm, nmoist, z(i), j);
        const double zj = entry(g.zm, j), zj1 = entry(g.zm, j + 1);
        double sm = 0.0;
        if (std::fabs(zj - zj1) > eps && zj1 > zj) {
            const double smj = entry(g.sm, j), smj1 = entry(g.sm, j + 1);
            double v = smj + (smj - smj1) * (z(i) - zj) / (zj - zj1);
            if (v < thr) v = 1.1 * thr;
            if (z(i) >= g.gwl) v = ths;
            if (v > ths) v = 0.9 * ths;
            q = v;
            sm = (cls < soil_class::first_material || (thr <= v && v <= ths)) ? v : thr + 0.3 * r;
        } else if (std::fabs(z(i) - zj) <= eps) {
            double v = entry(g.sm, j);
            if (v < thr) v = 1.1 * thr;
            if (z(i) >= g.gwl) v = ths;
            sm = v <= ths ? v : 0.9 * ths;
        } else {
            sm = (cls >= soil_class::first_material || std::fabs(q) <= eps) ? thr + 0.3 * r : r * g.sm(nmoist) + q;
        }
        if (cls == soil_class::water) sm = 1.0;
        if (z(i) >= g.gwl || (water_body && cls != soil_class::water)) sm = ths;
        if (cls == soil_class::air) sm = 0.01 * g.met(1, met_col::rel_humidity);
        g.soil_moist(i) = sm;
        if (sm < thr || sm > ths) {
            if (g.single_multi_flag == 0)
                fatal({std::string(" Initial soil ") + "moistures out of range for user soil type. Fix input" +
                       " file."});
            fatal({});
        }
    }
}

// Liquid water without measurements: 30 % of the available range (98 % in snow), saturated below
// the water table and in a water body.
void default_moistures(zirta_global& g, bool water_body) {
    auto z = [&](std::int32_t i) { return g.nz(i); };
    for (std::int32_t i = 1; i <= g.nnodes; ++i) {
        const double thr = g.nsoilp(i, soil_col::theta_r), ths = g.nsoilp(i, soil_col::theta_s), r = ths - thr;
        const std::int32_t cls = g.ntype(i);
        double v = 0.0;
        if (g.node_type(i) == "SN") v = thr + 0.98 * r;
        else if (cls == soil_class::air)
            v = 0.01 * g.met(1, met_col::rel_humidity);
        else v = thr + 0.3 * r;
        if (cls == soil_class::water) v = 1.0;
        g.soil_moist(i) = (z(i) >= g.gwl || (water_body && cls != soil_class::water)) ? ths : v;
    }
}

// Thickness (m) of water node i of a water body, the share of its water the ice is laid into; nz
// holds depths (m).
double water_node_thickness(const zirta_global& g, std::int32_t i) {
    auto z = [&](std::int32_t k) { return g.nz(k); };
    const std::int32_t n = g.nnodes;
    return i == n ? z(n - 1) - z(n) : i == 1 ? z(1) - z(2) : 0.5 * (z(i - 1) - z(i + 1));
}

// Depth (m) of the base of a water body's ice at the start: the ice given, and under snow the top
// node at least (snow lies on ice).
double water_ice_base(const zirta_global& g) {
    const std::int32_t n = g.nnodes;
    double base = std::max(g.hi, 0.0);
    if (g.hsaccum > eps) base = std::max(base, g.nz(n - 1) - g.nz(n));
    return base;
}

// The soil under a water body whose water is liquid at its bottom lies under that water: it starts
// no colder than the water's melting point. The profile laws lay the soil from the air as under bare
// ground: under a 3 m lake in air at -45 °C at 234 K, whose water froze in the first record to
// 85 % ice (a frozen layer 11.6 m deep in the first row's frozen depth and ice, the lake's soil
// frozen under its liquid water from then on). Laid profiles only: measured temperatures stand. nz
// holds depths (m).
void soil_under_water_body(zirta_global& g) {
    const std::int32_t n = g.nnodes;
    if (n < 2 || g.ntype(n) != soil_class::water) return;
    double depth = 0.0;  // of the water's bottom (m)
    std::int32_t i = n;
    for (; i >= 1 && g.ntype(i) == soil_class::water; --i) depth += water_node_thickness(g, i);
    if (water_ice_base(g) >= depth) return;  // frozen to its bottom
    for (; i >= 1; --i) g.stt(i) = std::max(g.stt(i), tfreeze);
}

// A water body's ice: the ice layer given (hi, m) is the frozen top of its water, laid into the water
// nodes from the top down over their thicknesses (a node the layer ends in holds ice and liquid), and
// snow lies on ice, so under snow the top node is ice at least. The water nodes' temperatures then
// hold their phases: ice no warmer than the melting point, liquid no colder, a node of both at it
// (the profile laws of the soil would lay liquid water at 267-269 K under a frozen pond). The ice
// conducts the water's heat to its top: its temperature runs linearly from the top node's to the
// melting point at its base, as in steady conduction (the profile laws would lay a thick layer's
// interior at the air's temperature, a metre of ice at -60 °C at 213-220 K down to 0.74 m over water
// at 273.15 K, which then froze twice as fast as Stefan's law allows while its interior warmed). nz
// holds depths (m).
void water_body_ice(zirta_global& g) {
    const std::int32_t n = g.nnodes;
    if (n < 2 || g.ntype(n) != soil_class::water) return;
    auto z = [&](std::int32_t i) { return g.nz(i); };
    double left = water_ice_base(g);
    const double base = left;  // depth of the ice's base (m)
    const double top = std::min(g.stt(n), tfreeze);
    for (std::int32_t i = n; i >= 1 && g.ntype(i) == soil_class::water; --i) {
        const double thick = water_node_thickness(g, i);
        const double frozen = thick > 0.0 ? std::min(1.0, left / thick) : 0.0;
        left = std::max(0.0, left - frozen * thick);
        g.ice(i) = frozen;
        g.soil_moist(i) = 1.0 - frozen;
        if (frozen >= 1.0) g.stt(i) = top + (tfreeze - top) * std::min(1.0, (z(i) - z(n)) / base);
        else if (frozen > 0.0) g.stt(i) = tfreeze;
        else g.stt(i) = std::max(g.stt(i), tfreeze);
    }
}

// Ice and pressure heads (a soil node below the melting point starts with its water as ice); the
// saturated conductivity of soil near and below sea level.
void ice_and_heads(zirta_global& g) {
    const std::int32_t n = g.nnodes;
    auto z = [&](std::int32_t i) { return g.nz(i); };
    g.ice(n + 1) = 0.0;
    g.ice(n + 2) = 0.0;
    for (std::int32_t i = 1; i <= n; ++i) g.ice(i) = 0.0;
    water_body_ice(g);
    for (std::int32_t i = 1; i <= n; ++i) {
        // The saturated conductivity of soil within a metre of sea level or below rises by 2 % per
        // metre below it. A site below sea level (down to -500 m) counts as lying at sea level: its
        // depression does not make its soil more permeable, and the whole depth of it did (5,400
        // times at -430 m, which ran the column's water and heat away).
        const double datum = std::max(g.elev, 0.0);
        const double e2 = 0.02 * (z(i) - datum);
        if (g.ntype(i) < soil_class::first_material && datum - z(i) < 1.0 && std::fabs(e2) < 50.0)
            g.nsoilp(i, soil_col::ksat) *= std::max(0.5, std::exp(e2));
        g.soil_moist(i) = round(g.soil_moist(i), 10);
        g.stt(i) = round(g.stt(i), 10);
        g.ice(i) = round(g.ice(i), 10);
        start_in_settled_phase(g, i);
        g.phead(i) =
            (g.ntype(i) == soil_class::water || g.ntype(i) == soil_class::air) ? 0.0 : head(g, i, g.soil_moist(i));
    }
}

// Vapour in the pore air (RHOV, RHODA: vapour and dry-air densities, kg/m³) and the node
// elevations (nz turns from depths into elevations, m).
void pore_vapour(zirta_global& g, double P, RealC& RHOV, RealC& RHODA) {
    auto z = [&](std::int32_t i) { return g.nz(i); };
    for (std::int32_t i = 1; i <= g.nnodes; ++i) {
        const double T = g.stt(i);
        const std::int32_t cls = g.ntype(i);
        double h = 0.0, p = 0.0;  // relative humidity, pressure (hPa)
        if (cls == soil_class::water) {
            h = 1.0;
            p = P;
        } else if (cls == soil_class::air) {
            h = 0.01 * g.met(1, met_col::rel_humidity);
            p = P;
        } else {
            h = soilhumid(g, i, g.phead(i), g.soil_moist(i), T);
            p = pore_air_pressure(dense(T, 0.0, material::water), z(i), g.phead(i), P);
        }
        const double e = vap_press(g, i, h, p);
        const double rw = dense(T, 0.0, material::water);
        RHODA(i) = std::min(2.8, std::max(0.95, (100.0 * p - e) / (rdryair * T)));
        RHOV(i) = e / (rvapour * T);
        const double y = mixing_ratio_factor * e / (100.0 * p - e) * RHODA(i);
        const double x = std::min(1.0, std::max(0.0, y / (rw + y)));
        const double room = g.nsoilp(i, soil_col::porosity) - g.soil_moist(i) - g.ice(i);
        double w = 0.0;
        if (cls == soil_class::air)
            w = std::max(0.0, std::min(x, room));
        else if (cls == soil_class::water)
            w = 0.0;
        else w = std::max(0.0, std::min(x * room, room));
        g.wvc(i) = round(w, 15);
        g.nz(i) = round(g.elev - z(i), 5);
        g.nzi(i) = g.nz(i);
    }
}

// Node thicknesses and the sub-step: no longer than the diffusion time of the thinnest node.
void thicknesses_and_substep(zirta_global& g) {
    const std::int32_t n = g.nnodes;
    double tau = 99999.0, tau_positive = 99999.0;
    for (std::int32_t i = 1; i <= n; ++i) {
        double d = 0.0;
        if (i == 1) d = g.nz(2) - g.nz(1);
        else if (i == n) d = g.nz(n) - g.nz(n - 1);
        else d = ((g.nz(i) - g.nz(i - 1)) + (g.nz(i + 1) - g.nz(i))) / 2.0;
        g.delzs(i) = round(d, 5);
        g.delzsi(i) = g.delzs(i);
        if (std::fabs(g.grthcond(i)) > eps) {
            const double ti = 0.45 * (d * d) * g.grspheat(i) / g.grthcond(i);
            tau = std::min(tau, ti);
            if (ti > 0.0) tau_positive = std::min(tau_positive, ti);
        }
    }
    const double tr = g.timstep * 3600.0;  // record length (s)
    auto bounded = [&](double t) {
        return g.timstep < 1.0 ? std::min(std::min(t, 10.0), tr) : std::min(std::max(t, 300.0), tr);
    };
    tau = bounded(tau);
    // A node without heat capacity sets no time scale of its own.
    if (!(tau > 0.0)) tau = bounded(tau_positive);
    g.stepi =
        tau > 0.0 ? std::max<std::int32_t>(1, static_cast<std::int32_t>(aint(std::min(tr / tau, 2147483647.0)))) : 1;
    g.step = g.stepi;
    g.deltat = tr / g.stepi;
    g.deltati = g.deltat;
}

}  // namespace

void initprofile(zirta_global& g, const Text<1>& TTEST, std::int32_t& ntemps, Text<1>& MTEST, std::int32_t& nmoist,
                 Fixed1<std::int32_t, max_layers>& STR_FLAG, Fixed1<std::int32_t, max_soil_nodes>& NSTR_FLAG,
                 RecordReader& layer_file) {
    NSTR_FLAG.fill(0);
    RealL SPH{};  // minimum pressure head of each layer (m)
    build_layer_rows(g, layer_file, STR_FLAG, SPH);
    const double H = surface_start_values(g);
    const double c = g.hsaccum + g.hi;

    // A profile letter without any measurement counts as none.
    const bool measured_temps = yes(TTEST) && ntemps >= 1;
    const SurfaceTop top = place_nodes(g, measured_temps, ntemps, yes(MTEST) && nmoist >= 1, nmoist);
    assign_node_properties(g, STR_FLAG, NSTR_FLAG, SPH, nmoist);

    FirstAir air;
    air.P = g.met(1, met_col::pressure);
    air.Ta = g.met(1, met_col::air_temp) + tfreeze;
    air.Tc = std::min(air.Ta, tfreeze);
    surface_node_states(g, top, air, c);

    // Temperature profile; nz still holds depths (m), node 1 the deepest.
    if (measured_temps) {
        measured_temperatures(g, ntemps, air.Ta);
    } else {
        default_temperatures(g, air, H);
        soil_under_water_body(g);
    }
    g.toptemp = (std::fabs(c) > eps || std::fabs(g.zti(1)) > eps) ? air.Tc : g.stt(g.nnodes);

    // Materials and the ground-water level.
    MaterialSpan ms = material_span(g);
    const bool water_body = g.water_flag == 1 || g.water_flag == 2;
    if (ms.all_materials || water_body) MTEST = "3";
    if (ms.im == 0) ms.im = 1;
    if (g.gwl < 0.0) estimate_water_table(g, ms);

    if (yes(MTEST) && nmoist >= 1) measured_moistures(g, nmoist, ms.im, water_body);
    else default_moistures(g, water_body);
    ice_and_heads(g);
    // A water body's ice layer now lies in its water nodes, which freeze and thaw at the melting
    // point; held as a cover above them as well, it would have no way to melt (its melt energy went
    // nowhere and the node under it stayed frozen under any sun) and it would count twice.
    if (water_body) {
        g.hi = 0.0;
        g.hm = round(g.newsd + g.hsaccum, 15);
    }

    g.gwl = g.elev - g.gwl;  // depth to elevation
    g.wvc(g.nnodes + 1) = 0.0;
    g.wvc(g.nnodes + 2) = 0.0;
    RealC RHOV{}, RHODA{};
    pore_vapour(g, air.P, RHOV, RHODA);

    g.newsd = 0.0;
    double cover_density = 0.0;
    th_param(g, 1, max_soil_nodes, 0.0, 0.0, RHOV, RHODA, cover_density);
    thicknesses_and_substep(g);
}

}  // namespace zirta
