#include "vegetation/canopy_profiles.hpp"

#include <algorithm>
#include <cmath>

#include "common/constants.hpp"
#include "common/numeric.hpp"
#include "material/moist_air.hpp"

namespace zirta {

void roughness(double lai, double sai, double htop, double hbase, double& ZDH, double& Z0H) {
    const double P = lai + sai;
    const double h = htop - hbase;  // exposed depth
    if (!(h > eps)) {
        ZDH = 0.0;
        Z0H = 0.0;
        return;
    }
    const double c = std::sqrt(7.5 * P);
    if (c > 50.0) ZDH = round(h, 20);
    else if (!(c > eps)) ZDH = 0.0;  // the limit of the drag law for a vanishing area
    else ZDH = round((1.0 - (1.0 - std::exp(-c)) / c) * h, 20);
    const double u = std::min(0.3, std::sqrt(0.15 * P + 0.003));
    const double e = -0.4 / u - 0.1931471805599453;  // ln 2 - 0.5
    Z0H = std::fabs(e) > 50.0 ? round(h, 20) : round(h * (1.0 - ZDH / h) * std::exp(e), 20);
}

void windprofile(std::int32_t NLAY, double height, double solar, double cover, const LayerReal& dz, LayerReal& WFAC,
                 LayerReal& QFAC, LayerReal& TFAC) {
    require_active_layers(NLAY, 0, "windprofile");
    const double s = 1.0 - 0.1 * cover;
    double above = 0.0;
    // An exponent too large for the factor gives a factor of 0 (as does one that is not a number).
    auto factor = [s](double y) {
        const double f = std::fabs(y) * s < 50.0 ? s * std::exp(y) : 0.0;
        return f > eps ? round(f, 20) : 0.0;
    };
    for (std::int32_t k = 1; k <= NLAY; ++k) {
        const double x = (height - dz(k) / 2.0 - above) / height - 1.0;  // middle depth as a fraction
        WFAC(k) = factor(1.1 * x);
        QFAC(k) = factor(5.5 * x);
        TFAC(k) = factor(solar > eps ? 0.05 * x : -0.05 * x);
        above += dz(k);
    }
}

bool canopy_air_profiles(std::int32_t NLAY, const LayerReal& LAI, const LayerReal& SAI, double zh, double HBURY,
                         double iheight, double UREF, double solar, double sigfh, const LayerReal& DZVEG1, double TA,
                         double RH, double P, bool over_ice, LayerReal& FUL, LayerReal& TAI, LayerReal& RH_PROF) {
    require_active_layers(NLAY, 0, "canopy_air_profiles");
    double lai = 0.0, sai = 0.0;
    for (std::int32_t k = 1; k <= NLAY; ++k) {
        lai += LAI(k);
        sai += SAI(k);
    }
    double ZDH = 0.0, Z0H = 0.0;
    roughness(lai, sai, zh, HBURY, ZDH, Z0H);
    if (!(Z0H > eps)) return false;
    // The record's wind is measured iheight above the canopy top.
    const double UTOP = UREF * std::log((zh - ZDH) / Z0H) / std::log((zh + iheight - ZDH) / Z0H);
    LayerReal WFAC, QFAC, TFAC;
    windprofile(NLAY, zh, solar, sigfh, DZVEG1, WFAC, QFAC, TFAC);
    const double e_above = vap_press_at(TA + tfreeze, over_ice, RH * 0.01, P);  // Pa
    for (std::int32_t k = 1; k <= NLAY; ++k) {
        FUL(k) = round(WFAC(k) * UTOP, 20);
        TAI(k) = round(TFAC(k) * TA, 20);  // the factor scales the Celsius temperature
        const double e_sat = vap_press_at(TAI(k) + tfreeze, over_ice, 1.0, P);
        RH_PROF(k) = round(std::max(0.1, std::min(100.0, 100.0 * e_above / e_sat)), 20);
    }
    return true;
}

}  // namespace zirta
