#include "vegetation/canopy_met.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/constants.hpp"
#include "common/fatal.hpp"
#include "common/line_writer.hpp"
#include "common/numeric.hpp"
#include "state/met_columns.hpp"
#include "vegetation/canopy_balance.hpp"
#include "vegetation/canopy_geometry.hpp"
#include "vegetation/canopy_moist.hpp"
#include "vegetation/canopy_profiles.hpp"
#include "vegetation/canopy_prop.hpp"
#include "vegetation/canopy_solve.hpp"
#include "vegetation/radiosity.hpp"
#include "vegetation/season.hpp"
#include "vegetation/veg_tables.hpp"

namespace zirta {

double canopy_upwelling_longwave(const zirta_global& g, double kept_top) {
    const double measured = g.met(g.iw, met_col::ir_up);
    if (!is_missing(measured, g.mflag)) return measured;
    if (!(kept_top > eps && g.ftemp > eps)) return 0.0;
    const double L = g.dmet1(g.iw, forcing_slot::ir_down);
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

double canopy_seasonal_area(zirta_global& g, double gf, LayerReal& LAI, LayerReal& SAI) {
    auto p = [&](int j) { return g.veg_prp(g.vegh_type, j); };
    const double lmax = p(vegp::lai_max), lmin = p(vegp::lai_min);
    const double LAI_TOT = round(std::max(lmin, std::min(lmax, lmin + (lmax - lmin) * gf)), 20);
    const double c = seasonal_cover(p(vegp::cover_grown), p(vegp::cover_dormant), gf) * 0.01;
    g.sigfh = round(given_for_run(g.isigfh, c), 20);
    // The stand's stem area (the class's stem-area index) is shared among the layers by the weights
    // 1 - laif, normalised so that the layers together hold the stand's stem area.
    double stem_weight = 0.0;
    for (int k = 1; k <= 3; ++k) stem_weight += 1.0 - g.laif(k);
    for (int k = 1; k <= 3; ++k) {
        LAI(k) = round(given_for_run(g.ilai(k), LAI_TOT * g.laif(k)), 20);
        SAI(k) = stem_weight > eps ? round(p(vegp::stem_area) * (1.0 - g.laif(k)) / stem_weight, 20) : 0.0;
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

FallenStores canopy_layers_at_end(zirta_global& g, std::int32_t nlay, double TA) {
    CanopyMemory& m = g.canopy;
    FallenStores fall;
    LayerInt emptied{};
    const double cover = g.hsaccum + g.hi;
    for (std::int32_t k = 1; k <= 3; ++k) {
        if (nlay < 3 && k > nlay) {
            fall.liquid += g.storcl(k);
            fall.snow += g.storcs(k);
            if (g.hfol_tot >= cover && g.hfol_tot > eps) m.X(k) = g.ftemp - tfreeze;
            else if (cover > eps) m.X(k) = above_soil_temperature(g) - tfreeze;
            else m.X(k) = TA;
            emptied(k) = 1;
        } else if (nlay == 3 && m.DZVEG1(k) <= eps) {
            fall.liquid += m.water.STCL(k);
            fall.snow += m.water.STCS(k);
            m.X(k) = m.TAI(k);
            emptied(k) = 1;
        }
        if (emptied(k) == 1) g.storcl(k) = g.storcs(k) = 0.0;
    }
    for (std::int32_t k = 1; k <= 3; ++k) {
        if (emptied(k) == 0) {
            g.storcl(k) = round(m.water.STCL(k), 20);
            g.storcs(k) = round(m.water.STCS(k), 20);
        }
        m.X(k) = round(canopy_running_mean(g, k, m.X(k)), 10);
        g.stor(k) = g.storcl(k);
        g.stor(k + 3) = g.storcs(k);
        g.canopy_temp(k, g.iw) = round(m.X(k) + tfreeze, 10);
    }
    return fall;
}

void below_canopy_forcing(zirta_global& g, std::int32_t nlay, const BelowCanopy& b) {
    namespace fs = forcing_slot;
    const std::int32_t t = g.iw;
    auto row = [&](std::int32_t slot) -> double& { return g.dmet1(t, slot); };
    const double below = b.solar_above * b.fground;
    row(fs::solar) = below >= 0.01 ? below : 0.0;
    row(fs::ir_down) = b.longwave;
    if (nlay >= 1) {
        row(fs::wind_speed) = b.wind;
        row(fs::air_temp) = b.air_temp + tfreeze;
        row(fs::rel_humidity) = b.rel_humidity;
    }
    row(fs::precip) = b.liquid;
    row(fs::precip2) = b.snow;
    g.met(t, met_col::precip_type) = row(fs::precip) > eps ? precip_code::rain : precip_code::none;
    g.met(t, met_col::precip2_type) = row(fs::precip2) > eps ? precip_code::snow : precip_code::none;
    // The reflected and the direct and diffuse solar scale with the solar that reaches the floor.
    const double above = g.met(t, met_col::solar);
    const bool reflected_missing = is_missing(row(fs::reflected), g.mflag);
    if (!(above > eps) || !(row(fs::solar) > eps)) {
        if (!reflected_missing) row(fs::reflected) = 0.0;
        row(fs::solar_direct) = 0.0;
        row(fs::solar_diffuse) = 0.0;
    } else {
        if (!reflected_missing) row(fs::reflected) = row(fs::reflected) * row(fs::solar) / above;
        row(fs::solar_direct) = row(fs::solar_direct) * row(fs::solar) / above;
        row(fs::solar_diffuse) = row(fs::solar_diffuse) * row(fs::solar) / above;
    }
    for (std::int32_t slot = 1; slot <= n_forcing; ++slot) row(slot) = round(row(slot), 15);
}

namespace {

// A linear system of the canopy that stops the run (the radiation system or the layers' Newton step)
// is named with the values of the active layers it was built from, after the stop's own line.
template <class Solve>
void naming_the_layers(const zirta_global& g, std::int32_t nlay, const CanopyMemory& m, Solve&& solve) {
    try {
        solve();
    } catch (FatalStop& stop) {
        const LeafOptics& o = m.optics;
        std::string layers;
        for (std::int32_t k = 1; k <= nlay; ++k)
            layers += "layer " + std::to_string(k) + ": leaf area index " + message_real(m.LAI(k)) + ", clumping " +
                      message_real(o.CLUMP(k)) + ", reflectance " + message_real(o.RHO(k)) + ", transmittance " +
                      message_real(o.TAU(k)) + ", emissivity " + message_real(o.EPSC(k)) + ", foliage at " +
                      message_real(m.X(k)) + " C; ";
        const std::int32_t t = g.iw;
        stop.lines.push_back("!!! The canopy's linear system of record " + std::to_string(t) + " (" +
                             time_stamp_text(g.met(t, met_col::year), g.met(t, met_col::day), g.met(t, met_col::hour),
                                             g.met(t, met_col::minute)) +
                             ") cannot be solved with the values of its layers, " + layers +
                             "the floor's reflectance " + message_real(o.PSI(nlay + 1)) + ", stopping. !!!");
        throw;
    }
}

}  // namespace

void canopy_met(zirta_global& g) {
    CanopyMemory& m = g.canopy;
    const std::int32_t t = g.iw;

    // Per-call arrays and the results of the interception.
    for (LayerReal* a : {&m.DZVEG1, &m.A, &m.LAI, &m.SAI, &m.FUL}) a->fill(0.0);
    m.SABS.fill(0.0);
    m.exchange = CanopyExchange{};
    m.water = CanopyWater{};

    // Leaf optics of the record.
    canopy_prop(g, m.optics, m.previous);
    LeafOptics& o = m.optics;

    // Forcing above the canopy; longwave in K⁴.
    const double SKYT4 = round(g.dmet1(t, forcing_slot::ir_down) / stefan_boltzmann, 20);
    const double TA = round(g.dmet1(t, forcing_slot::air_temp) - tfreeze, 20);
    const double UREF = std::max(0.1, g.dmet1(t, forcing_slot::wind_speed));
    const double SOL = g.dmet1(t, forcing_slot::solar), RH = g.dmet1(t, forcing_slot::rel_humidity);
    const double GRT4 = round(canopy_upwelling_longwave(g, g.toptemp) / stefan_boltzmann, 20);

    // Start values, leaf area and cover.
    canopy_start_values(g, TA, m.X);
    canopy_seasonal_area(g, round(growth_factor(g), 20), m.LAI, m.SAI);

    // Layers standing above the snow, the ground ice and the low vegetation.
    const double HBURY = std::max(g.hfol_tot, g.hsaccum + g.hi);
    std::int32_t NLAY = active_layers(g, HBURY, m.DZVEG1);

    // Radiation, air inside the layers and the temperature solve.
    double FGROUND = 1.0, LWGRD = g.dmet1(t, forcing_slot::ir_down);
    SurfaceTable SIJ{}, LWX{};
    if (NLAY >= 1) {
        o.PSI(NLAY + 1) = (1.0 - g.sigfl) * o.PSI(4) + g.albf * g.sigfl;
        scalc_2a(NLAY, 30, 9, 9, o.FOLIAGE_TYPE, m.LAI, m.SAI, o.CLUMP, SIJ, LWX);
        if (!canopy_air_profiles(NLAY, m.LAI, m.SAI, g.zh, HBURY, g.iheight, UREF, SOL, g.sigfh, m.DZVEG1, TA, RH,
                                 g.met(t, met_col::pressure), canopy_ice_flag(g) == 1, m.FUL, m.TAI, m.RH_PROF)) {
            NLAY = 0;  // no wind law over the exposed canopy: it counts as buried
        }
    }
    g.eth = 0.0;  // a canopy with no layer out of the snow transpires nothing
    if (NLAY >= 1) {
        // Solar exchange between sky, layers and floor; the whole incoming solar counts as diffuse.
        naming_the_layers(g, NLAY, m, [&] { radiosity(t, NLAY, SIJ, o.PSI, m.SABS, FGROUND); });
        for (std::int32_t k = 1; k <= NLAY; ++k) m.A(k) = round(std::max(0.0, m.SABS(k) * SOL), 20);
        // Foliage temperatures, with the interception and exchange refreshed at every pass.
        const CanopyMoistInputs moist{NLAY, m.LAI, m.SAI, m.X, m.FUL, m.RH_PROF, m.TAI};
        auto refresh = [&] { canopy_moist(g, moist, m.exchange, m.water); };
        // Longwave between sky, layers and floor goes by the reciprocal exchange factors LWX, and the
        // leaves take in longwave as they emit it (Kirchhoff's law: their emissivity is their
        // absorptivity), so a layer at the temperature of all around it neither gains nor loses.
        const LayerBalanceInputs balance{LWX, o.EPSC, o.EPSC, SKYT4, GRT4, m.A, m.TAI};
        CanopySolveResult solved;
        naming_the_layers(g, NLAY, m, [&] {
            solved = canopy_temperature_solve(g, NLAY, refresh, balance, m.X, m.exchange, m.balance);
        });
        ++m.solves;
        if (!solved.converged) ++m.solves_at_limit;
        // Longwave reaching the floor from the sky and the layers.
        output(NLAY, LWX, m.balance.BX, SKYT4, LWGRD);
    }

    // Stores and temperatures of the layers; those of the layers out of the step fall to the ground.
    const FallenStores fall = canopy_layers_at_end(g, NLAY, TA);

    // Forcing below the canopy. Without an active layer the record's precipitation reaches the
    // ground as it falls.
    double PGROUND = m.water.PGROUND, PGROUND1 = m.water.PGROUND1;
    if (NLAY == 0) {
        for (const auto& [amount, code] : {std::pair{forcing_slot::precip, met_col::precip_type},
                                           std::pair{forcing_slot::precip2, met_col::precip2_type}}) {
            if (liquid_code(g.met(t, code))) PGROUND += g.dmet1(t, amount);
            else if (snow_code(g.met(t, code))) PGROUND1 += g.dmet1(t, amount);
        }
    }
    const std::int32_t low = std::max(NLAY, 1);
    below_canopy_forcing(g, NLAY,
                         {SOL, FGROUND, LWGRD, PGROUND + fall.liquid, PGROUND1 + fall.snow, m.FUL(low), m.TAI(low),
                          m.RH_PROF(low)});

    // Mean emissivity of the active layers and the canopy's evaporation.
    double sum = 0.0;
    for (std::int32_t k = 1; k <= NLAY; ++k) sum += o.EPSC(k);
    g.surfemisc(t) = NLAY >= 1 ? sum / NLAY : 0.0;
    g.cevap(t) = m.exchange.EVAPC;
}

}  // namespace zirta
