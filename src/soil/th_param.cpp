#include "soil/th_param.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "common/constants.hpp"
#include "common/numeric.hpp"
#include "material/properties.hpp"
#include "soil/node_water.hpp"
#include "soil/soil_water.hpp"
#include "state/soil_columns.hpp"

namespace zirta {

namespace {

bool given(double x) { return std::fabs(x - 999.0) > eps; }

// Solids conductivity (W/(m K)): geometric mean of quartz (8.4), organic matter (0.25) and other
// minerals (2.9) over the quartz content q and organic fraction o.
double solids_conductivity(double q, double o) {
    const double fq = is_positive(q) ? std::pow(8.4, q) : 1.0;
    const double fo = is_positive(o) ? std::pow(0.25, o) : 1.0;
    const double rest = 1.0 - o - q;
    const double fm = is_zero(rest) ? 1.0 : std::pow(2.9, rest);
    return fq * fo * fm;
}

// Johansen conductivity of soil node i (type below 19).
double soil_conductivity(zirta_global& g, std::int32_t i, double T, double thw, double thi, double n) {
    ColumnMemo& kept = g.column_memo;
    const std::int32_t type = g.ntype(i);
    const SolidsLaw& solids = g.soil_law(i).solids;
    const double kw = thconds(T, material::water);
    // Degree of saturation with water of either phase: ice fills the pores for conduction as the
    // liquid it came from did (the saturated conductivity below holds the ice and liquid apart).
    double sr = std::min(1.0, (thw + thi) / g.nsoilp(i, soil_col::theta_s));
    if (sr < eps) sr = eps;
    const double ks = solids.conductivity;

    const double ke = kept.kersten(i)({sr, static_cast<double>(type)}, [&] {               // Kersten number
        if (type == soil_class::peat) return sr > 0.05 ? 1.0 + 0.7 * std::log10(sr) : sr;  // organic
        if (type < soil_class::silt_low || type == soil_class::further_coarse)
            return std::exp(0.728 * (1.0 - std::pow(sr, -0.43700000000000006)));  // coarse
        return std::exp(0.37 * (1.0 - std::pow(sr, -0.92)));                   // fine
    });

    // The solids' factor: fixed while the pores are no fuller than the porosity.
    const double solids_share =
        n == g.nsoilp(i, soil_col::porosity) ? solids.saturated_share : std::pow(ks, 1.0 - n);
    double ksat = 0.0;
    if (is_positive(thi)) {
        const double ki = thconds(T, material::ice);
        if (is_positive(thw))
            ksat = solids_share * kept_pow(kept.sat_ice(i), ki, thi) * kept_pow(kept.sat_water(i), kw, n - thi);
        else
            ksat = solids_share * kept_pow(kept.sat_ice(i), ki, thi);
    } else {
        ksat = kept_pow(kept.sat_water(i), kw, n) * solids_share;
    }
    const double kdry = g.nsoilp(i, soil_col::k_dry);
    const double ke1 = std::min(1.0, std::max(0.0, ke));
    return ke1 * (ksat - kdry) + kdry;
}

// Conductivity (W/(m K)) of a water body's node at T holding liquid thw and ice thi: the liquid's,
// the ice's, or their geometric mean by their shares of the node's water, as in saturated soil.
double water_conductivity(double T, double thw, double thi) {
    const double kw = thconds(T, material::water);
    if (!(thi > 0.0)) return kw;
    const double share = thi / (thw + thi);
    return std::pow(thconds(T, material::ice), share) * std::pow(kw, 1.0 - share);
}

void mode1(zirta_global& g, const RealC& rhov, const RealC& rhoda) {
    for (std::int32_t i = 1; i <= g.nnodes; ++i) {
        const SolidsLaw& solids_law_i = g.soil_law(i).solids;
        assert(g.soil_law(i) == soil_law_of(g, i) && "the soil law of a node is set with its properties (set_soil_law)");
        const double T = g.stt(i);
        const double thw = g.soil_moist(i), thi = g.ice(i), thv = g.wvc(i);
        const std::int32_t type = g.ntype(i);
        const double kdry = g.nsoilp(i, soil_col::k_dry);
        const double n = std::max(thw + thi, g.nsoilp(i, soil_col::porosity));  // pore space

        double tha = 0.0;  // air-filled fraction
        if (type == soil_class::air)
            tha = std::max(0.0, 1.0 - thv);
        else if (type == soil_class::water)
            tha = 0.0;
        else tha = std::max(0.0, n - thw - thi - thv);

        if (type < soil_class::first_material) {
            g.grthcond(i) = soil_conductivity(g, i, T, thw, thi, n);
        } else {
            switch (type) {
                case soil_class::material_20: g.grthcond(i) = given(kdry) ? kdry : 0.875; break;
                case soil_class::material_21: g.grthcond(i) = given(kdry) ? kdry : 0.7; break;
                case soil_class::rock: g.grthcond(i) = given(kdry) ? kdry : 2.0; break;
                case soil_class::water: g.grthcond(i) = given(kdry) ? kdry : water_conductivity(T, thw, thi); break;
                case soil_class::air: g.grthcond(i) = given(kdry) ? kdry : thconds(T, material::air); break;
                case soil_class::ice: g.grthcond(i) = given(kdry) ? kdry : thconds(T, material::ice); break;
                default:
                    if (conducts_by_dry_conductivity_only(type) && given(kdry)) g.grthcond(i) = kdry;
                    break;  // any other type keeps its conductivity
            }
        }

        const NodeWater& wat = node_water(g, i);
        const double rw = wat.rho_w, cw = wat.c_w, cv = wat.c_v, ca = spheats(T, material::air);
        // Solids: the bulk dry density already holds the solids fraction 1 - phi, so it is scaled by
        // the share of the solids that ice opening the pores beyond phi leaves in the node.
        const double phi = g.nsoilp(i, soil_col::porosity);
        const double solids = solids_law_i.holds_heat ? solids_law_i.heat * (1.0 - n) / (1.0 - phi) : 0.0;
        double cwater = 0.0, cice = 0.0, cair = 0.0, cvap = 0.0;
        if (type == soil_class::air) {
            cair = ca * tha * rhoda(i);
            cvap = cv * thv * rhov(i);
        } else {
            // Water and ice, in the pores or as a water body's node (which holds no air).
            cwater = thw * rw * cw;
            // No ice, no ice term: the (signed) zero is what the product with the ice laws gives.
            cice = thi == 0.0 ? thi : thi * dense(T, 0.0, material::ice) * spheats(T, material::ice);
            if (type != soil_class::water) {
                cair = ca * tha * rhoda(i);
                cvap = cv * thv * rhov(i);
            }
        }
        g.grspheat(i) = solids + cwater + cice + cair + cvap;

        g.grthcond(i) = round(g.grthcond(i), 20);
        g.grspheat(i) = round(g.grspheat(i), 20);
    }
}

void mode2(zirta_global& g, double new_snow_density, double fallback_snow_density, double& cover_density) {
    const double Ts = std::min(g.toptemp, tfreeze);
    const double hs = g.hsaccum, hn = g.newsd, hi = g.hi;
    const bool old_snow = is_positive(hs), new_snow = is_positive(hn), ice_layer = is_positive(hi);

    double rs = 0.0, ks = 0.0, cs = 0.0;  // old snow: density, conductivity, heat capacity
    if (old_snow) {
        if (g.iw == 1) rs = 550.0;
        else rs = is_zero(g.sdens(g.iw - 1)) ? fallback_snow_density : g.sdens(g.iw - 1);
        ks = snow_conductivity(rs);
        cs = ice_specific_heat * rs;
    }
    double rn = 0.0, kn = 0.0, cn = 0.0;  // new snow
    if (new_snow) {
        rn = new_snow_density;
        kn = snow_conductivity(rn);
        cn = ice_specific_heat * rn;
    }

    if (ice_layer || (!old_snow && !new_snow)) {
        // An ice layer, alone or under snow; a cover whose parts have all vanished is taken as ice.
        g.km = 0.0;
        g.sphm = 0.0;
        cover_density = 0.0;
        if (!old_snow && !new_snow) {
            g.km = thconds(Ts, material::ice);
            g.sphm = spheats(Ts, material::ice) * dense(Ts, 0.0, material::ice);
        } else {
            const double a = 2.29 / hi;  // conductance of the ice layer
            // Snow part: thickness, conductance-equivalent conductivity.
            double b = 0.0;
            if (old_snow && new_snow) {
                const double ksn = (hs + hn) / (hs / ks + hn / kn);
                b = ksn / (hs + hn);
            } else if (old_snow) {
                b = ks / hs;
            } else {
                b = kn / hn;
            }
            const double Ti = (b * Ts + a * g.stt(g.nnodes)) / (a + b);  // snow-ice interface
            const double ki = thconds(Ti, material::ice), ci = spheats(Ti, material::ice),
                         ri = dense(Ti, 0.0, material::ice);
            const double cice = ci * ri;
            if (old_snow && new_snow) {
                cover_density = (rs * hs + ri * hi + rn * hn) / (hs + hn + hi);
                g.km = (hs + hn + hi) / (hs / ks + hn / kn + hi / ki);
                g.sphm = (cs * hs + cice * hi + cn * hn) / (hs + hn + hi);
            } else if (old_snow) {
                cover_density = (rs * hs + ri * hi) / (hs + hi);
                g.km = (hs + hi) / (hs / ks + hi / ki);
                g.sphm = (cs * hs + cice * hi) / (hs + hi);
            } else {
                cover_density = (rn * hn + ri * hi) / (hn + hi);
                g.km = (hn + hi) / (hn / kn + hi / ki);
                g.sphm = (cn * hn + cice * hi) / (hn + hi);
            }
        }
    } else if (old_snow && new_snow) {
        cover_density = (hs * rs + hn * rn) / (hs + hn);
        g.km = (hs + hn) / (hs / ks + hn / kn);
        g.sphm = (hs * cs + hn * cn) / (hs + hn);
    } else if (old_snow) {
        cover_density = rs;
        g.km = ks;
        g.sphm = cs;
    } else {
        cover_density = rn;
        g.km = kn;
        g.sphm = cn;
    }
    g.km = round(g.km, 20);
    g.sphm = round(g.sphm, 20);
}

}  // namespace

SolidsLaw solids_law(const zirta_global& g, std::int32_t i) {
    SolidsLaw s;
    const double phi = g.nsoilp(i, soil_col::porosity);
    if (g.ntype(i) < soil_class::first_material) {
        // A sand fraction that is not given counts as none (its 999 would overflow the quartz power).
        const double sand = given(g.nsoilp(i, soil_col::sand)) ? g.nsoilp(i, soil_col::sand) : 0.0;
        const double q = 0.417 * (sand + g.nsoilp(i, soil_col::gravel)) + 0.339;  // quartz content
        s.conductivity = solids_conductivity(q, g.nsoilp(i, soil_col::organic));
        s.saturated_share = std::pow(s.conductivity, 1.0 - phi);
    }
    const double cs = g.nsoilp(i, soil_col::solids_heat);
    s.holds_heat = !(g.node_type(i) == "WA" || !given(cs) || phi >= 1.0);
    if (s.holds_heat) s.heat = 1000.0 * g.nsoilp(i, soil_col::density) * cs;
    return s;
}

void th_param(zirta_global& g, std::int32_t mode, std::int32_t /*node_count*/, double new_snow_density,
              double fallback_snow_density, const RealC& rhov, const RealC& rhoda, double& cover_density) {
    cover_density = 0.0;
    if (mode == 1) mode1(g, rhov, rhoda);
    else if (mode == 2) mode2(g, new_snow_density, fallback_snow_density, cover_density);
}

}  // namespace zirta
