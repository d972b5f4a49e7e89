// Moist-air thermodynamics at one level (soil node, ground surface, foliage or free air): Magnus
// saturation vapour pressure over water or ice, humidities, vapour and dry-air densities, a wet-bulb
// temperature, and the liquid-equivalent vapour content with its derivatives. The vapour at a node of
// the column, over ice or over water by what the node holds, is in soil/node_vapour.hpp.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "common/constants.hpp"
#include "common/last_result.hpp"
#include "common/numeric.hpp"
#include "material/properties.hpp"

namespace zirta {

// Results of sp_humid, in the order of its result arguments; every value rounded to 20 decimals.
struct SpHumid {
    double r = 0.0;        // mixing ratio 0.622·e/(P − e) (kg/kg)
    double drdt = 0.0;     // dr/dT (1/K)
    double e = 0.0;        // vapour pressure (Pa)
    double tw = 0.0;       // wet-bulb temperature (K)
    double rhov = 0.0;     // vapour density (kg/m³)
    double rhod = 0.0;     // dry-air density (kg/m³), held in [0.95, 2.8]
    double es = 0.0;       // saturation vapour pressure (Pa)
    double qv = 0.0;       // liquid-equivalent vapour content (fraction)
    double dqvdt = 0.0;    // dq_v/dT (1/K)
    double dqvdpsi = 0.0;  // dq_v/dψ (1/m)
};

// What a caller reads of sp_humid (what it does not read is left at 0): every value; the air's
// humidities and densities with the wet-bulb temperature, or without it (no liquid-equivalent vapour
// content); or only the pore air's densities and vapour content with its derivatives.
enum class MoistAirOutputs { all, air, air_without_wet_bulb, pore_air };

// exp(x) of the Magnus law, through the kept result of the level when there is one (see ColumnMemo).
inline double magnus_exp(double x, LastResult<1>* magnus) {
    return magnus != nullptr ? kept_exp(*magnus, x) : std::exp(x);
}

// Moist air at temperature t (K) and pressure p (hPa) with relative humidity h (fraction; 1 for a
// saturated surface). phase 0 saturates over water, any other value over ice. The pressure head
// psi (m) enters only the derivatives, through the Kelvin factor. magnus: the kept result of the
// Magnus exponential of the level, when the caller keeps one (see ColumnMemo). rhow: the density of
// liquid water at t (kg/m³) when the caller has worked it out already.
// Inline: every pass asks it at every soil node, and a caller's choice of outputs then leaves only
// what it reads.
SpHumid sp_humid(std::int32_t phase, double p, double t, double h, double psi, LastResult<1>* magnus = nullptr,
                 MoistAirOutputs outputs = MoistAirOutputs::all, std::optional<double> rhow = std::nullopt);

// Pressure (hPa) of the pore air of a soil node: the air pressure p_air (hPa) over the surface plus
// the weight of a water column as deep as the node (depth, m) and as long as the magnitude of its
// pressure head (m); rhow the density of the water (kg/m³). The magnitude: a suction of more than
// some 9 m taken with its sign would leave the pore air no pressure, and with it no vapour.
inline double pore_air_pressure(double rhow, double depth, double head, double p_air) {
    return rhow * gravity_hpa * (depth + std::fabs(head)) + p_air;
}

// The Magnus law at one temperature, over ice or over water: its exponential, or the mark that the
// law stands aside there (at its pole, or with an exponent beyond 50), where a vapour pressure is the
// air pressure times the humidity. Vapour pressures at one temperature share it.
struct MagnusAt {
    bool stands_aside = false;
    double exp_x = 0.0;  // exp(a·(t − T_f)/(t − b))
};

// The Magnus law at temperature t (K). magnus: the kept result of the level's Magnus exponential, if any.
inline MagnusAt magnus_at(double t, bool over_ice, LastResult<1>* magnus = nullptr) {
    const double a = over_ice ? magnus_a_ice : magnus_a_water;
    const double b = over_ice ? magnus_b_ice : magnus_b_water;
    const double tb = t - b;
    if (std::fabs(tb) <= eps) return {true, 0.0};
    const double x = a * (t - tfreeze) / tb;
    if (std::fabs(x) > 50.0) return {true, 0.0};
    return {false, magnus_exp(x, magnus)};
}

// Vapour pressure (Pa) for relative humidity h (fraction) and air pressure p (hPa) at the
// temperature of the Magnus law m.
inline double vap_press_with(const MagnusAt& m, double h, double p) {
    return round(m.stands_aside ? p * 100.0 * h : h * magnus_e0 * m.exp_x, 20);
}

// Vapour pressure (Pa) at temperature t (K) for relative humidity h (fraction) and air pressure p
// (hPa), over ice or over water. magnus: the kept result of the level's Magnus exponential, if any.
inline double vap_press_at(double t, bool over_ice, double h, double p, LastResult<1>* magnus = nullptr) {
    return vap_press_with(magnus_at(t, over_ice, magnus), h, p);
}

inline SpHumid sp_humid(std::int32_t phase, double p, double t, double h, double psi, LastResult<1>* magnus,
                        MoistAirOutputs outputs, std::optional<double> rhow) {
    const double a = phase == 0 ? magnus_a_water : magnus_a_ice;
    const double b = phase == 0 ? magnus_b_water : magnus_b_ice;
    const double pa = 100.0 * p;  // Pa
    const double tc = t - tfreeze;
    const double tb = t - b;

    // Saturation and actual vapour pressure; an overflowing or singular exponent takes the air pressure.
    double e = 0.0, es = 0.0, dedt = 0.0, dedpsi = 0.0;
    const bool singular = std::fabs(tb) <= eps;
    const double x = singular ? 0.0 : a * tc / tb;
    if (singular || std::fabs(x) > 50.0) {
        e = pa;
        es = h > eps ? pa / h : pa;
    } else {
        es = std::min(pa, magnus_e0 * magnus_exp(x, magnus));
        e = std::min(es, h * es);
        const double kelvin_dt = -gravity * psi / (rvapour * (t * t));  // d/dT of the Kelvin factor
        dedt = e * (kelvin_dt + a * (1.0 / tb - tc / (tb * tb)));
        dedpsi = e * gravity / (rvapour * t);
    }

    // Vapour and dry-air densities; the derivatives are those of the unclamped density.
    double rhov = 0.0, rhod = 0.95, pd = 0.0, drhoddt = 0.0, drhoddpsi = 0.0;
    if (std::fabs(t) > eps) {
        rhov = e / (rvapour * t);
        pd = pa - e;
        rhod = std::max(0.95, std::min(2.8, pd / (rdryair * t)));
        drhoddt = -(pd / t + dedt) / (rdryair * t);
        drhoddpsi = -dedpsi / (rdryair * t);
    }

    // Mixing ratio.
    double r = 0.0, drdt = 0.0, drdpsi = 0.0;
    if (std::fabs(pd) > eps) {
        r = mixing_ratio_factor * e / pd;
        const double f = 1.0 / pd + e / (pd * pd);
        drdt = mixing_ratio_factor * dedt * f;
        drdpsi = mixing_ratio_factor * dedpsi * f;
    }

    // A vanishing vapour pressure is taken as none from here on.
    if (e <= 1e-15) e = 0.0;

    // Wet-bulb temperature from the mean slope of the saturation curve between T and the dew point.
    double tw = 0.0;
    if (outputs == MoistAirOutputs::all || outputs == MoistAirOutputs::air) {
        const double l = (std::fabs(e) > eps && h > eps) ? std::log(e / (magnus_e0 * h)) : 0.0;
        const double tx = std::fabs(l - a) > eps ? std::max(t, (l * b - tfreeze * a) / (l - a)) : t;
        const double d1 = std::fabs(tb) > eps ? 4099000.0 * es / (tb * tb) : 0.0;
        const double txb = tx - b;
        const double d2 = std::fabs(txb) > eps ? 4099000.0 * e / (txb * txb) : 0.0;
        tw = t - (es - e) / (6.6 * p + 0.5 * (d1 + d2));
    }

    // Liquid-equivalent vapour content: vapour mass over liquid water plus the vapour the air carries.
    const bool content = outputs == MoistAirOutputs::all || outputs == MoistAirOutputs::pore_air;
    double qv = 0.0, dqvdt = 0.0, dqvdpsi = 0.0;
    const double dd = content ? (rhow ? *rhow : dense(t, 0.0, material::water)) + rhod * r : 0.0;
    if (std::fabs(dd) > eps) {
        qv = rhod * r / dd;
        const double aa = drhoddt * r + rhod * drdt;
        const double bb = drhoddpsi * r + rhod * drdpsi;
        dqvdt = (aa - aa * qv) / dd;
        dqvdpsi = (bb - bb * qv) / dd;
    }

    SpHumid s;
    if (outputs != MoistAirOutputs::pore_air) {
        s.r = round(r, 20);
        s.drdt = round(drdt, 20);
        s.e = round(e, 20);
        s.tw = round(tw, 20);
        s.es = round(es, 20);
    }
    s.rhov = round(rhov, 20);
    s.rhod = round(rhod, 20);
    if (content) {
        s.qv = round(qv, 20);
        s.dqvdt = round(dqvdt, 20);
        s.dqvdpsi = round(dqvdpsi, 20);
    }
    return s;
}

}  // namespace zirta
