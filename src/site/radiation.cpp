#include "site/radiation.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/calendar.hpp"
#include "common/constants.hpp"
#include "common/numeric.hpp"

namespace zirta {

namespace {

constexpr double pi_sol = 3.141592654;                       // π as the solar-position formulas use it
constexpr double rad_to_deg = 180.0 * 0.31830988614222805;   // 180/π with that π
constexpr double deg_to_rad_sw = 0.017453292;                // degrees to radians of the shortwave model

// Cloud-base table: row season + 2·(zone − 1); columns 1-3 top height A (km), 4-6 amplitude B (km),
// 7-9 frequency factor F, 10-12 centre latitude L0 (degrees), each for the low, middle, high layer.
constexpr Fixed2<double, 4, 12> COEF{{{
    1.05, 4.1, 7.0, 0.6, 0.3, 1.5, 5.0, 4.0, 3.0, 25.0, 25.0, 30.0,   //
    1.15, 4.4, 7.0, 0.45, 0.3, 1.5, 5.0, 4.0, 3.0, 25.0, 25.0, 30.0,  //
    1.05, 4.1, 7.0, 0.6, 2.0, 1.5, 1.5, 1.7, 3.0, 25.0, 25.0, 30.0,   //
    1.15, 4.4, 7.0, 0.6, 1.2, 1.5, 1.5, 3.0, 3.0, 25.0, 25.0, 30.0,   //
}}};

// Cloud weight coefficients per cloud class (1, 2 high; 3 middle; 4 low).
constexpr Fixed2<double, 4, 6> WT{{{
    0.675, -3.432, 1.929, 0.842, 2.693, -1.354,   //
    1.552, -1.957, -1.762, 2.067, 0.448, 0.932,   //
    1.429, -1.207, -2.008, 0.853, 0.324, 1.582,   //
    1.512, -1.176, -2.16, 1.42, -0.032, 1.422,    //
}}};

// Reflectance and transmittance of a cloud of each class: cubics in the cosine of the zenith.
constexpr Fixed2<double, 4, 4> R2{{{
    0.25674, -0.18077, -0.21961, 0.25272,  //
    0.42111, -0.04002, -0.51833, 0.4054,   //
    0.61394, -0.01469, -0.174, 0.14215,    //
    0.69143, -0.14419, -0.051, 0.06682,    //
}}};
constexpr Fixed2<double, 4, 4> T2{{{
    0.63547, 0.35229, 0.08709, -0.22902,  //
    0.43562, 0.26094, 0.36428, -0.38556,  //
    0.23865, 0.20143, -0.01183, -0.07892, //
    0.15785, 0.3241, -0.14458, 0.01457,   //
}}};

// The same for the cloud-free part of each layer position (1 high, 2 middle, 3 low).
constexpr Fixed2<double, 3, 4> R1{{{
    0.12395, -0.34765, 0.39478, -0.14627,  //
    0.15325, -0.3962, 0.42095, -0.142,     //
    0.15946, -0.42185, 0.488, -0.18492,    //
}}};
constexpr Fixed2<double, 3, 4> T1{{{
    0.76977, 0.49407, -0.44647, 0.11558,  //
    0.69318, 0.68227, -0.64289, 0.1791,   //
    0.68679, 0.71012, -0.71463, 0.22339,  //
}}};

template <std::size_t N>
double cubic(const Fixed2<double, N, 4>& c, int32 k, double mu) {
    return c(k, 1) + c(k, 2) * mu + c(k, 3) * (mu * mu) + c(k, 4) * (mu * mu * mu);
}

// A day number or a code truncated toward zero, held inside the 32-bit range.
int32 trunc_int(double x) {
    if (std::isnan(x)) return 0;
    const double t = aint(x);
    if (t >= 2147483647.0) return 2147483647;
    if (t <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32>(t);
}

}  // namespace

double sun_distance_factor(int32 jday) {
    return 1.0001399 + 0.0167261 * std::cos((static_cast<double>(jday) - 2.0) * 6.283185308 / 365.242);
}

double top_of_atmosphere(double day, double zenith) {
    const double f = sun_distance_factor(trunc_int(day));
    return solar_constant * (f * f) * std::max(0.0, std::cos(zenith * deg_to_rad_sw));
}

void sol_zen(const zirta_global& g, double year, double day, double hour, double minute, double& zenith,
             double& azimuth) {
    if (std::fabs(hour - 24.0) <= eps) hour = 0.0;
    const bool leap = leap_year(year);
    // Day angle (radians): 2π/366 or 2π/365 per day.
    const double gam = (day - 1.0 + (hour - 12.0) / 24.0) * (leap ? 0.017167172972677596 : 0.01721420632328767);
    // Equation of time (minutes) and declination (radians), Spencer's Fourier series.
    const double eqtime = 229.18 * (0.000075 + 0.001868 * std::cos(gam) - 0.032077 * std::sin(gam) -
                                    0.014615 * std::cos(2.0 * gam) - 0.040849 * std::sin(2.0 * gam));
    const double decl = 0.006918 - 0.399912 * std::cos(gam) + 0.070257 * std::sin(gam) -
                        0.006758 * std::cos(2.0 * gam) + 0.000907 * std::sin(2.0 * gam) -
                        0.002697 * std::cos(3.0 * gam) + 0.00148 * std::sin(3.0 * gam);
    // Hour angle (radians) from the true solar time in minutes.
    const double omega =
        (((g.timeoffset + hour) * 60.0 + 4.0 * g.mlong + minute + eqtime) * 0.25 - 180.0) * pi_sol / 180.0;
    const double phi = g.lat * pi_sol / 180.0;
    const double cosz =
        std::clamp(std::sin(phi) * std::sin(decl) + std::cos(phi) * std::cos(decl) * std::cos(omega), -1.0, 1.0);
    const double zrad = std::acos(cosz);
    zenith = zrad * rad_to_deg;

    const double den = std::cos(phi) * std::sin(zrad);
    if (!(std::fabs(den) > eps)) {  // sun in the zenith or at a pole: no defined azimuth
        azimuth = 180.0;
        return;
    }
    const double x = std::clamp((std::sin(phi) * cosz - std::sin(decl)) / den, -1.0, 1.0);
    const double a = std::acos(x) * rad_to_deg;
    if (phi >= 0.0)
        azimuth = omega < 0.0 ? 180.0 - a : 180.0 + a;
    else
        azimuth = omega < 0.0 ? a : 360.0 - a;
}

void emisatm(double airtemp, double rh, double& emis) {
    const double t = airtemp + tfreeze;
    if (!(t > eps)) {  // no absolute temperature, no vapour pressure
        emis = 0.0;
        return;
    }
    // Saturation vapour pressure exponent (Clausius-Clapeyron with a temperature-dependent latent heat).
    const double x = (3.166659 - 0.00243 * t) * 1.0e6 / 461.0 * (1.0 / tfreeze - 1.0 / t);
    const double e = std::fabs(x) < 50.0 ? 6.13 * std::exp(x) * rh * 0.01 : 0.0;  // hPa
    emis = e > 0.0 ? 1.24 * std::pow(e / t, 0.14285714285714285) : 0.0;        // Brutsaert
}

void cloudbase(const zirta_global& g, double day, double lat, double hlow, double hmid, double hhigh, double clow,
               double cmid, double chigh, double& blow, double& bmid, double& bhigh) {
    const int32 zone = lat >= 25.0 ? 2 : 1;
    int32 season = 2;
    if (lat > 0.0)
        season = (aint(day) < 65.0 || aint(day) > 330.0) ? 1 : 2;
    else if (lat < 0.0)
        season = 1;
    const int32 k = season + 2 * (zone - 1);

    const double h_in[3] = {hlow, hmid, hhigh};
    const double c_in[3] = {clow, cmid, chigh};
    double* const out[3] = {&blow, &bmid, &bhigh};
    for (int32 j = 1; j <= 3; ++j) {
        double h = h_in[j - 1];
        if (is_missing(h, g.mflag) && c_in[j - 1] > eps) {
            const double a = COEF(k, j), b = COEF(k, 3 + j), f = COEF(k, 6 + j), l0 = COEF(k, 9 + j);
            h = a - b * (1.0 - std::fabs(std::cos((lat - l0) * f)));  // angle taken in radians as it stands
        }
        *out[j - 1] = h > eps ? h : 0.0;
    }
}

void dnirflx(const zirta_global& g, double emis, double airtemp, double day, double hlow, double hmid,
             double hhigh, double clow, double& cmid, double& chigh, double& irdown) {
    double hl = 0.0, hm = 0.0, hh = 0.0;
    cloudbase(g, day, g.lat, hlow, hmid, hhigh, clow, cmid, chigh, hl, hm, hh);
    // Covers as seen from the ground: each layer hidden by the ones below it.
    const double cl = clow;
    const double cm = cmid * (1.0 - clow);
    const double ch = chigh * (1.0 - cmid) * (1.0 - clow);
    cmid = cm;
    chigh = ch;
    const double t = airtemp + tfreeze;
    const double clear = t > eps ? emis * stefan_boltzmann * ((t * t) * (t * t)) : 0.0;
    // Each cloud layer adds a flux that falls with its base height (km).
    irdown = cl * (94.0 - 5.8 * hl) + cm * (94.0 - 5.8 * hm) + ch * (94.0 - 5.8 * hh) + clear;
}

void solflx(const zirta_global& g, CloudCodes& icl, double zenith, double day, double precip, double& total,
            CloudReals& cover, CloudReals& hgt, double& direct, double& diffuse) {
    const bool overcast = cover(1) > 0.5 || cover(2) > 0.5 || cover(3) > 0.5;
    const double mu = std::cos(zenith * deg_to_rad_sw);
    double q = 0.0, dir = 0.0, dif = 0.0;
    insol(g, trunc_int(day), icl, mu, precip * 0.001, hgt, cover, q, dir, dif);

    if (is_missing(total, g.mflag)) total = q;
    const double ratio = q > eps ? total / q : 0.0;
    // Fit the model's split to the total.
    if (std::fabs(dir + dif - total) > 0.001) {
        if (overcast) {
            dir = dir * ratio;
            dif = std::max(0.0, total - dir);
            if (dif < eps) dir = total;
        } else {
            dif = dif * ratio;
            dir = std::max(0.0, total - dif);
        }
    }
    direct = dir;
    diffuse = dif;
}

void insol(const zirta_global& g, int32 jday, CloudCodes& icl, double cosz, double precip, CloudReals& hgt,
           CloudReals& cover, double& total, double& direct, double& diffuse) {
    // Classes and covers by layer position from the top: 1 high, 2 middle, 3 low.
    Fixed1<int32, 3> ICLA{};
    Fixed1<double, 3> COVERA{};
    int32 high = 0;
    if (icl(3) != 0) {
        high = icl(3);
        if (cover(1) > 0.0 || high == 5) high = 1;
        if (cover(1) > 0.4 || high == 7) high = 2;
        if (high < 0) high = 0;  // a negative high-cloud code without low cloud: no cloud
    }
    ICLA(1) = high;
    ICLA(2) = icl(2) != 0 ? 3 : 0;
    ICLA(3) = icl(1) != 0 ? 4 : 0;
    COVERA(1) = cover(3);
    COVERA(2) = cover(2);
    COVERA(3) = cover(1);

    if (precip > eps) {  // precipitating: all three layers fully covered
        ICLA(1) = 2;
        ICLA(2) = 3;
        ICLA(3) = 4;
        COVERA.fill(1.0);
        if (is_zero(cover(1)) && is_zero(cover(2)) && is_zero(cover(3))) {  // the default cloud set
            cover(1) = 1.0; hgt(1) = 1.5; icl(1) = 6;
            cover(2) = 1.0; hgt(2) = 4.0; icl(2) = 3;
            cover(3) = 1.0; hgt(3) = 8.0; icl(3) = 5;
        }
    }
    for (int32 l = 1; l <= 3; ++l)
        if (ICLA(l) > 4) ICLA(l) = 4;

    const double mu = cosz;
    Fixed1<double, 3> RKS{}, TK{}, TDK{};
    for (int32 l = 1; l <= 3; ++l) {
        const int32 k = ICLA(l);
        const double c = COVERA(l);
        double w = 0.0;
        if (k != 0)
            w = c * (WT(k, 1) + WT(k, 2) * mu + WT(k, 5) * (mu * mu) +
                     c * (WT(k, 3) + WT(k, 4) * mu + WT(k, 6) * c));
        double rc = 0.0, tc = 0.0, rf = 0.0, tf = 0.0;
        if (k != 0 && w > 0.0) {
            rc = cubic(R2, k, mu);
            tc = cubic(T2, k, mu);
        }
        if (w < 1.0) {
            rf = cubic(R1, l, mu);
            tf = cubic(T1, l, mu);
        }
        RKS(l) = w * rc + (1.0 - w) * rf;
        TK(l) = w * tc + (1.0 - w) * tf;
        TDK(l) = std::max(0.0, TK(l) - RKS(l));
    }

    // Top-of-atmosphere flux on the horizontal.
    const double f = sun_distance_factor(jday);
    const double s0 = solar_constant * (f * f) * mu;
    // Multiple reflection between the three layers and the ground.
    const double a = g.albedo;
    const double r1 = RKS(1), r2 = RKS(2), r3 = RKS(3), t1 = TK(1), t2 = TK(2), t3 = TK(3);
    const double d = (1.0 - a * r3) * ((1.0 - r1 * r2) * (1.0 - r2 * r3) - r1 * r3 * (t2 * t2)) -
                     a * (t3 * t3) * (r2 * (1.0 - r1 * r2) + r1 * (t2 * t2));
    const double q = s0 * t1 * t2 * t3 / d;
    if (q > 0.0) {
        total = q;
        direct = std::max(0.0, s0 * TDK(1) * TDK(2) * TDK(3));
        diffuse = std::max(0.0, q - direct);
    } else {
        total = 0.0;
        direct = 0.0;
        diffuse = 0.0;
    }
}

}  // namespace zirta
