#include "soil/albedo_emis.hpp"

#include <algorithm>
#include <cmath>

#include "common/constants.hpp"
#include "common/numeric.hpp"
#include "state/met_columns.hpp"
#include "state/soil_columns.hpp"

namespace zirta {

namespace {
// Albedo of older snow set by its age: rises towards 0.8 while the top of the pack ablates (a fresh
// surface is exposed), otherwise decays from the start value; held in [0.5, 0.8].
double snow_age_albedo(const zirta_global& g, double cover) {
    const double s = (g.iw == 1 && cover > 0.0) ? 0.5 : 0.0;
    double a = 0.0;
    if (std::fabs(g.atopf) <= eps) {
        a = s - 0.008 * g.timstep / 24.0;
    } else {
        a = g.timstep > 5000.0 ? 0.8 : 0.8 + (s - 0.8) * std::exp(-0.24 * g.timstep / 24.0);
    }
    return std::max(0.5, std::min(0.8, a));
}
}  // namespace

void albedo_emis(zirta_global& g, double prev_snow_depth, double s_in, double s_refl) {
    auto missing = [&](double x) { return is_missing(x, g.mflag); };
    const double cover = g.hsaccum + g.hi + g.newsd;

    // 1. Measured albedo: the reflected share attributed to the ground not under low vegetation.
    bool measured = false;
    double a_meas = 0.0;
    if (!missing(s_in)) {
        if (s_in > eps && s_refl > eps && !missing(s_refl)) {
            measured = true;
            a_meas = (1.0 - g.sigfl) * s_refl / s_in;
            if (a_meas > 1.0) a_meas = 0.99;
        } else if (s_in < eps) {
            measured = true;  // night
            a_meas = 0.0;
        }
    }

    // 2. The uncovered ground: the top soil node.
    // An open-water point has no soil nodes: its ground is the water surface.
    const int32 n = g.nnodes;
    const bool open_water = n < 1;
    const double a_dry = open_water ? 0.0 : g.nsoilp(n, soil_col::albedo);
    const double e_dry = open_water ? open_water_emissivity : g.nsoilp(n, soil_col::emissivity);
    double a_ground = a_dry, e_ground = e_dry;
    if (!open_water && g.ntype(n) <= soil_class::first_material) {
        // Wet soil is darker: from a_dry when dry to a_dry/2 at saturation.
        a_ground = std::max(
            0.5 * a_dry, std::min(a_dry, -a_dry * std::log(0.23865 * g.soil_moist(n) / g.nsoilp(n, soil_col::theta_s) +
                                                           0.36787944117144233)));
        e_ground =
            std::min(0.99, std::max(e_dry, e_dry + (0.99 - e_dry) * g.soil_moist(n) / g.nsoilp(n, soil_col::theta_s)));
    } else if (open_water || g.ntype(n) == soil_class::water) {
        // Fresnel reflectance of a calm water surface (refractive index 1.33).
        const double z = g.met(g.iw, met_col::zenith) * 3.141592654 / 180.0;
        const double zr = std::asin(std::sin(z) / 1.33);
        if (z + zr > 0.0) {
            const double sm = std::sin(z - zr), sp = std::sin(z + zr);
            const double tm = std::tan(z - zr), tp = std::tan(z + zr);
            a_ground = 0.5 * ((sm * sm) / (sp * sp) + (tm * tm) / (tp * tp));
        }
    }
    g.sgralbedo = a_ground;

    // 3. By cover.
    double a_surf = 0.0, e_surf = 0.0;
    if (std::fabs(cover) <= eps) {
        a_surf = std::min(1.0, a_ground);
        e_surf = std::max(e_ground, g.sgremis);
    } else if (g.hi > 0.0 && std::fabs(g.hsaccum + g.newsd) <= eps) {
        a_surf = 0.7;
        e_surf = 0.9;
    } else if (g.hsaccum > prev_snow_depth || g.newsd > eps) {
        a_surf = 0.8;
        e_surf = 0.92;
    } else {
        // Older snow: the temperature law (0.5 at the melting point, 0.8 near -10 °C) or its age.
        const double ts = g.toptemp - tfreeze;
        const double a_t = ((((4.2372742e-06 * ts - 5.2966269e-05) * ts - 0.0055360168) * ts - 0.07582627) * ts + 0.5);
        const double a_temp = std::max(0.5, std::min(0.8, a_t));
        a_surf = std::min(1.0, std::max(a_temp, snow_age_albedo(g, cover)));
        e_surf = 0.92;
    }

    g.albedo = round(measured ? a_meas : a_surf, 20);
    g.emis = round(e_surf, 20);
}

}  // namespace zirta
