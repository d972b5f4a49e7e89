#include "material/properties.hpp"

#include <algorithm>
#include <cmath>

namespace zirta {

namespace detail {
double new_snow_fraction(double T, double w) {
    if (T > 276.65) return 1.0;
    if (T > 260.15) {
        double x = 1.4 * std::pow(277.15 - T, -1.15);
        if (w > 0.0) x += 0.008 * std::pow(w, 1.7);
        return x > 50.0 ? 1.0 : 1.0 - 0.951 * std::exp(-x);
    }
    // Cold snow: wind packing only; calm air is taken at 0.1 m/s.
    const double x = w > 0.0 ? 0.008 * std::pow(w, 1.7) : 0.0001596209851975104;
    return x > 50.0 ? 1.0 : 1.0 - 0.904 * std::exp(-x);
}
}  // namespace detail

double snow_conductivity(double rho) {
    const double r = 0.001 * rho;  // g/cm³
    double k = 0.0;
    if (r < 0.156) k = std::max(0.023, 0.023 + 0.234 * r);
    else k = std::max(0.138, (3.233 * r - 1.01) * r + 0.138);
    return std::min(1.0, k);
}

}  // namespace zirta
