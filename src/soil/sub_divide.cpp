#include "soil/sub_divide.hpp"

#include <algorithm>
#include <cmath>

#include "common/numeric.hpp"
#include "state/forcing_slots.hpp"
#include "state/met_columns.hpp"

namespace zirta {

namespace {
constexpr double deg_to_rad = 0.017453292522222223;  // π taken as 3.141592654
constexpr double half_pi = 1.570796327;
constexpr double zenith_85 = 1.483529864388889;      // 85° in radians
constexpr double cos_85 = 0.08715574255468643;        // divisor of the slope term for low sun
}  // namespace

void forcing_increments(zirta_global& g) {
    auto& m = g.forcing_mem;
    const int32 iw = g.iw;
    const double d = g.timstep * 3600.0;  // record length (s)
    auto missing = [&](double x) { return is_missing(x, g.mflag); };
    if (iw == 1) {
        // The first record's forcing is its own throughout; its precipitation falls at its own rate.
        m.DELVAR.fill(0.0);
        m.DELVAR1.fill(0.0);
        for (int32 s : {forcing_slot::precip, forcing_slot::precip2}) {
            const double now = g.dmet1(iw, s);
            if (!missing(now) && d > 0.0) m.DELVAR1(s) = round(std::max(0.0, now / d), 20);
        }
        return;
    }
    // A record without sub-steps never reads its increments; keep them finite all the same.
    const double r = substep_share(g);
    for (int32 c = 1; c <= n_met_cols; ++c) {
        const double now = g.met(iw, c), before = g.met(iw - 1, c);
        m.DELVAR(c) = round(missing(now) || missing(before) ? g.mflag : (now - before) * r, 20);
    }
    for (int32 s = 1; s <= n_stepped_forcing; ++s) {
        const double now = g.dmet1(iw, s), before = g.dmet1(iw - 1, s);
        double v = 0.0;
        if (missing(now) || missing(before)) {
            v = g.mflag;
        } else if (s == forcing_slot::precip || s == forcing_slot::precip2) {
            v = std::max(0.0, now / d);  // amount of the record (m) as a constant rate (m/s)
        } else {
            v = (now - before) * r;
        }
        m.DELVAR1(s) = round(v, 20);
    }
}

void sub_divide(const zirta_global& g, std::int32_t k, const Fixed1<double, n_met_cols>& delvar,
                const Fixed1<double, n_stepped_forcing>& delvar1, Forcing& dmet) {
    const int32 iw = g.iw;
    const double f = static_cast<double>(std::max<int32>(0, k));
    auto missing = [&](double x) { return is_missing(x, g.mflag); };

    dmet.fill(0.0);
    double zen = 0.0, azi = 0.0, sw = 0.0, lw = 0.0, refl = 0.0, dir = 0.0, dif = 0.0;
    if (iw >= 2) {
        const int32 p = iw - 1;
        zen = g.met(p, met_col::zenith) + f * delvar(met_col::zenith);
        azi = g.met(p, met_col::azimuth) + f * delvar(met_col::azimuth);
        sw = g.dmet1(p, forcing_slot::solar) + f * delvar1(forcing_slot::solar);
        lw = g.dmet1(p, forcing_slot::ir_down) + f * delvar1(forcing_slot::ir_down);
        for (int32 s :
             {forcing_slot::wind_speed, forcing_slot::air_temp, forcing_slot::rel_humidity, forcing_slot::pressure})
            dmet(s) = g.dmet1(p, s) + f * delvar1(s);
        dmet(forcing_slot::precip) = delvar1(forcing_slot::precip);
        dmet(forcing_slot::precip2) = delvar1(forcing_slot::precip2);
        refl = missing(delvar1(forcing_slot::reflected))
                   ? g.mflag
                   : g.dmet1(p, forcing_slot::reflected) + f * delvar1(forcing_slot::reflected);
        dir = g.dmet1(p, forcing_slot::solar_direct) + f * delvar1(forcing_slot::solar_direct);
        dif = g.dmet1(p, forcing_slot::solar_diffuse) + f * delvar1(forcing_slot::solar_diffuse);
        dmet(forcing_slot::ir_up) = missing(delvar1(forcing_slot::ir_up))
                                        ? g.mflag
                                        : g.met(p, met_col::ir_up) + f * delvar1(forcing_slot::ir_up);
        dmet(forcing_slot::surface_temp) = (g.mstflag == 1 && !missing(delvar(met_col::surface_temp)))
                                               ? g.met(p, met_col::surface_temp) + f * delvar(met_col::surface_temp)
                                               : g.mflag;
    } else {
        // First record of the run: no previous record to interpolate from.
        zen = g.met(iw, met_col::zenith);
        azi = g.met(iw, met_col::azimuth);
        sw = g.dmet1(iw, forcing_slot::solar);
        lw = g.dmet1(iw, forcing_slot::ir_down);
        for (int32 s : {forcing_slot::wind_speed, forcing_slot::air_temp, forcing_slot::rel_humidity,
                        forcing_slot::pressure, forcing_slot::ir_up, forcing_slot::surface_temp})
            dmet(s) = g.dmet1(iw, s);
        dmet(forcing_slot::precip) = delvar1(forcing_slot::precip);
        dmet(forcing_slot::precip2) = delvar1(forcing_slot::precip2);
        refl = g.dmet1(iw, forcing_slot::reflected);
        dir = g.dmet1(iw, forcing_slot::solar_direct);
        dif = g.dmet1(iw, forcing_slot::solar_diffuse);
    }

    if (sw <= 0.01) sw = 0.0;
    dmet(forcing_slot::ir_down) = std::max(0.0, lw);

    // Total shortwave on the surface; on a slope the direct beam is projected onto the surface and
    // the surrounding ground reflects part of the light onto it.
    double total = sw;
    dmet(forcing_slot::solar_direct) = dir;
    dmet(forcing_slot::solar_diffuse) = dif;
    if (g.slope > eps) {
        const double z = zen * deg_to_rad;
        if (z >= half_pi) {
            total = 0.0;
        } else if (sw > 0.0 && g.sloper > eps && g.sloper < half_pi) {
            const double beta = g.sloper;
            const double phi = std::fabs(g.aspect - azi) * deg_to_rad;
            const double cosz = z > zenith_85 ? cos_85 : std::cos(z);
            const double t = std::sin(beta) * std::sin(z) * std::cos(phi) / cosz;
            const double direct = std::max(0.0, std::max(0.0, dir) * (t + std::cos(beta)));
            const double ts = std::max(0.0, dif) + direct + 0.5 * g.albedo * (1.0 - std::cos(beta)) * sw;
            total = ts >= 0.01 ? ts : 0.0;
            dmet(forcing_slot::solar_direct) = direct;
            dmet(forcing_slot::solar_diffuse) = total - direct;
            if (!missing(refl) && sw > eps) refl = refl * total / sw;
        }
    }

    // A reflected value at least as large as the incoming one is not believed: the albedo stands in.
    if (std::fabs(total) <= eps) {
        dmet(forcing_slot::reflected) = 0.0;
    } else if (refl < total || missing(refl)) {
        dmet(forcing_slot::reflected) = refl;
    } else {
        dmet(forcing_slot::reflected) = total * g.albedo;
    }
    dmet(forcing_slot::solar) = total;
    for (int32 s = 1; s <= n_forcing; ++s) dmet(s) = round(dmet(s), 20);
}

}  // namespace zirta
