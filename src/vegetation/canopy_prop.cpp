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

// Class defaults of the layers' optics at growth factor f (the psi of the layers is left to the
// caller): a class without an optics law gets none. Reads the class row and dzveg(1). Writes o's
// leaf-angle codes, clumping, reflectance, transmittance, absorptivity and emissivity.
void class_optics(const zirta_global& g, double f, LeafOptics& o) {
    const std::int32_t cls = g.vegh_type;
    const std::int32_t grp = leaf_group(cls);
    o.FOLIAGE_TYPE.fill(0);
    o.CLUMP.fill(0.0);
    o.RHO.fill(0.0);
    o.TAU.fill(0.0);
    o.ALP.fill(0.0);
    o.EPSC.fill(0.0);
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
        for (int k = 1; k <= 3; ++k) o.FOLIAGE_TYPE(k) = 6;
        o.CLUMP(1) = o.CLUMP(2) = 0.5;
        o.CLUMP(3) = 1.0;
        o.RHO(1) = o.RHO(2) = rho_top;
        o.RHO(3) = rho_dormant;
        o.TAU(1) = o.TAU(2) = tau_top;
        o.TAU(3) = tau_dormant;
        o.ALP(1) = p(vegp::absorp_grown);
        const double drop = DF_ALP[0][grp - 1] - DF_ALP[1][grp - 1];
        o.ALP(2) = round(p(vegp::absorp_grown) - drop * g.dzveg(1) / reference_top_thickness(cls), 20);
        o.ALP(3) = p(vegp::absorp_dormant);
        o.EPSC(1) = o.EPSC(2) = eps_top;
        o.EPSC(3) = p(vegp::emis_dormant);
    }
}

}  // namespace

std::int32_t canopy_prop(zirta_global& g, LeafOptics& o, LeafOptics& previous) {
    // The previous record's optics.
    previous = o;
    o.PSI.fill(0.0);

    // Ground reflectance.
    o.PSI(4) = ground_reflectance(g, previous.PSI(4));

    // Season, and the season of the start of a fresh run.
    const std::int32_t SEASON = record_season(g);
    if (g.iw == g.istart && g.infer_test == 0) g.iseason = SEASON;

    // Class defaults at the growth factor.
    class_optics(g, growth_factor(g), o);

    // The user's values, in the season of the start only.
    if (SEASON == g.iseason) {
        for (int k = 1; k <= 3; ++k) {
            if (g.ifoliage_type(k) != 999.0) o.FOLIAGE_TYPE(k) = static_cast<std::int32_t>(aint(g.ifoliage_type(k)));
            if (g.iclump(k) != 999.0) o.CLUMP(k) = g.iclump(k);
            if (g.irho(k) != 999.0) o.RHO(k) = g.irho(k);
            if (g.itau(k) != 999.0) o.TAU(k) = g.itau(k);
            if (g.ialp(k) != 999.0) o.ALP(k) = g.ialp(k);
            if (g.ieps(k) != 999.0) o.EPSC(k) = g.ieps(k);
        }
    }

    // A leaf cannot scatter more than it receives.
    for (int k = 1; k <= 3; ++k) {
        if (o.RHO(k) + o.TAU(k) > 1.0) {
            if (g.single_multi_flag == 0) std::cout << (FreeLine() << " rho + tau > 1 in layer " << k).str() << '\n';
            o.TAU(k) = 0.99 - o.RHO(k);
        }
        o.PSI(k) = o.RHO(k) + o.TAU(k);
    }

    // Smoothing from record to record.
    if (!starts_afresh(g)) {
        for (int k = 1; k <= 3; ++k) {
            o.RHO(k) = 0.5 * (o.RHO(k) + previous.RHO(k));
            o.TAU(k) = 0.5 * (o.TAU(k) + previous.TAU(k));
            o.ALP(k) = 0.5 * (o.ALP(k) + previous.ALP(k));
            o.EPSC(k) = 0.5 * (o.EPSC(k) + previous.EPSC(k));
            o.CLUMP(k) = 0.5 * (o.CLUMP(k) + previous.CLUMP(k));
        }
        for (int k = 1; k <= 4; ++k) o.PSI(k) = 0.5 * (o.PSI(k) + previous.PSI(k));
    }

    // A layer of no thickness shows the ground.
    for (int k = 1; k <= 3; ++k) {
        if (g.dzveg(k) > eps) {
            o.RHO(k) = round(o.RHO(k), 20);
            o.TAU(k) = round(o.TAU(k), 20);
            o.PSI(k) = round(o.PSI(k), 20);
            o.ALP(k) = round(o.ALP(k), 20);
            o.EPSC(k) = round(o.EPSC(k), 20);
            o.CLUMP(k) = round(o.CLUMP(k), 20);
        } else {
            o.RHO(k) = 0.0;
            o.TAU(k) = 0.0;
            o.CLUMP(k) = 0.0;
            o.PSI(k) = round(ground_reflectance(g, previous.PSI(k)), 20);
            o.ALP(k) = round(1.0 - o.PSI(k), 20);
            o.EPSC(k) = round(g.emis, 20);
        }
    }

    // Ground reflectance, to 20 decimals.
    o.PSI(4) = round(o.PSI(4), 20);
    return SEASON;
}

}  // namespace zirta
