#include "soil/soil_water.hpp"

#include <algorithm>
#include <cmath>

#include "common/constants.hpp"
#include "common/numeric.hpp"
#include "soil/th_param.hpp"
#include "state/soil_columns.hpp"

namespace zirta {

SoilLaw soil_law_of(const zirta_global& g, std::int32_t i) {
    SoilLaw law;
    law.n = g.nsoilp(i, soil_col::vg_n);
    law.m = g.nsoilp(i, soil_col::vg_m);
    law.alpha = g.nsoilp(i, soil_col::vg_alpha);
    law.clay = g.nsoilp(i, soil_col::clay);
    law.type = g.ntype(i);
    // Water, air or a node without a retention curve carries no flow: a curve needs n, m and α,
    // and the materials of the layer table give none (999, not given).
    law.flows = !(law.type == soil_class::water || law.type == soil_class::air || law.type == 0 || law.n <= eps ||
                  law.m <= eps || is_999(law.n) || is_999(law.m) || !(law.alpha > eps) || is_999(law.alpha));
    if (law.flows) {
        law.inv_m = 1.0 / law.m;
        law.alpha_n = std::pow(law.alpha, law.n);
    }
    law.liquid_gain =
        law.type == soil_class::peat ? 10.0 : std::min(10.0, std::max(5.0, 25.0 * (law.clay + 1.0)));
    if (law.clay > eps) law.clay_factor = 1.0 + 2.6 / std::sqrt(100.0 * law.clay);
    law.solids = solids_law(g, i);
    return law;
}

void set_soil_law(zirta_global& g, std::int32_t i) {
    g.soil_law(i) = soil_law_of(g, i);
    g.record_step.flow_work.powers(i) = WaterStatePowers{};
    g.record_step.heads(i) = KeptHead{};
    g.column_memo.humidity(i) = LastResult<4>{};
}

double head(const zirta_global& g, std::int32_t i, double theta) {
    const double n = g.nsoilp(i, soil_col::vg_n), m = g.nsoilp(i, soil_col::vg_m),
                 alpha = g.nsoilp(i, soil_col::vg_alpha);
    if (n <= eps || m <= eps || alpha <= eps) return round(g.pheadmin(i), 20);
    if (theta <= g.nsoilp(i, soil_col::theta_low)) return round(g.pheadmin(i), 20);
    if (theta >= g.nsoilp(i, soil_col::theta_high)) return 0.0;
    const double tr = g.nsoilp(i, soil_col::theta_r), ts = g.nsoilp(i, soil_col::theta_s);
    const double s = (theta - tr) / (ts - tr);
    if (s <= eps) return 0.0;
    const double x = std::pow(s, -1.0 / m);
    if (std::fabs(x - 1.0) <= eps) return 0.0;
    // alpha is per cm: the head comes out in cm and is turned into metres.
    return round(-(1.0 / alpha) * std::pow(x - 1.0, 1.0 / n) * 0.01, 20);
}

double soilhumid(const zirta_global& g, std::int32_t i, double psi, double theta, double t) {
    const double ts = g.nsoilp(i, soil_col::theta_s);
    double h = 0.0;
    if (g.ntype(i) < soil_class::material_20) {
        if (psi >= eps) {
            h = 1.0;
        } else {
            // Kelvin equation; far outside its range the degree of saturation stands in.
            const double x = std::fabs(t) > eps ? gravity * psi / (rvapour * t) : 0.0;
            h = (std::fabs(x) > 7.0 || theta <= eps) ? theta / ts : std::exp(x);
        }
    } else {
        h = g.ice(i) > eps ? theta / ts : 5.0 * theta / ts;
    }
    return round(std::max(0.0, std::min(1.0, h)), 20);
}

double maxinfiltrate(const zirta_global& g, std::int32_t i, double theta) {
    const double ks = g.nsoilp(i, soil_col::ksat), tr = g.nsoilp(i, soil_col::theta_r),
                 ts = g.nsoilp(i, soil_col::theta_s);
    const double alpha = g.nsoilp(i, soil_col::vg_alpha), n = g.nsoilp(i, soil_col::vg_n),
                 m = g.nsoilp(i, soil_col::vg_m);
    const double m_inv = m > eps ? 1.0 / m : 0.0;
    const double n_inv = n > eps ? 1.0 / n : 0.0;

    // Effective saturation of slice point k of the grid from theta up to saturation.
    auto slice = [&](int k) {
        const double s = ((static_cast<double>(k) * (ts - theta)) / 150.0 + (theta - tr)) / (ts - tr);
        return std::min(1.0, std::max(eps, s));
    };

    double sum = 0.0;
    double s_prev = slice(0);
    for (int k = 1; k <= 149; ++k) {
        const double s = slice(k);
        if (s > eps && m_inv > eps) {
            const double a = std::pow(s, -(0.5 + m_inv));
            double b = 1.0;
            const double y = std::pow(s, m_inv);
            if (m > eps && std::fabs(1.0 - y) > eps) {
                const double w = 1.0 - std::pow(1.0 - y, m);
                b = std::fabs(w) > eps ? w * w : 1.0;
            }
            const double z = std::pow(s, -m_inv) - 1.0;
            const double c = (std::fabs(z) > eps && std::fabs(n_inv - 1.0) > eps) ? std::pow(z, n_inv - 1.0) : 0.0;
            sum += (s - s_prev) * a * b * c;
        }
        s_prev = s;
    }

    const double d = alpha * n * m;
    const double integral = d > eps ? 2.0 * ks * sum / d : sum;  // cm²/s
    // To m²/s (·1e-4) and rounded to 20 decimals in one step.
    return anint(integral * 1e16) * 1e-20;
}

}  // namespace zirta
