#include "vegetation/canopy_prop.hpp"

#include <algorithm>
#include <iostream>

#include "common/line_writer.hpp"
#include "common/numeric.hpp"
#include "vegetation/season.hpp"
#include "vegetation/veg_tables.hpp"

namespace zirta {

namespace {

// Leaf group of a class (1 needleleaf, 2 broadleaf, 3 mixed), 0 for a class without optics law.
std::int32_t leaf_group(std::int32_t cls) {
    switch (cls) {
        case veg_class_evergreen_needleleaf:
        case veg_class_deciduous_needleleaf: return 1;
        case veg_class_deciduous_broadleaf:
        case veg_class_evergreen_broadleaf: return 2;
        case veg_class_mixed_woodland: return 3;
        default: return 0;
    }
}

// Top-layer thickness (m) of each class's reference canopy.
double reference_top_thickness(std::int32_t cls) {
    switch (cls) {
        case veg_class_evergreen_needleleaf: return 11.2;
        case veg_class_deciduous_needleleaf: return 9.0;
        case veg_class_deciduous_broadleaf: return 13.7;
        case veg_class_evergreen_broadleaf: return 16.3;
        default: return 13.5;
    }
}

constexpr double RHO_MIN[] = {0.21, 0.26, 0.24};  // leaf reflectance in full growth, by leaf group
constexpr double TAU_MAX[] = {0.15, 0.15, 0.1};   // leaf transmittance in full growth
constexpr double DF_ALP[2][3] = {{0.229, 0.255, 0.242}, {0.214, 0.046, 0.13}};  // absorptivity drop with depth
constexpr double rho_dormant = 0.28;  // leaf reflectance of a dormant canopy and of the bottom layer
constexpr double tau_dormant = 0.001;

// The albedo of the ground when positive, else the previous value when positive, else the dry
// albedo of the top soil node (a point without soil nodes keeps the previous value).
double ground_reflectance(const zirta_global& g, double previous) {
    if (g.albedo > eps) return g.albedo;
    if (previous > eps) return previous;
    return g.nnodes >= 1 ? g.nsoilp(g.nnodes, soil_col::albedo) : previous;
}

}  // namespace

void canopy_prop(zirta_global& g, std::int32_t& SEASON, LayerInt& FOLIAGE_TYPE,
                 LayerReal& EPSC, LayerReal& ALP, LayerReal& RHO, LayerReal& TAU,
                 LayerReal& CLUMP, SurfaceReal& PSI) {
    CanopyMemory& m = g.canopy;

    // The previous record's optics.
    m.RHO_OLD = RHO;
    m.TAU_OLD = TAU;
    m.ALP_OLD = ALP;
    m.EPS_OLD = EPSC;
    m.CLUMP_OLD = CLUMP;
    m.PSI_OLD = PSI;
    PSI.fill(0.0);

    // Ground reflectance.
    PSI(4) = ground_reflectance(g, m.PSI_OLD(4));

    // Season, and the season of the start of a fresh run.
    SEASON = record_season(g);
    if (g.iw == g.istart && g.infer_test == 0) g.iseason = SEASON;

    // Growth factor.
    const double f = growth_factor(g);

    // Class defaults.
    const std::int32_t cls = g.vegh_type;
    const std::int32_t grp = leaf_group(cls);
    FOLIAGE_TYPE.fill(0);
    CLUMP.fill(0.0);
    RHO.fill(0.0);
    TAU.fill(0.0);
    ALP.fill(0.0);
    EPSC.fill(0.0);
    if (grp != 0) {
        auto p = [&](int j) { return g.veg_prp(cls, j); };
        const double rmin = RHO_MIN[grp - 1], tmax = TAU_MAX[grp - 1];
        const bool seasonal = !(cls == veg_class_evergreen_needleleaf || cls == veg_class_evergreen_broadleaf);
        double rho_top = rmin, tau_top = tmax, eps_top = p(vegp::emis_grown);
        if (seasonal) {
            const double floor = cls == veg_class_mixed_woodland ? 0.24 : 0.21;
            rho_top = std::min(rho_dormant, std::max(floor, rmin + (rho_dormant - rmin) * (1.0 - f)));
            tau_top = std::min(tmax, std::max(tau_dormant, tmax - (tmax - tau_dormant) * (1.0 - f)));
            const double eg = p(vegp::emis_grown), ed = p(vegp::emis_dormant);
            eps_top = std::min(eg, std::max(ed, eg - (1.0 - f) * (eg - ed)));
        }
        for (int k = 1; k <= 3; ++k) FOLIAGE_TYPE(k) = 6;
        CLUMP(1) = CLUMP(2) = 0.5;
        CLUMP(3) = 1.0;
        RHO(1) = RHO(2) = rho_top;
        RHO(3) = rho_dormant;
        TAU(1) = TAU(2) = tau_top;
        TAU(3) = tau_dormant;
        ALP(1) = p(vegp::absorp_grown);
        const double drop = DF_ALP[0][grp - 1] - DF_ALP[1][grp - 1];
        ALP(2) = round(p(vegp::absorp_grown) - drop * g.dzveg(1) / reference_top_thickness(cls), 20);
        ALP(3) = p(vegp::absorp_dormant);
        EPSC(1) = EPSC(2) = eps_top;
        EPSC(3) = p(vegp::emis_dormant);
    }

    // The user's values, in the season of the start only.
    if (SEASON == g.iseason) {
        for (int k = 1; k <= 3; ++k) {
            if (g.ifoliage_type(k) != 999.0) FOLIAGE_TYPE(k) = static_cast<std::int32_t>(aint(g.ifoliage_type(k)));
            if (g.iclump(k) != 999.0) CLUMP(k) = g.iclump(k);
            if (g.irho(k) != 999.0) RHO(k) = g.irho(k);
            if (g.itau(k) != 999.0) TAU(k) = g.itau(k);
            if (g.ialp(k) != 999.0) ALP(k) = g.ialp(k);
            if (g.ieps(k) != 999.0) EPSC(k) = g.ieps(k);
        }
    }

    // A leaf cannot scatter more than it receives.
    for (int k = 1; k <= 3; ++k) {
        if (RHO(k) + TAU(k) > 1.0) {
            if (g.single_multi_flag == 0) std::cout << (FreeLine() << " rho + tau > 1 in layer " << k).str() << '\n';
            TAU(k) = 0.99 - RHO(k);
        }
        PSI(k) = RHO(k) + TAU(k);
    }

    // Smoothing from record to record.
    if (g.iw != g.istart) {
        for (int k = 1; k <= 3; ++k) {
            RHO(k) = 0.5 * (RHO(k) + m.RHO_OLD(k));
            TAU(k) = 0.5 * (TAU(k) + m.TAU_OLD(k));
            ALP(k) = 0.5 * (ALP(k) + m.ALP_OLD(k));
            EPSC(k) = 0.5 * (EPSC(k) + m.EPS_OLD(k));
            CLUMP(k) = 0.5 * (CLUMP(k) + m.CLUMP_OLD(k));
        }
        for (int k = 1; k <= 4; ++k) PSI(k) = 0.5 * (PSI(k) + m.PSI_OLD(k));
    }

    // A layer of no thickness shows the ground.
    for (int k = 1; k <= 3; ++k) {
        if (g.dzveg(k) > eps) {
            RHO(k) = round(RHO(k), 20);
            TAU(k) = round(TAU(k), 20);
            PSI(k) = round(PSI(k), 20);
            ALP(k) = round(ALP(k), 20);
            EPSC(k) = round(EPSC(k), 20);
            CLUMP(k) = round(CLUMP(k), 20);
        } else {
            RHO(k) = 0.0;
            TAU(k) = 0.0;
            CLUMP(k) = 0.0;
            PSI(k) = round(ground_reflectance(g, m.PSI_OLD(k)), 20);
            ALP(k) = round(1.0 - PSI(k), 20);
            EPSC(k) = round(g.emis, 20);
        }
    }

    // Ground reflectance, to 20 decimals.
    PSI(4) = round(PSI(4), 20);
}

}  // namespace zirta
