#include "soil/surface_water.hpp"

#include <algorithm>
#include <cmath>

#include "common/numeric.hpp"
#include "soil/sub_divide.hpp"
#include "state/met_columns.hpp"
#include "state/soil_columns.hpp"

namespace zirta {

namespace {
constexpr double pi_approx = 3.141592654;
constexpr double water_refraction = 1.33;
}  // namespace

void pond_albedo(zirta_global& g, bool round_albedo) {
    const std::int32_t n = g.nnodes;
    const double zen = g.met(g.iw, met_col::zenith);
    if (zen < 90.0) {
        const double z = zen * pi_approx / 180.0;
        const double zr = std::asin(std::sin(z) / water_refraction);
        double a;
        if (z + zr > 0.0) {
            const double sm = std::sin(z - zr), sp = std::sin(z + zr);
            const double tm = std::tan(z - zr), tp = std::tan(z + zr);
            a = 0.5 * (sm * sm / (sp * sp) + tm * tm / (tp * tp));
        } else {
            a = g.nsoilp(n, soil_col::albedo);  // sun in the zenith: the Fresnel law is 0/0 there
        }
        g.albedo = round_albedo ? round(a, 20) : a;
    } else {
        g.sgralbedo = 0.0;
        if (round_albedo) g.albedo = round(g.albedo, 20);
    }
    g.emis = g.nsoilp(n, soil_col::emissivity);
}

double bare_rain(const zirta_global& g, double precip, double precip2) {
    return precip_code::liquid_amount(precip, g.met(g.iw, met_col::precip_type), precip2,
                                      g.met(g.iw, met_col::precip2_type));
}

SurfaceWaterOut surface_water(zirta_global& g, const SurfaceWaterIn& in, double a0, double e0) {
    const std::int32_t n = g.nnodes;
    SurfaceWaterOut out;
    double jv = 0.0;
    if (g.hm <= eps) {
        // The vapour the surface balance evaporates (E < 0) or condenses (E > 0) crosses the top face,
        // so the water leaving the column matches the latent heat spent at the surface; without an
        // exchange with the air, vapour diffuses into the top node along its head and temperature.
        if (std::fabs(in.evap) > eps)
            jv = in.evap;
        else
            jv = std::max(0.0, (in.psi_top + 1.0 - g.phead(n)) + (in.ta - g.stt(n)) * in.kv_t) * in.kv_psi;
    }

    // The record's water reaches the surface at a steady rate over its sub-steps: the pond's water
    // is shared among them (r = 1/step), as the melt is.
    const double r = substep_share(g);
    const double span = g.deltat * g.step;  // s
    double q = 0.0, pond = 0.0;
    double melt_share = 1.0;  // share of q that is melt or pond water, entering at the melting point
    const bool water_top = g.node_type(n) == "WA";
    // A top node without a retention curve (a material such as snow or concrete) takes no water from
    // the surface and gives none to the air: its water passes move none. What reaches it runs off.
    const bool takes_water = water_top || g.soil_law(n).flows;
    if (g.hm > eps || water_top) {
        if (g.hm > eps) jv = 0.0;
        q = (in.melt_sub + g.hpond * r) * in.rt;
        pond = g.hpond;
    } else {
        const double rain = bare_rain(g, in.rain0, in.rain2);
        out.rain = rain;
        if (rain > eps && jv > eps) jv = 0.0;  // no vapour uptake while it rains
        const double melt_pond = std::max(0.0, in.melt_sub + g.hpond * r) * in.rt;  // m/s
        melt_share = melt_pond + rain > 0.0 ? melt_pond / (melt_pond + rain) : 0.0;
        if (g.hpond <= eps) {
            q = rain + (in.melt_sub + g.hpond) * in.rt;
            pond = g.hpond;
        } else {
            // The pond evaporates first (or takes the dew); the soil gives only what it cannot.
            double w = in.melt_sub + g.hpond * r + (jv + rain) * g.deltat;  // per sub-step
            if (w < eps) {
                jv = in.rt * w;
                w = 0.0;
            } else {
                jv = 0.0;
            }
            out.pond_evaporation = g.hpond + in.melt_sub * g.step + rain * span - w * g.step;
            q = in.rt * w;
            pond = w >= eps ? w * g.step : 0.0;
        }
    }
    if (!takes_water) jv = 0.0;
    jv = round(jv, 20);
    q = round(q, 20);

    // Infiltration capacity: a pond or a full top node lets in at most what fills the node's room
    // within a sub-step. What the record brings beyond it fills a pond that was there up to the
    // depression storage and runs off.
    if (water_top) {
        q = 0.0;
        pond = 0.0;
    } else {
        const double room = takes_water ? g.nsoilp(n, soil_col::theta_high) - g.soil_moist(n) - g.ice(n) : 0.0;
        if (pond > eps || room < eps) {
            const double offered = q;
            q = std::min(offered, std::max(0.0, in.rt * room * g.delzs(n)));
            const double left = std::max(0.0, offered - q) * span;
            // Without a pond the rain and melt of the record that a full top node refuses run off.
            pond = g.hpond > eps ? std::min(left, in.depress) : 0.0;
            out.runoff = left - pond;
        }
    }
    g.hpond = round(pond, 20);

    if (g.hpond <= eps) {
        g.albedo = a0;
        g.emis = e0;
    } else {
        pond_albedo(g, true);
    }
    out.supply = q;
    // The pond's evaporation and the infiltration limit take from its sources alike.
    out.supply_melt = q * melt_share;
    out.vapour = jv;
    return out;
}

}  // namespace zirta
