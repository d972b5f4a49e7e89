#include "vegetation/canopy_met.hpp"

#include <algorithm>
#include <cmath>

#include "common/constants.hpp"
#include "common/numeric.hpp"
#include "soil/albedo_emis.hpp"
#include "vegetation/canopy_moist.hpp"
#include "vegetation/canopy_prop.hpp"
#include "vegetation/season.hpp"
#include "vegetation/veg_tables.hpp"

namespace zirta {

double canopy_upwelling_longwave(const zirta_global& g, double kept_top) {
    const double measured = g.met(g.iw, 28);
    if (!is_missing(measured, g.mflag)) return measured;
    if (!(kept_top > eps && g.ftemp > eps)) return 0.0;
    const double L = g.dmet1(g.iw, 2);
    const double t4 = kept_top * kept_top * kept_top * kept_top;
    const double f4 = g.ftemp * g.ftemp * g.ftemp * g.ftemp;
    return round(((1.0 - g.emis) * L + stefan_boltzmann * g.emis * t4) * (1.0 - g.sigfl) +
                     ((1.0 - g.epf) * L + stefan_boltzmann * g.epf * f4) * g.sigfl,
                 20);
}

void canopy_start_values(zirta_global& g, double TA, LayerReal& X) {
    if (g.iw == g.istart) {
        for (int k = 1; k <= 3; ++k) X(k) = 0.9 * TA;
        for (int k = 1; k <= 2; ++k) g.storcl(k) = g.storcs(k) = 0.0;
        if (g.infer_test == 0) {
            g.storcl(3) = g.storcs(3) = 0.0;
            for (int k = 1; k <= 3; ++k) g.avect(1, k) = 0.9 * TA;
        } else {
            for (int k = 1; k <= 3; ++k) {
                X(k) = g.canopy_temp(k, g.oldpos) - tfreeze;
                g.storcl(k) = g.stor(k);
                g.storcs(k) = g.stor(k + 3);
            }
        }
    }
    if (g.iw >= 2) {
        for (int k = 1; k <= 3; ++k) X(k) = g.canopy_temp(k, g.iw - 1) - tfreeze;
    }
}

double canopy_seasonal_area(zirta_global& g, std::int32_t SEASON, double gf, LayerReal& LAI,
                            LayerReal& SAI) {
    auto p = [&](int j) { return g.veg_prp(g.vegh_type, j); };
    const double lmax = p(vegp::lai_max), lmin = p(vegp::lai_min);
    const double LAI_TOT = round(std::max(lmin, std::min(lmax, lmin + (lmax - lmin) * gf)), 20);
    // Cover (%) between its grown and dormant bounds, clamped as the table's pair is ordered.
    const double cg = p(vegp::cover_grown), cd = p(vegp::cover_dormant);
    const double c = std::min(cd, std::max(cg, cg - (1.0 - gf) * (cg - cd))) * 0.01;
    double cover = c;
    if (!is_equal(g.isigfh, 999.0)) {
        if (SEASON == g.iseason) cover = g.isigfh;
        else if (SEASON < g.iseason) cover = std::min(c, g.isigfh);
    }
    g.sigfh = round(cover, 20);
    for (int k = 1; k <= 3; ++k) {
        const bool user = g.iw == g.istart && g.infer_test == 0 && g.ilai(k) != 999.0;
        LAI(k) = user ? round(g.ilai(k), 20) : round(LAI_TOT * g.laif(k), 20);
        SAI(k) = round(p(vegp::interception) * (1.0 - g.laif(k)), 20);
    }
    return LAI_TOT;
}

std::int32_t active_layers(const zirta_global& g, double HBURY, LayerReal& DZVEG1) {
    DZVEG1(1) = round(g.dzveg(1), 20);
    DZVEG1(2) = round(g.dzveg(2), 20);
    DZVEG1(3) = 0.0;
    std::int32_t NLAY = 0;
    if (g.dzveg(3) - HBURY > eps) {
        NLAY = 3;
        DZVEG1(3) = round(g.dzveg(3) - HBURY, 20);
    } else {
        DZVEG1(2) = DZVEG1(2) + g.dzveg(3) - HBURY;
        if (DZVEG1(2) >= 0.0) {
            NLAY = 2;
        } else {
            DZVEG1(2) = 0.0;
            DZVEG1(1) = DZVEG1(1) + g.dzveg(3) + g.dzveg(2) - HBURY;
            if (DZVEG1(1) >= 0.0) {
                NLAY = 1;
            } else {
                NLAY = 0;
                DZVEG1(1) = 0.0;
            }
        }
    }
    // A canopy with no exposed depth forms no wind law: it counts as buried.
    if (NLAY > 0 && !(g.zh - HBURY > eps)) {
        NLAY = 0;
        DZVEG1.fill(0.0);
    }
    return NLAY;
}

double canopy_running_mean(zirta_global& g, std::int32_t k, double x) {
    const std::int32_t nav = g.timstep >= 2.0 ? 1 : 2;
    std::int32_t used = 0;
    if (g.iw > nav || (g.iw == nav && g.infer_test == 1)) {
        g.avect(1, k) = g.avect(2, k);
        if (nav == 2) g.avect(2, k) = g.avect(3, k);
        g.avect(nav + 1, k) = x;
        used = nav + 1;
    } else {
        g.avect(g.iw + 1, k) = x;
        used = g.iw + 1;
    }
    double sum = 0.0;
    for (std::int32_t j = 1; j <= used; ++j) sum += g.avect(j, k);
    return sum / used;
}

void below_canopy_forcing(zirta_global& g, std::int32_t nlay, double sol, double fground, double lwgrd,
                          double liquid, double snow, double wind, double tair, double rh) {
    const std::int32_t t = g.iw;
    const double below = sol * fground;
    g.dmet1(t, 1) = below >= 0.01 ? below : 0.0;
    g.dmet1(t, 2) = lwgrd;
    if (nlay >= 1) {
        g.dmet1(t, 3) = wind;
        g.dmet1(t, 4) = tair + tfreeze;
        g.dmet1(t, 5) = rh;
    }
    g.dmet1(t, 6) = liquid;
    g.dmet1(t, 7) = snow;
    g.met(t, 11) = g.dmet1(t, 6) > eps ? 2.0 : 1.0;
    g.met(t, 13) = g.dmet1(t, 7) > eps ? 3.0 : 1.0;
    const bool reflected_missing = is_missing(g.dmet1(t, 8), g.mflag);
    if (!(g.met(t, 23) > eps) || !(g.dmet1(t, 1) > eps)) {
        if (!reflected_missing) g.dmet1(t, 8) = 0.0;
        g.dmet1(t, 9) = 0.0;
        g.dmet1(t, 10) = 0.0;
    } else {
        if (!reflected_missing) g.dmet1(t, 8) = g.dmet1(t, 8) * g.dmet1(t, 1) / g.met(t, 23);
        g.dmet1(t, 9) = g.dmet1(t, 9) * g.dmet1(t, 1) / g.met(t, 23);
        g.dmet1(t, 10) = g.dmet1(t, 10) * g.dmet1(t, 1) / g.met(t, 23);
    }
    for (int j = 1; j <= 13; ++j) g.dmet1(t, j) = round(g.dmet1(t, j), 15);
}

}  // namespace zirta
