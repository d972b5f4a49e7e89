#include "soil/surfenergy.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>

#include "common/constants.hpp"
#include "common/fatal.hpp"
#include "common/numeric.hpp"
#include "material/moist_air.hpp"
#include "material/properties.hpp"
#include "soil/column_fixture.hpp"
#include "soil/soil_moisture.hpp"
#include "soil/soil_water.hpp"
#include "state/soil_columns.hpp"
#include "state/zero_vars.hpp"

using namespace zirta;
using zirta::testing::set_silty_sand;

namespace {
constexpr double mflag = -9999.0;

// Record 2 (day 100, 12 h) over a bare three-node column of silty sand at 285 K with two air nodes
// above it (icase 0); air at 283.15 K, 70 %, 3 m/s, 1000 hPa, measured 2 m up.
struct Site {
    std::unique_ptr<zirta_global> g = std::make_unique<zirta_global>();
    Forcing dmet{};
    SurfEnergyResults res;
    double snow_density = -1.0;
    std::ostringstream inferred;

    Site() {
        zirta_global& s = *g;
        allocate_records(s, 3);
        s.mflag = mflag;
        s.iw = 2;
        s.met(2, met_col::day) = 100;
        s.met(2, met_col::hour) = 12;
        s.met(2, met_col::precip_type) = 1;
        s.met(2, met_col::precip2_type) = 1;
        s.nnodes = 3;
        s.ntot = 5;
        s.elev = 100;
        s.iheightn = 2.0;
        s.rough = 0.01;
        s.freq_id = 7;
        s.deltat = 60;
        s.emis = 0.95;
        s.albedo = 0.2;
        s.ftemp = 999.0;
        for (int i = 1; i <= 3; ++i) {
            set_silty_sand(s, i);
            s.pheadmin(i) = -1500;
            s.stt(i) = 285.0;
            s.soil_moist(i) = 0.2;
            s.phead(i) = head(s, i, 0.2);
            s.wvc(i) = 1e-3;
            s.nz(i) = 100 - 0.1 * (3 - i);
        }
        for (int i = 4; i <= 5; ++i) {
            s.node_type(i) = "AI";
            s.stt(i) = 283.15;
        }
        const double f[13] = {400, 300, 3, 283.15, 70, 0, 0, mflag, 300, 100, 1000, mflag, mflag};
        for (int k = 1; k <= 13; ++k) dmet(k) = f[k - 1];
    }
    // A snow or ice cover of height hm above the column: node 4 is the cover node (icase 1).
    void cover(double hs, double hi, double newsd) {
        zirta_global& s = *g;
        s.hsaccum = hs;
        s.hi = hi;
        s.newsd = newsd;
        s.hm = hs + hi + newsd;
        s.icase = 1;
        s.node_type(4) = "HM";
        s.stt(4) = 270.0;
    }
    void run(int n = 3, double k_top = 1.0, double d_top = 0.1) {
        surfenergy(*g, 1, 0, n, k_top, d_top, snow_density, dmet, res, &inferred);
    }
};
}  // namespace

TEST(SurfEnergy, GroundWetness) {
    const double dry = [] {
        Site s;
        return soilhumid(*s.g, 3, s.g->phead(3), 0.2, 285.0);
    }();
    ASSERT_LT(dry, 1.0);
    struct Case { const char* what; void (*set)(zirta_global&); double want; };
    const Case cases[] = {
        {"dry, unfrozen, no rain: pore humidity", [](zirta_global&) {}, dry},
        {"top node at the melting point", [](zirta_global& g) { g.stt(3) = 273.15; }, 1.0},
        {"any ice in the top node", [](zirta_global& g) { g.ice(3) = 1e-6; }, 1.0},
        {"rain in the record", [](zirta_global& g) { g.met(2, met_col::precip) = 0.2; }, 1.0},
        {"ponded water", [](zirta_global& g) { g.hpond = 0.001; }, 1.0},
        {"water top node", [](zirta_global& g) { g.node_type(3) = "WA"; }, 1.0},
        {"vegetation class 8: relative saturation", [](zirta_global& g) { g.vegl_type = 8; }, 0.2 / 0.45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Site s;
        c.set(*s.g);
        s.run();
        EXPECT_EQ(s.res.hg, c.want);
    }
}

TEST(SurfEnergy, TooColdTopIsReportedAndBridgedWithTheAirTemperature) {
    Site ref, cold, multi;
    for (Site* s : {&ref, &cold, &multi}) s->g->met(2, met_col::precip) = 0.2;  // wet in all three
    ref.g->stt(3) = 283.15;
    cold.g->stt(3) = 30.0;
    multi.g->stt(3) = 30.0;
    multi.g->single_multi_flag = 1;
    ref.run();
    cold.run();
    multi.run();
    EXPECT_EQ(cold.inferred.str(),
              "freq_id         7toptemp =   30.000 airtemp =  283.150 Top temp too low in surfenergy; day 100 hour  12\n");
    EXPECT_EQ(cold.g->error_code, 1);
    EXPECT_EQ(cold.g->error_type, 3);
    EXPECT_EQ(cold.g->stt(3), 30.0);  // the node itself is not changed
    // Once a record: the record's further passes that find it note nothing more (a dry season's run
    // wrote 4.4 million such lines, 459 MB); the next record notes it again.
    const std::string one = cold.inferred.str();
    for (int pass = 1; pass <= 5; ++pass)
        surfenergy(*cold.g, 2, pass, 3, 1.0, 0.1, cold.snow_density, cold.dmet, cold.res, &cold.inferred);
    EXPECT_EQ(cold.inferred.str(), one);
    cold.g->iw = 3;
    cold.g->met(3, met_col::day) = 100;
    cold.g->met(3, met_col::hour) = 13;
    cold.g->met(3, met_col::precip) = 0.2;
    cold.run();
    EXPECT_EQ(cold.inferred.str(),
              one + "freq_id         7toptemp =   30.000 airtemp =  283.150 Top temp too low in surfenergy; day 100 hour  13\n");
    EXPECT_EQ(multi.inferred.str(), "");
    EXPECT_EQ(multi.g->error_code, 1);
    EXPECT_EQ(multi.g->error_type, 3);
    EXPECT_EQ(ref.g->error_code, 0);
    // Every term evaluated at the air temperature.
    EXPECT_EQ(cold.res.ground_total, ref.res.ground_total);
    EXPECT_EQ(cold.res.dg_dts, ref.res.dg_dts);
    EXPECT_EQ(cold.res.evap, ref.res.evap);
    EXPECT_EQ(cold.res.rg, ref.res.rg);
    EXPECT_EQ(cold.res.sg, ref.res.sg);
    // No file open: the flags are still raised.
    Site closed;
    closed.g->stt(3) = 30.0;
    surfenergy(*closed.g, 1, 0, 3, 1.0, 0.1, closed.snow_density, closed.dmet, closed.res, nullptr);
    EXPECT_EQ(closed.g->error_type, 3);
}

TEST(SurfEnergy, LatentHeatOfSublimationOrVaporisation) {
    Site cold;
    cold.dmet(forcing_slot::air_temp) = 270.0;  // saturation pressure of the air about 484 Pa
    cold.run();
    EXPECT_EQ(cold.res.latent, 2838000.0);
    EXPECT_EQ(cold.g->meltfl, "s");
    Site melt;
    melt.dmet(forcing_slot::air_temp) = 273.15;
    melt.run();
    EXPECT_EQ(melt.res.latent, 2500775.6);
    EXPECT_EQ(melt.g->meltfl, "m");
}

TEST(SurfEnergy, FixedTransferCoefficientsAndTheWindlessFloor) {
    // Reference height within the snow (the fixed 0.00135), or no height at all over bare ground (the
    // elevation formula): a fresh wind exchanges by the fixed coefficient; a light one by the windless
    // 2 W/(m² K), and the same transfer carries vapour: L 2/cp.
    struct Case {
        const char* what;
        bool cover;
        double wind;  // m/s
    };
    const Case cases[] = {
        {"within the snow, fresh wind", true, 5.0},
        {"within the snow, light wind", true, 0.2},
        {"no height, fresh wind", false, 5.0},
        {"no height, light wind", false, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Site s;
        if (c.cover) {
            s.cover(0.3, 0, 0);
            s.g->iheightn = 0.2;  // reference height within the snow
            s.g->lail = 1.0;
        } else {
            s.g->iheightn = 0.0;
        }
        s.dmet(forcing_slot::wind_speed) = c.wind;
        c.cover ? s.run(4, 0.3, 0.3) : s.run();
        const SpHumid sg = sp_humid(c.cover ? 1 : 0, 1000, c.cover ? 270.0 : 285.0, 1.0, s.g->phead(3));
        const double rhoa = sg.rhov + sg.rhod, cp = spheats(283.15, material::air);
        const double ce = c.cover ? 0.00135 : 0.002 + 100 * 0.0002 * 0.006;
        const double wind_lg = s.res.latent * ce * c.wind * rhoa, wind_sg = ce * cp * c.wind * rhoa;
        if (c.wind > 1.0) {
            ASSERT_GT(wind_sg, 2.0);
            EXPECT_EQ(s.res.lg, round(wind_lg, 10));
            EXPECT_NEAR(s.res.sg, wind_sg, 1e-9);
        } else {
            ASSERT_LT(wind_sg, 2.0);
            EXPECT_EQ(s.res.lg, round(s.res.latent * 2.0 / cp, 10));
            EXPECT_EQ(s.res.sg, 2.0);
            if (c.cover) EXPECT_EQ(s.res.sf, 2.0);
        }
    }
}

TEST(SurfEnergy, StillAirTakesTheWindlessSensibleHeatAndVapourFromBareGroundAndGrass) {
    // Ground 1.85 K warmer than the air, bare or under exposed grass (cover 0.6, 4 K warmer), and
    // moister than the air at 70 %: in still air the wind-driven coefficients vanish, but the ground
    // still exchanges sensible heat with the air at the windless 2 W/(m² K), as under a cover, and
    // gives it vapour by the same transfer (its latent coefficient L 2/cp: the Bowen ratio of equal
    // transfer); the grass's foliage exchanges sensible heat at 2 W/(m² K) at least (its leaves as in
    // the lightest wind they resolve). A light wind exchanges at least that, a fresh wind more.
    struct Case {
        double wind;  // m/s
        bool grass;
    };
    for (const Case c : {Case{0.0, false}, Case{0.0, true}, Case{0.2, true}, Case{5.0, false}, Case{5.0, true}}) {
        Site s;
        s.dmet(forcing_slot::wind_speed) = c.wind;
        zirta_global& g = *s.g;
        if (c.grass) {
            g.icase = 2;
            g.sigfl = 0.6;
            g.lail = 2.0;
            g.epf = 0.97;
            g.sqrt_chnf = 0.12;
            g.stt(4) = 287.15;
        }
        s.run();
        const std::string what = std::to_string(c.wind) + (c.grass ? " m/s, grass" : " m/s, bare");
        // The air among the surfaces and its heat capacity.
        const double sig = c.grass ? 0.6 : 0.0;
        const double tc = (0.6 * 287.15 + 0.1 * 285.0) * sig + (1.0 - 0.7 * sig) * 283.15;
        const double windless_lg = s.res.latent * 2.0 / spheats(c.grass ? tc : 283.15, material::air);
        if (c.wind == 0.0) {
            EXPECT_EQ(s.res.sg, 2.0) << what;
            EXPECT_NEAR(s.res.lg, windless_lg, 1e-9) << what;
            EXPECT_LT(s.res.evap, 0.0) << what;  // the ground's vapour goes into the air
            if (c.grass) {
                EXPECT_GE(s.res.sf, 2.0) << what;
            }
        } else if (c.wind < 1.0) {
            EXPECT_GE(s.res.sg, 2.0) << what;
            EXPECT_GE(s.res.sf, 2.0) << what;
            EXPECT_GE(s.res.lg, windless_lg - 1e-9) << what;
        } else {
            EXPECT_GT(s.res.sg, 2.0) << what;
            EXPECT_GT(s.res.lg, windless_lg) << what;
            if (c.grass) {
                EXPECT_GT(s.res.sf, 2.0) << what;
            }
        }
    }
}

TEST(SurfEnergy, PrecipitationHeat) {
    Site rain;
    rain.g->met(2, met_col::precip_type) = 2;
    rain.dmet(forcing_slot::precip) = 1e-6;
    rain.run();
    const double tw = rain.g->ptemp;
    EXPECT_LT(tw, 283.15);  // 70 % humidity: the wet bulb is cooler than the air
    EXPECT_EQ(rain.res.pg, round(spheats(tw, material::water) * dense(tw, 0, material::water) * 1e-6, 20));
    EXPECT_EQ(rain.snow_density, 0.0);

    Site snow;
    snow.g->met(2, met_col::precip_type) = 3;
    snow.dmet(forcing_slot::air_temp) = 268.0;
    snow.dmet(forcing_slot::precip) = 2e-6;
    snow.run();
    const double rhos = dense(snow.g->ptemp, 3, material::new_snow);
    EXPECT_EQ(snow.snow_density, rhos);
    EXPECT_EQ(snow.res.pg, round(2090 * rhos * 2e-6, 20));

    Site second;  // no precipitation code, but snow in the second amount
    second.dmet(forcing_slot::precip2) = 5e-7;
    second.run();
    EXPECT_EQ(second.res.pg, round(2090 * second.snow_density * 5e-7, 20));
    EXPECT_GT(second.snow_density, 0.0);
}

TEST(SurfEnergy, SaturatedSurfaceUnderSaturatedAirDoesNotEvaporate) {
    Site s;
    s.g->met(2, met_col::precip) = 0.1;  // wet surface
    s.g->stt(3) = 283.15;
    s.dmet(forcing_slot::rel_humidity) = 100;
    s.run();
    EXPECT_EQ(s.res.qc, s.res.rg);
    EXPECT_EQ(s.res.evap, 0.0);
    Site dry;  // drier air takes water from the surface
    dry.run();
    EXPECT_LT(dry.res.evap, 0.0);
}

TEST(SurfEnergy, DriedTopNodeLimitsTheEvaporationAndItsLatentHeat) {
    // The unlimited surface evaporates; a record limit below that rate takes its place, and the
    // latent heat not spent stays in the surface balance, term for term.
    Site free;
    free.run();
    const SurfEnergyResults& f = free.res;
    const double flux_free = f.lg * (f.qc - f.hg * f.rg);  // W/m², negative: evaporation
    ASSERT_LT(f.evap, -1e-9);
    const double rate = -f.evap;  // m/s
    struct Case { const char* what; double limit; double want_evap; };
    const Case cases[] = {
        {"no water to give", 0.0, 0.0},
        {"a third of the rate", rate / 3.0, -rate / 3.0},
        {"more than the rate", 2.0 * rate, f.evap},
        {"no limit", -1.0, f.evap},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Site s;
        s.g->record_step.evap_limit = c.limit;
        s.run();
        const SurfEnergyResults& r = s.res;
        EXPECT_NEAR(r.evap, c.want_evap, 2e-10);
        // The latent heat spent is that of the water leaving, and what is not spent stays in the balance.
        const double flux = r.lg * (r.qc - r.hg * r.rg);
        const bool limited = c.limit >= 0.0 && c.limit < rate;
        EXPECT_NEAR(flux, limited ? -c.limit * dense(285.0, 0.0, material::water) * r.latent : flux_free,
                    1e-9 * std::fabs(flux_free));
        EXPECT_NEAR(r.ground_total - f.ground_total, flux - flux_free, 1e-9);
        // At the limit the latent flux no longer cools the surface more as it warms.
        if (limited) EXPECT_GT(r.dg_dts, f.dg_dts + 1.0);
        else EXPECT_EQ(r.dg_dts, f.dg_dts);
    }
    // Dew is no evaporation: a limit of nothing leaves condensation from moist air alone.
    Site dew, dew_limited;
    for (Site* s : {&dew, &dew_limited}) {
        s->dmet(forcing_slot::air_temp) = 290.0;
        s->dmet(forcing_slot::rel_humidity) = 100.0;
    }
    dew_limited.g->record_step.evap_limit = 0.0;
    dew.run();
    dew_limited.run();
    ASSERT_GT(dew.res.evap, 0.0);
    EXPECT_EQ(dew_limited.res.evap, dew.res.evap);
}

TEST(SurfEnergy, DryFoliageWarmerThanTheAirTranspiresInStillAndLightAir) {
    // Dry grass foliage 4 K warmer than the air at 70 %, over a root zone holding water above its
    // wilting point: its saturation humidity is above the air's, so it gives the air vapour (it
    // transpires, the roots give the water) and spends latent heat, however light the wind among
    // its leaves; it never takes vapour from the air. The exchange has no jump at the lightest wind
    // the leaf transfer resolves (0.2 m/s). (Below that wind the leaves had no boundary-layer
    // resistance, so the share of the potential evaporation they deliver was 0: in calm air the
    // foliage exchanged no vapour, and in a light air its latent term took the air's whole humidity
    // as condensing on it, heat made whatever its temperature: 23 MJ/m² over the example's season
    // under grass, most of it on foliage warmer than the air.)
    const auto grass = [](Site& s, double leaf_wind) {
        zirta_global& g = *s.g;
        g.icase = 2;
        g.sigfl = 0.5;
        g.lail = 2.0;
        g.epf = 0.97;
        g.sqrt_chnf = 0.12;
        g.stt(4) = 287.15;
        g.veg_flagl = 1;
        g.vegl_type = 1;
        for (int i = 1; i <= g.nnodes; ++i) {
            g.nsoilp(i, soil_col::wilting) = 0.1;
            g.nsoilp(i, soil_col::field_capacity) = 0.3;
            g.rk(1, i) = 1.0 / 3.0;
        }
        // The wind among the leaves is the wind above times 0.83 sqrt_chnf sigfl + 1 - sigfl.
        s.dmet(forcing_slot::wind_speed) = leaf_wind / (0.83 * 0.12 * 0.5 + 0.5);
        s.run();
        EXPECT_NEAR(g.uaf, leaf_wind, 1e-12);
    };
    double below = 0.0, above = 0.0;
    for (const double u : {0.0, 0.1, 0.199999, 0.200001, 1.0}) {
        SCOPED_TRACE("wind among the leaves " + std::to_string(u) + " m/s");
        Site s;
        grass(s, u);
        const SurfEnergyResults& r = s.res;
        EXPECT_GT(r.hf, 0.0);
        EXPECT_LT(r.foliage_latent, 0.0);  // vapour leaves the foliage
        EXPECT_GT(s.g->etl, 0.0);          // and the roots give it
        EXPECT_GE(r.sf, 2.0);
        if (u == 0.199999) below = r.foliage_latent;
        if (u == 0.200001) above = r.foliage_latent;
    }
    EXPECT_NEAR(below, above, 1e-4 * std::fabs(above));
}

TEST(SurfEnergy, UnderExposedGrassTheDriedTopNodeGivesWhatItsRootsLeave) {
    // Exposed grass mixes the ground's wetness into the in-canopy air, so the wetness that meets the
    // limit moves the canopy air too; the roots of the top node draw first (their share of what the
    // foliage transpired at the evaluation before), and the ground evaporates at most what they leave
    // of the record's limit.
    const auto grass = [](Site& s, bool roots) {
        zirta_global& g = *s.g;
        g.icase = 2;
        g.sigfl = 0.5;
        g.lail = 2.0;
        g.epf = 0.97;
        if (!roots) return;
        g.veg_flagl = 1;
        g.vegl_type = 1;
        for (int i = 1; i <= g.nnodes; ++i) {
            g.nsoilp(i, soil_col::wilting) = 0.1;  // wilting point
            g.nsoilp(i, soil_col::field_capacity) = 0.3;  // field capacity
            g.rk(1, i) = 1.0 / 3.0;
        }
    };
    struct Case { const char* what; bool roots; double share; };  // limit as a share of the free rate
    const Case cases[] = {
        {"no roots, a third of the rate", false, 1.0 / 3.0},
        {"no roots, no water to give", false, 0.0},
        {"roots, a third of the rate beside them", true, 1.0 / 3.0},
        {"roots take all there is", true, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Site free;
        grass(free, c.roots);
        free.run();
        const double rate = -free.res.evap;
        ASSERT_GT(rate, 1e-9);
        const double roots = root_draw(*free.g, 3, root_shares(*free.g));
        ASSERT_EQ(roots > 0.0, c.roots);
        Site s;
        grass(s, c.roots);
        s.g->etl = free.g->etl;
        s.g->record_step.evap_limit = c.share * rate + roots;
        s.run();
        const SurfEnergyResults& r = s.res;
        EXPECT_NEAR(r.evap, -c.share * rate, 2e-10);
        // The latent heat spent is that of the water leaving, with the in-canopy air it mixes into.
        EXPECT_NEAR(r.lg * (r.qc - r.hg * r.rg), -c.share * rate * dense(285.0, 0.0, material::water) * r.latent,
                    1e-9 * r.latent * rate);
        EXPECT_NEAR(r.d, 1.0 - ((1.0 - r.hf) * 0.6 + (1.0 - r.hg) * 0.1) * s.g->sigfl, 1e-15);
        EXPECT_NEAR(r.qc * r.d,
                    ((0.6 * r.hf) * r.rf + (0.1 * r.hg) * r.rg) * s.g->sigfl + (1.0 - 0.7 * s.g->sigfl) * r.qa,
                    1e-15);
        EXPECT_GE(r.hg, 0.0);
        EXPECT_LT(r.hg, free.res.hg);
    }
}

TEST(SurfEnergy, AbsorbedShortwaveFraction) {
    const double c = 0.44932896411722156;
    struct Case { const char* what; double hs, hi, newsd, dsnow, sdens; int iw; double want; };
    const double x_old = 0.2 * 550 * 0.003795 / 0.03162277660168379;
    const double x_new = 0.05 * 200 * 0.003795 / std::sqrt(0.0004);
    const double x_ice = 0.01 * 916.5 * 0.003795 / 0.03162277660168379 + 0.8;
    const double x_pack = 0.2 * 300 * 0.003795 / std::sqrt(0.0004);
    // sdens: the pack's density as the previous record left it, which the extinction takes.
    const Case cases[] = {
        {"no cover", 0, 0, 0, 0, 0, 2, 1.0},
        {"new snow", 0.2, 0, 0.05, 0.0004, 200, 2, 1 - c * std::exp(-x_new)},
        {"new snow before any grain size", 0.2, 0, 0.05, 0.0, 0, 2, 1 - c},
        {"old snow, later record", 0.2, 0, 0, 0.0004, 300, 2, 1 - c * std::exp(-x_pack)},
        {"old snow of no density known", 0.2, 0, 0, 0.0004, 0, 2, 1 - c},
        {"old snow, first record", 0.2, 0, 0, 0.0, 0, 1, 1 - c * std::exp(-x_old)},
        {"ice only", 0, 0.01, 0, 0.0, 0, 2, 1 - std::exp(-x_ice)},
        {"cover of vanishing parts", 1e-16, 1e-16, 1e-16, 0.0, 0, 2, 1.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Site s;
        s.g->iw = k.iw;
        s.g->met(k.iw, met_col::day) = 100;
        s.g->met(k.iw, met_col::precip_type) = 1;
        if (k.hs + k.hi + k.newsd > 0) s.cover(k.hs, k.hi, k.newsd);
        s.g->dsnow = k.dsnow;
        if (k.iw > 1) s.g->sdens(k.iw - 1) = k.sdens;
        s.run(s.g->hm > eps ? 4 : 3);
        EXPECT_NEAR(s.res.swfrac, k.want, 1e-15);
        EXPECT_TRUE(std::isfinite(s.res.ground_total));
    }
}

TEST(SurfEnergy, FoliageTermsOnlyForExposedVegetation) {
    Site bare;
    bare.run();
    EXPECT_EQ(bare.res.foliage_total, 0.0);
    EXPECT_EQ(bare.res.df_dtf, 0.0);
    EXPECT_EQ(bare.res.df_dts, 0.0);
    EXPECT_EQ(bare.g->ftemp, 283.15);  // no foliage: the air temperature
    EXPECT_EQ(bare.g->uaf, 3.0);

    Site buried;  // low vegetation half as tall as the snow
    buried.cover(0.4, 0, 0);
    buried.g->icase = 4;
    buried.g->sigfl = 0.3;
    buried.g->hfol_tot = 0.2;
    buried.run(4, 0.3, 0.4);
    EXPECT_EQ(buried.g->ftemp, round(285.0 + 0.5 * (270.0 - 285.0), 20));
    EXPECT_EQ(buried.res.foliage_total, 0.0);
    EXPECT_EQ(buried.res.df_dtf, 0.0);
    EXPECT_EQ(buried.res.df_dts, 0.0);

    Site exposed;  // exposed low vegetation: the foliage takes the vegetation node's temperature
    exposed.g->icase = 2;
    exposed.g->sigfl = 0.3;
    exposed.g->lail = 2.0;
    exposed.g->epf = 0.97;
    exposed.run();
    const int32 nn = exposed.g->nnodes;
    EXPECT_EQ(exposed.g->ftemp, exposed.g->stt(nn + 1));
    EXPECT_NE(exposed.res.df_dtf, 0.0);
    EXPECT_TRUE(std::isfinite(exposed.res.foliage_total));
    EXPECT_GT(exposed.res.cfg, 0.0);
}

namespace {
// Two surfaces coupled through the in-canopy air: ground at ts and foliage at tf with fixed transfer
// coefficients; sflux inputs as surfenergy forms them.
struct Coupled {
    zirta_global& g;
    double ta = 283.0, qa = 0.006, hg = 0.8, hf = 0.6, p = 1000.0;

    SfluxIn inputs(int surface, double ts, double tf, double lw_up) const {
        g.ftemp = tf;
        const SpHumid sg = sp_humid(0, p, ts, 1.0, 0.0), sf = sp_humid(0, p, tf, 1.0, 0.0);
        const double sig = g.sigfl;
        const double d = 1.0 - ((1.0 - hf) * 0.6 + (1.0 - hg) * 0.1) * sig;
        SfluxIn in;
        in.surface = surface;
        in.n = 3;
        in.refl_meas = mflag;
        in.s_in = 400;
        in.lw_up_meas = lw_up;
        in.lw_down = 300;
        in.cfg = g.epf * g.emis * sig * stefan_boltzmann / (g.epf + g.emis - g.epf * g.emis);
        in.tc = (0.6 * tf + 0.1 * ts) * sig + (1.0 - 0.7 * sig) * ta;
        in.qc = (((0.6 * hf) * sf.r + (0.1 * hg) * sg.r) * sig + (1.0 - 0.7 * sig) * qa) / d;
        in.d = d;
        in.ice_ref = g.ice(3);
        in.wvc_ref = g.wvc(3);
        in.moist_ref = g.soil_moist(3);
        if (surface == 0) {
            in.swfrac = 0.9;
            in.t = ts;
            in.pcoef = 5;
            in.hcoef = 10;
            in.lcoef = 300;
            in.r_own = sg.r;
            in.k_nb = 1.0;
            in.t_nb = 284.0;
            in.d_nb = 0.1;
            in.wet_own = hg;
            in.wet_other = hf;
            in.drdt_own = sg.drdt;
            in.drdt_other = sf.drdt;
        } else {
            in.swfrac = 1.0;
            in.t = tf;
            in.pcoef = 3;
            in.hcoef = 8;
            in.lcoef = 200;
            in.r_own = sf.r;
            in.k_nb = 0.38;
            in.t_nb = ts;
            in.d_nb = g.hfol_tot;
            in.wet_own = hf;
            in.wet_other = hg;
            in.drdt_own = sf.drdt;
            in.drdt_other = sg.drdt;
        }
        return in;
    }
    // The seven radiative, precipitation, sensible and latent terms.
    double seven(int surface, double ts, double tf, double lw_up = mflag) const {
        SfluxOut o;
        sflux(g, inputs(surface, ts, tf, lw_up), o);
        return o.sw_abs + o.sw_refl + o.lw_abs + o.lw_out + o.sensible + o.latent + o.precip;
    }
    SfluxOut out(int surface, double ts, double tf, double lw_up = mflag) const {
        SfluxOut o;
        sflux(g, inputs(surface, ts, tf, lw_up), o);
        return o;
    }
};
}  // namespace

TEST(Sflux, DerivativesMatchTheChangeOfTheTerms) {
    Site s;
    zirta_global& g = *s.g;
    g.sigfl = 0.4;
    g.icase = 2;  // the foliage stands on the bare ground
    g.epf = 0.96;
    g.albf = 0.15;
    g.hfol_tot = 0.3;
    g.ptemp = 280.0;
    const Coupled c{g};
    const double h = 1e-3;
    struct Case { double ts, tf; };
    for (const Case& k : {Case{285.0, 283.5}, Case{300.0, 290.0}, Case{265.0, 268.0}}) {
        SCOPED_TRACE(k.ts);
        for (int surface : {0, 1}) {
            SCOPED_TRACE(surface);
            const SfluxOut o = c.out(surface, k.ts, k.tf);
            const double d_ts = (c.seven(surface, k.ts + h, k.tf) - c.seven(surface, k.ts - h, k.tf)) / (2 * h);
            const double d_tf = (c.seven(surface, k.ts, k.tf + h) - c.seven(surface, k.ts, k.tf - h)) / (2 * h);
            const double own = surface == 0 ? d_ts : d_tf, other = surface == 0 ? d_tf : d_ts;
            EXPECT_NEAR(o.d_own, own, 1e-6 * std::fabs(own));
            EXPECT_NEAR(o.d_other, other, 1e-6 * std::fabs(other) + 1e-9);
        }
    }
    // A measured upwelling longwave replaces the emitted terms and their derivatives.
    const SfluxOut model = c.out(0, 285.0, 283.5), meas = c.out(0, 285.0, 283.5, 390.0);
    EXPECT_EQ(meas.lw_out, round(-(1 - 0.4) * 390.0, 20));
    const double d_lw = 4 * (285.0 * 285.0 * 285.0) * (-stefan_boltzmann * g.emis * 0.6 - c.inputs(0, 285, 283.5, mflag).cfg);
    EXPECT_NEAR(model.d_own - meas.d_own, d_lw, 1e-12);
    EXPECT_NEAR(model.d_other - meas.d_other, 4 * c.inputs(0, 285, 283.5, mflag).cfg * std::pow(283.5, 3), 1e-12);
    const double fd = (c.seven(0, 285.0 + h, 283.5, 390.0) - c.seven(0, 285.0 - h, 283.5, 390.0)) / (2 * h);
    EXPECT_NEAR(meas.d_own, fd, 1e-6 * std::fabs(fd));
}

TEST(Sflux, TotalIsTheSumOfItsTerms) {
    Site s;
    zirta_global& g = *s.g;
    g.sigfl = 0.4;
    g.epf = 0.96;
    g.hfol_tot = 0.3;
    g.ptemp = 280.0;
    g.flowu(3) = 2.0;  // advection, vapour latent heat and a changed top content: every storage term
    g.flowl(3) = 0.5;
    g.fv1(3) = 0.7;
    const Coupled c{g};
    SfluxIn in = c.inputs(0, 285.0, 283.5, mflag);
    in.moist_ref = 0.19;
    in.wvc_ref = 2e-3;
    SfluxOut o;
    sflux(g, in, o);
    EXPECT_NE(o.storage, 0.0);
    EXPECT_NE(o.conduction, 0.0);
    const double sum = o.storage + o.sw_abs + o.lw_abs + o.sensible + o.latent + o.precip + o.conduction + o.lw_out +
                       o.sw_refl;
    EXPECT_NEAR(o.total, sum, 1e-12);
    EXPECT_EQ(o.conduction, round((284.0 - 285.0) * 1.0 / 0.1, 20));
    // Under snow there is no storage term and conduction is weighted by the vegetation gap.
    g.hsaccum = 0.1;
    sflux(g, in, o);
    EXPECT_EQ(o.storage, round((1 - 0.4) * 0.38 * (283.5 - 285.0) / 0.3 + (2.0 - 0.5) * std::fabs(285.0 - 273.15), 20));
    EXPECT_EQ(o.conduction, round((1 - 0.4) * 1.0 * (284.0 - 285.0) / 0.1, 20));
}

TEST(Sflux, GroundAndFoliageShareTheRadiationThatArrives) {
    // 400 W/m² of sunlight and 300 W/m² of sky longwave over grass of cover 0.6 (albedo 0.2), the
    // ground's share taken at its surface (the record's end evaluation): the ground and the foliage
    // together take what arrives, no more, and give back the measured reflected shortwave and
    // upwelling longwave whole. Buried in the snow the foliage takes nothing and the cover all.
    struct Case {
        const char* what;
        int icase;
        bool snow;
    };
    const Case cases[] = {
        {"grass on bare ground", 2, false},
        {"grass standing above the snow", 3, true},
        {"grass buried in the snow", 4, true},
    };
    for (const Case& k : cases) {
        for (const bool measured : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (measured ? ", measured reflected and upwelling" : ", modelled"));
            Site s;
            zirta_global& g = *s.g;
            if (k.snow) s.cover(0.3, 0, 0);
            g.icase = k.icase;
            g.sigfl = 0.6;
            g.epf = 0.97;
            g.albf = 0.2;
            g.hfol_tot = 0.2;
            g.ptemp = 280.0;
            const Coupled c{g};
            auto eval = [&](int surface) {
                SfluxIn in = c.inputs(surface, 285.0, 283.5, measured ? 350.0 : mflag);
                in.swfrac = 1.0;
                in.refl_meas = measured ? 90.0 : mflag;
                if (k.icase == 4) in.cfg = 0.0;  // no exchange with buried foliage (surfenergy)
                SfluxOut o;
                sflux(g, in, o);
                return o;
            };
            const SfluxOut ground = eval(0), foliage = eval(1);
            const bool buried = k.icase == 4;
            EXPECT_NEAR(ground.sw_abs + foliage.sw_abs, 400.0, 1e-12);
            EXPECT_NEAR(ground.lw_abs + foliage.lw_abs, 300.0, 1e-12);
            if (measured) {
                EXPECT_NEAR(ground.sw_refl + foliage.sw_refl, -90.0, 1e-12);
                EXPECT_NEAR(ground.lw_out + foliage.lw_out, -350.0, 1e-12);
            }
            if (buried) {
                for (const double x : {foliage.sw_abs, foliage.sw_refl, foliage.lw_abs, foliage.lw_out})
                    EXPECT_EQ(x, 0.0);
                EXPECT_EQ(ground.sw_abs, 400.0);
            } else {
                EXPECT_NEAR(foliage.sw_abs, 0.6 * 400.0, 1e-12);
            }
        }
    }
}
