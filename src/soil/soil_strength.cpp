#include "soil/soil_strength.hpp"

#include <algorithm>
#include <cmath>

#include "common/numeric.hpp"
#include "state/soil_columns.hpp"

namespace zirta {

namespace {

constexpr int32 n_classes = 30;

// Strength code per soil class 1..30.
constexpr Fixed1<int32, n_classes> SCOURSE{{1, 1, 2, 2, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 4,
                                            2, 2, 1, 0, 3, 3, 0, 0, 0, 3, 0, 0, 0, 0, 0}};

// Lowest California bearing ratio per soil class 1..30.
constexpr Fixed1<double, n_classes> CBR_MIN{{60.0, 35.0, 30.0, 15.0, 20.0, 15.0, 20.0, 10.0, 5.0,  5.0,
                                             1.0,  2.0,  1.0,  0.0,  15.0, 5.0,  20.0, 0.0,  100.0, 100.0,
                                             0.0,  0.0,  0.0,  0.0,  100.0, 0.0, 0.0,  0.0,  0.0,  1.0}};

// Moisture laws of classes 3..18: ln CI = a_CI + b_CI ln MC, ln RCI = a_RCI + b_RCI ln MC, and the caps
// of CI and RCI. Columns: a_CI, b_CI, a_RCI, b_RCI, CI cap, RCI cap.
struct MoistureLaw { double a_ci, b_ci, a_rci, b_rci, ci_cap, rci_cap; };
constexpr int32 first_law_class = 3, last_law_class = 18;
constexpr MoistureLaw SMSP[last_law_class - first_law_class + 1] = {
    {8.749, -1.1949, 12.542, -2.955, 150.0, 150.0},   // 3
    {9.056, -1.3566, 12.542, -2.955, 150.0, 150.0},   // 4
    {3.987, 0.815, 3.987, 0.815, 150.0, 150.0},       // 5
    {3.987, 0.815, 3.987, 0.815, 150.0, 150.0},       // 6
    {8.749, -1.1949, 12.542, -2.955, 150.0, 150.0},   // 7
    {9.056, -1.3566, 12.542, -2.955, 150.0, 150.0},   // 8
    {10.225, -1.565, 11.936, -2.407, 300.0, 300.0},   // 9
    {10.998, -1.848, 15.506, -3.53, 300.0, 300.0},    // 10
    {10.977, -1.754, 17.399, -3.584, 300.0, 300.0},   // 11
    {13.816, -2.583, 13.686, -2.705, 300.0, 300.0},   // 12
    {12.321, -2.044, 23.641, -5.191, 300.0, 300.0},   // 13
    {13.046, -2.172, 12.189, -1.942, 300.0, 300.0},   // 14
    {0.0, 0.0, 0.0, 0.0, 15.0, 15.0},                 // 15 peat: fixed values
    {9.056, -1.3566, 12.542, -2.955, 150.0, 150.0},   // 16
    {9.454, -1.385, 14.236, -3.137, 300.0, 300.0},    // 17
    {3.987, 0.815, 3.987, 0.815, 150.0, 150.0},       // 18
};
const MoistureLaw& law(int32 t) { return SMSP[t - first_law_class]; }

constexpr double top_band = 0.1524;     // m, 6 inches
constexpr double second_band = 0.3048;  // m, 12 inches
constexpr double hard_strength = 300.0;
constexpr double gravel_strength = 150.0;
constexpr double frozen_peat_strength = 300.0;

// exp(b·L + a), or the cap when the exponent is 50 or more.
double rated(double a, double b, double L, double cap) {
    const double x = b * L + a;
    return x >= 50.0 ? cap : std::exp(x);
}

struct NodeStrength { double S, B; };

// Strength S (averaged into ci6 and rci12) and bearing ratio B of soil node i.
NodeStrength node_strength(const zirta_global& g, int32 i) {
    const int32 t = g.ntype(i);
    const int32 code = strength_code(t);
    if (code == 0) return {0.0, (t >= 1 && t <= n_classes) ? CBR_MIN(t) : 0.0};
    if (code == 3) return {hard_strength, CBR_MIN(t)};

    double ci = 0.0, rci = 0.0;
    if (t <= 2) {  // gravels
        ci = rci = gravel_strength;
    } else if (t == 15) {  // peat: any ice makes it hard
        ci = law(15).ci_cap;
        rci = law(15).rci_cap;
        if (g.ice(i) > 0.0) ci = rci = frozen_peat_strength;
    } else {
        const double rho = g.nsoilp(i, soil_col::density);  // dry bulk density, g/cm³
        // Without a bulk density there is no gravimetric moisture and so no strength value.
        if (!(rho > eps) || is_999(rho)) return {0.0, CBR_MIN(t)};
        double mc = g.soil_moist(i) * 100.0 / rho;  // %
        if (mc <= 0.0) mc = 0.001;
        const double L = std::log(mc);
        const MoistureLaw& m = law(t);
        ci = rated(m.a_ci, m.b_ci, L, m.ci_cap);
        rci = rated(m.a_rci, m.b_rci, L, m.rci_cap);
        if (t <= 4) {  // clean sands with fines: gravel factor
            ci = ci * 1.1;
            rci = rci * 1.1;
        }
        ci = std::min(m.ci_cap, ci);
        rci = std::min(m.rci_cap, rci);
    }
    const double B = (std::min(100.0, (2e-05 * ci + 0.006) * ci + 0.129) + CBR_MIN(t)) * 0.5;
    return {code == 2 ? rci : ci, B};
}

}  // namespace

int32 strength_code(int32 t) { return (t >= 1 && t <= n_classes) ? SCOURSE(t) : 0; }

void soil_strength(const zirta_global& g, double& ci6, double& rci12, double& cbr6) {
    double top_s = 0.0, top_b = 0.0, band_s = 0.0;
    int32 top_n = 0, band_n = 0;
    int32 below = 0;  // shallowest node deeper than the band
    double below_depth = 0.0;
    for (int32 i = 1; i <= g.nnodes; ++i) {
        const double d = g.elev - g.nz(i);
        if (d <= top_band) {
            const NodeStrength s = node_strength(g, i);
            top_s += s.S;
            top_b += s.B;
            ++top_n;
        } else if (d <= second_band) {
            band_s += node_strength(g, i).S;
            ++band_n;
        } else if (below == 0 || d < below_depth) {
            below = i;
            below_depth = d;
        }
    }
    // Without a node in the band, the first node below it stands for the band.
    if (band_n == 0 && below != 0) {
        band_s = node_strength(g, below).S;
        band_n = 1;
    }
    ci6 = top_n != 0 ? top_s / top_n : g.mflag;
    cbr6 = top_n != 0 ? top_b / top_n : g.mflag;
    rci12 = band_n != 0 ? band_s / band_n : g.mflag;
}

}  // namespace zirta
