#include "run/water_step.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "common/fatal.hpp"
#include "common/line_writer.hpp"
#include "common/numeric.hpp"
#include "state/zero_vars.hpp"
#include "support/small_point.hpp"

using namespace zirta;

namespace {
constexpr double mflag = test::small_point_mflag;

// An open-water point of `records` hourly records starting on day `day` of 2001 at latitude lat.
struct Lake {
    std::unique_ptr<zirta_global> g = std::make_unique<zirta_global>();
    RunFiles files;
    RunSettings rs;
    CaseValues cv;

    Lake(int32 records, double lat, int32 day, double air_c) {
        test::small_point_records(*g, records);
        g->lat = lat;
        g->water_flag = 3;
        cv.initial_snow_density = 550.0;
        for (int32 t = 1; t <= records; ++t) test::all_missing(*g, t);
        test::hourly_stamps(*g, 2001, day);
        for (int32 t = 1; t <= records; ++t)
            test::set_weather(*g, t, {.air_c = air_c, .rel_humidity = 80, .wind = 2, .solar = 200, .ir_down = 300});
        files.snow_out.open_in_memory();
        files.temp_soil.open_in_memory();
        files.temp_times.open_in_memory();
    }
    void step(int32 t, int32 SPRINT = 0) {
        g->iw = t;
        rs.SPRINT = SPRINT;
        open_water(*g, files, rs, cv);
    }
    void run(int32 SPRINT = 0) {
        for (int32 t = g->istart; t <= g->iend; ++t) step(t, SPRINT);
    }
};

double stefan_first(double hours, double air_c) { return std::sqrt(hours * 3600.0 * std::fabs(air_c)) * 0.00011901720132949123; }
}  // namespace

TEST(OpenWater, WaterTemperatureByLatitudeAndMonth) {
    const double base = (0.0021307 * 45 - 0.95454) * 45;
    EXPECT_DOUBLE_EQ(water_temperature(45.0, 7), base + (329.332 + 2.45));
    // Day 196 (July): the northern correction is July's, the southern January's.
    Lake north(1, 45.0, 196, 20.0), south(1, -45.0, 196, 20.0);
    north.run();
    south.run();
    EXPECT_DOUBLE_EQ(north.g->tt(1), base + (329.332 + 2.45));
    EXPECT_DOUBLE_EQ(north.g->met(1, met_col::surface_temp), north.g->tt(1));
    EXPECT_DOUBLE_EQ(south.g->tt(1), base + (329.332 - 12.5));
    EXPECT_DOUBLE_EQ(north.g->dmet1(1, forcing_slot::surface_temp), north.g->tt(1));
}

// Open water is no warmer than sea and lake surfaces get, 305 K. The law of latitude and month gives
// 331.8 K at the equator in July (320.9 K in November) whatever the air: there the water is taken at
// 305 K, its surface emits as water at 305 K, and the message file says so once in the case, naming
// the law's value. Poleward of 13 to 30 degrees (by month) the law stands.
TEST(OpenWater, NoWarmerThanOpenWaterGets) {
    struct Case {
        double lat;
        int32 day;
        double law;  // K
    };
    const auto law = [](double lat, double correction) {
        const double a = std::fabs(lat);
        return (0.0021307 * a - 0.95454) * a + (329.332 + correction);
    };
    for (const Case c : {Case{0.0, 196, law(0.0, 2.45)}, Case{0.0, 320, law(0.0, -8.45)},
                         Case{-5.0, 196, law(-5.0, -12.5)}, Case{10.0, 15, law(10.0, -12.5)},
                         Case{35.0, 196, law(35.0, 2.45)}}) {
        SCOPED_TRACE(c.lat);
        SCOPED_TRACE(c.day);
        Lake lake(3, c.lat, c.day, 25.0);
        lake.files.inferred.open_in_memory();
        lake.run();
        const double Tw = std::min(c.law, 305.0);
        for (int32 t = 1; t <= 3; ++t) {
            EXPECT_DOUBLE_EQ(lake.g->tt(t), Tw);
            EXPECT_DOUBLE_EQ(lake.g->met(t, met_col::surface_temp), Tw);
            EXPECT_DOUBLE_EQ(lake.g->met(t, met_col::ir_up), 5.55562e-08 * (Tw * Tw) * (Tw * Tw));
        }
        const std::string notes = lake.files.inferred.memory();
        if (c.law > 305.0) {
            EXPECT_EQ(std::count(notes.begin(), notes.end(), '\n'), 1) << notes;
            EXPECT_NE(notes.find("the water temperature law of latitude and month gives " +
                                 message_real(round(c.law, 2)) + " K"),
                      std::string::npos)
                << notes;
            EXPECT_NE(notes.find("the water is taken at 305 K"), std::string::npos) << notes;
        } else {
            EXPECT_EQ(notes, "");
        }
    }
    EXPECT_NEAR(law(0.0, 2.45), 331.78, 0.005);
    EXPECT_NEAR(law(0.0, -8.45), 320.88, 0.005);
}

// Open water is no colder than its freezing point. Poleward of some 52 degrees the law falls below it
// in winter (248.24 K at 89.9 N in January, 254.1 K at 80 N, 260.5 K at 70 N; the southern winter
// alike): there the water is taken at 273.15 K, open water under mild air emits as water at 273.15 K,
// cold air still freezes it, and the message file says so once in the case, naming the law's value.
// Water the law takes above freezing keeps the law.
TEST(OpenWater, NoColderThanItsFreezingPoint) {
    struct Case {
        double lat;
        int32 day;
        double correction;  // K, of the month the law reads
    };
    const auto law = [](double lat, double correction) {
        const double a = std::fabs(lat);
        return (0.0021307 * a - 0.95454) * a + (329.332 + correction);
    };
    for (const Case c : {Case{89.9, 10, -12.5}, Case{80.0, 10, -12.5}, Case{70.0, 10, -12.5},
                         Case{-75.0, 196, -12.5}, Case{70.0, 196, 2.45}, Case{51.0, 10, -12.5}}) {
        SCOPED_TRACE(c.lat);
        SCOPED_TRACE(c.day);
        const double l = law(c.lat, c.correction);
        const double Tw = std::max(l, 273.15);
        for (const double air_c : {2.0, -10.0}) {
            SCOPED_TRACE(air_c);
            Lake lake(3, c.lat, c.day, air_c);
            lake.files.inferred.open_in_memory();
            lake.run();
            for (int32 t = 1; t <= 3; ++t) {
                EXPECT_DOUBLE_EQ(lake.g->met(t, met_col::surface_temp), Tw);
                EXPECT_DOUBLE_EQ(lake.g->dmet1(t, forcing_slot::surface_temp), Tw);
                const bool ice = air_c < 0.0 && l <= 273.15;
                EXPECT_EQ(lake.g->met(t, met_col::ice_thickness) > 0.0, ice);
                EXPECT_DOUBLE_EQ(lake.g->tt(t), ice ? 273.15 : Tw);
                EXPECT_DOUBLE_EQ(lake.g->met(t, met_col::ir_up),
                                 (ice ? 5.1021e-08 : 5.55562e-08) * (Tw * Tw) * (Tw * Tw));
            }
            const std::string notes = lake.files.inferred.memory();
            if (l < 273.15) {
                EXPECT_EQ(std::count(notes.begin(), notes.end(), '\n'), 1) << notes;
                EXPECT_NE(notes.find("the water temperature law of latitude and month gives " +
                                     message_real(round(l, 2)) + " K on year 2001, day " + std::to_string(c.day) +
                                     ", below the 273.15 K at which its water freezes; the water is taken at "
                                     "273.15 K in every record where the law falls below it"),
                          std::string::npos)
                    << notes;
            } else {
                EXPECT_EQ(notes, "");
            }
        }
    }
    EXPECT_NEAR(law(89.9, -12.5), 248.24, 0.005);
    EXPECT_NEAR(law(80.0, -12.5), 254.11, 0.005);
    EXPECT_GT(law(51.0, -12.5), 273.15);  // the law freezes poleward of 51.7 degrees in January
}

// A given initial ice is the ice on the water at the start: the first record grows it by Stefan's
// law through its thickness (under cold air), or thins it (under mild air), as any later record the
// ice before it, and the water's ice column carries it on; the ground's ice layer of a land point
// stays empty, so it does not count twice in the cover. On water the law takes above freezing the
// ice lies as well, the water under it at its melting point, and thins under the summer's air.
TEST(OpenWater, GivenIceIsTheWatersIceAtTheStart) {
    const double k_over = 3.0 * 1.177807168428879e-05;  // m of ice per W/m² over a 3-hour record
    Lake cold(2, 70.0, 10, -10.0);
    cold.g->timstep = 3.0;
    cold.g->hi = 1.0;
    cold.files.inferred.open_in_memory();
    cold.step(1);
    const double h1 = 1.0 + k_over * (10.0 / (1.0 / 2.1648));
    EXPECT_DOUBLE_EQ(cold.g->met(1, met_col::ice_thickness), h1);
    EXPECT_EQ(cold.g->hi, 0.0);
    EXPECT_EQ(cold.g->hm, 0.0);
    cold.step(2);
    EXPECT_DOUBLE_EQ(cold.g->met(2, met_col::ice_thickness), h1 + k_over * (10.0 / (h1 / 2.1648)));
    EXPECT_LT(h1 - 1.0, 0.001);                                 // a metre of ice grows under a millimetre in 3 h
    EXPECT_GT(stefan_first(3.0, -10.0), 0.02);                  // where open water freezes 2 cm
    EXPECT_EQ(cold.files.inferred.memory().find("initial ice"), std::string::npos);

    Lake mild(1, 70.0, 10, 5.0);
    mild.g->timstep = 3.0;
    mild.g->hi = 1.0;
    mild.step(1);
    EXPECT_DOUBLE_EQ(mild.g->met(1, met_col::ice_thickness), 1.0 - k_over * (5.0 / (1.0 / 2.1648)));
    EXPECT_EQ(mild.g->surfemis(1), 0.9);

    Lake warm(2, 45.0, 196, 20.0);
    warm.g->hi = 1.0;
    warm.files.inferred.open_in_memory();
    warm.run();
    const double w1 = 1.0 - 1.177807168428879e-05 * (20.0 / (1.0 / 2.1648));
    EXPECT_DOUBLE_EQ(warm.g->met(1, met_col::ice_thickness), w1);
    EXPECT_DOUBLE_EQ(warm.g->met(2, met_col::ice_thickness), w1 - 1.177807168428879e-05 * (20.0 / (w1 / 2.1648)));
    for (int32 t = 1; t <= 2; ++t) {
        EXPECT_EQ(warm.g->tt(t), 273.15);
        EXPECT_EQ(warm.g->met(t, met_col::surface_temp), 273.15);
    }
    EXPECT_EQ(warm.files.inferred.memory(), "");
}

// Lake ice lasts through the calendar: at 60 N the law of latitude and month takes the water above
// freezing from 1 April (273.23 K), at 65 N from 1 May. The ice a winter left stays, the water under
// it at its melting point, and thins by Stefan's law with the record's air, which it can also grow
// again, until it is gone; only then is the water open at the law's temperature. (Taken open by the
// calendar, 0.25 m of ice vanished in the first record of the month, some 76 MJ/m² of melt that no
// record paid.)
TEST(OpenWater, IceLastsUntilTheAirHasThinnedItAway) {
    struct Case {
        double lat;
        int32 last_day;  // of the month before the law's water turns above freezing (2001)
    };
    constexpr double k_over = 1.177807168428879e-05;  // m of ice per W/m² over an hour
    for (const Case c : {Case{60.0, 90}, Case{65.0, 120}}) {
        SCOPED_TRACE(c.lat);
        constexpr int32 records = 400;
        Lake lake(records, c.lat, c.last_day, 6.0);
        lake.g->hi = 0.25;
        auto& met = lake.g->met;
        for (int32 t = 1; t <= records; ++t) test::set_stamp(*lake.g, t, 2001, c.last_day + (t + 22) / 24, (t + 22) % 24);
        for (int32 t = 30; t <= 40; ++t) met(t, met_col::air_temp) = -8.0;  // a cold spell thickens it again
        lake.run();
        ASSERT_EQ(met(1, met_col::day), c.last_day);  // 23:00, the month's last hour
        ASSERT_EQ(met(2, met_col::day), c.last_day + 1);
        double h = 0.25;
        int32 open = 0;
        for (int32 t = 1; t <= records; ++t) {
            SCOPED_TRACE(t);
            const double air = met(t, met_col::air_temp);
            const double stefan = h > 0.0 ? std::max(0.0, h - k_over * (air / (h / 2.1648))) : 0.0;
            EXPECT_DOUBLE_EQ(met(t, met_col::ice_thickness), stefan);
            if (stefan > 0.0) {
                EXPECT_EQ(lake.g->tt(t), 273.15);
                EXPECT_EQ(met(t, met_col::surface_temp), 273.15);
                EXPECT_EQ(lake.g->surfemis(t), 0.9);
            } else {
                if (open == 0) open = t;
                if (t > open) EXPECT_GT(lake.g->tt(t), 273.15);  // the law's open water
            }
            EXPECT_LT(h - met(t, met_col::ice_thickness), 0.03);
            if (t >= 30 && t <= 40) EXPECT_GT(met(t, met_col::ice_thickness), h);
            h = met(t, met_col::ice_thickness);
        }
        EXPECT_GT(open, 200);  // 6 °C air thins 0.25 m in some nine days
        EXPECT_LT(open, records);
    }
}

// The ice column is never read from the file: warm water reports an open surface, not ice.
TEST(OpenWater, WarmWaterHasAnOpenSurface) {
    Lake lake(2, 45.0, 196, 20.0);
    lake.run();
    for (int32 t = 1; t <= 2; ++t) {
        EXPECT_EQ(lake.g->met(t, met_col::ice_thickness), 0.0);
        EXPECT_DOUBLE_EQ(lake.g->met(t, met_col::reflected), 0.9 * 200.0);
        const double Tw = lake.g->tt(t);
        EXPECT_DOUBLE_EQ(lake.g->met(t, met_col::ir_up), 5.55562e-08 * (Tw * Tw) * (Tw * Tw));
        EXPECT_EQ(lake.g->surfemis(t), 0.98);
        EXPECT_EQ(lake.g->surfmoist(t), 1.0);
        EXPECT_EQ(lake.g->surfice(t), 0.0);
        EXPECT_EQ(lake.g->surfd(t), 1000.0);
        EXPECT_EQ(lake.g->surfci(t), mflag);
        EXPECT_EQ(lake.g->ft(t), mflag);
        EXPECT_EQ(lake.g->canopy_temp(2, t), mflag);
        EXPECT_EQ(lake.g->met(t, met_col::snow_depth), 0.0);
    }
}

TEST(OpenWater, IceFormsAndGrowsOnColdWater) {
    // 70 N in January: the water is below freezing.
    Lake lake(3, 70.0, 10, -10.0);
    lake.g->timstep = 3.0;
    lake.g->met(3, met_col::air_temp) = 5.0;  // a thaw on the third record thins the ice
    lake.run();
    ASSERT_LE(lake.g->met(1, met_col::surface_temp), 273.15);
    const double h1 = stefan_first(3.0, -10.0);
    EXPECT_DOUBLE_EQ(lake.g->met(1, met_col::ice_thickness), h1);
    const double h2 = h1 + (3.0 * 1.177807168428879e-05) * (-(-10.0 / (0.0 / 0.3492 + h1 / 2.1648)));
    EXPECT_DOUBLE_EQ(lake.g->met(2, met_col::ice_thickness), h2);
    EXPECT_LT(lake.g->met(3, met_col::ice_thickness), h2);
    // A record with ice: the ice surface.
    EXPECT_EQ(lake.g->tt(2), 273.15);
    EXPECT_EQ(lake.g->surfemis(2), 0.9);
    EXPECT_DOUBLE_EQ(lake.g->met(2, met_col::reflected), 0.7 * 200.0);
    EXPECT_EQ(lake.g->surfd(2), 916.5);
    EXPECT_EQ(lake.g->surfice(2), 1.0);
    EXPECT_EQ(lake.g->surfmoist(2), 0.0);
    const double Tw = lake.g->met(2, met_col::surface_temp);
    EXPECT_DOUBLE_EQ(lake.g->met(2, met_col::ir_up), 5.1021e-08 * (Tw * Tw) * (Tw * Tw));

    // Air above freezing over cold water without ice: no ice.
    Lake mild(1, 70.0, 10, 2.0);
    mild.run();
    EXPECT_EQ(mild.g->met(1, met_col::ice_thickness), 0.0);
    EXPECT_EQ(mild.g->surfemis(1), 0.98);
}

TEST(OpenWater, ForcingRowAndTypeCodes) {
    Lake lake(1, 45.0, 196, 20.0);
    auto& met = lake.g->met;
    met(1, met_col::solar) = 0.005;  // below 0.01 W/m²: no sun
    met(1, met_col::reflected) = 3.0;
    met(1, met_col::rel_humidity) = 0.05;
    met(1, met_col::precip) = 0.0; met(1, met_col::precip_type) = 2;  // a rain code without rain
    met(1, met_col::precip2) = 1.5; met(1, met_col::precip2_type) = 2;
    lake.run();
    const auto& d = lake.g->dmet1;
    EXPECT_EQ(d(1, 1), 0.0);
    EXPECT_EQ(d(1, 8), 0.0);
    EXPECT_EQ(d(1, 5), 0.1);
    EXPECT_DOUBLE_EQ(d(1, 4), 293.15);
    EXPECT_EQ(met(1, met_col::precip_type), 1.0);
    EXPECT_DOUBLE_EQ(d(1, 7), 0.0015);
    EXPECT_EQ(met(1, met_col::precip2_type), 2.0);
    EXPECT_DOUBLE_EQ(lake.g->airt(1, 1), 293.15);
}

TEST(OpenWater, EmptySnowRow) {
    Lake lake(1, 45.0, 196, 20.0);
    lake.g->met(1, met_col::hour) = 12;
    lake.g->met(1, met_col::minute) = 30;
    lake.run(1);
    const std::string zero = "     0.00000000";
    std::string want = "    196.52";
    for (int k = 0; k < 8; ++k) want += zero;
    want += "    0" + zero + "\n";
    EXPECT_EQ(lake.files.snow_out.memory(), want);
}

// Snow lies only on ice: on open water it falls into the water, and a pack without ice is emptied
// into it with all its water; on ice the pack runs as on land.
TEST(OpenWater, SnowOnIceAndIntoOpenWater) {
    Lake open(2, 45.0, 320, -5.0);  // November water at 45° N is above freezing
    open.g->met(2, met_col::precip2) = 3.0;
    open.g->met(2, met_col::precip2_type) = 3;
    open.run(1);
    EXPECT_EQ(open.g->hsaccum, 0.0);
    EXPECT_EQ(open.g->met(2, met_col::snow_depth), 0.0);
    EXPECT_NE(open.files.snow_out.memory().find("    0     0.00000000\n"), std::string::npos);

    Lake snowy(1, 45.0, 320, -5.0);
    snowy.g->hsaccum = 0.1;
    snowy.g->iswe = 999.0;
    snowy.step(1);
    EXPECT_EQ(snowy.g->hsaccum, 0.0);
    EXPECT_NEAR(snowy.g->vsmelt, 0.1 / 3.0, 1e-10);  // the whole pack's water: a third of its depth

    Lake frozen(4, 70.0, 320, -10.0);  // at 70° N the water freezes
    frozen.g->iswe = 999.0;
    for (int32 t = 2; t <= 4; ++t) {
        frozen.g->met(t, met_col::precip) = 4.0;
        frozen.g->met(t, met_col::precip_type) = 3;
    }
    frozen.run(1);
    EXPECT_GT(frozen.g->met(4, met_col::ice_thickness), 0.0);
    EXPECT_GT(frozen.g->hsaccum, 0.0);
    EXPECT_GT(frozen.g->sdens(4), 0.0);
    EXPECT_EQ(frozen.g->met(4, met_col::snow_depth), frozen.g->hsaccum);
    EXPECT_EQ(frozen.cv.err_snow, 0);

}

// Snow on lake ice loses at its top what the ice surface's net radiation at the melting point
// brings in an hour: as melt water under mild air, by sublimation under cold, dry air, and nothing
// when the surface loses energy. Each loss is the record's energy over the latent heat, and the
// pack's water account closes.
TEST(OpenWater, PackOnIceLosesTheEnergyOfTheIceSurfaceAtItsTop) {
    struct Case {
        const char* name;
        double air_c, solar, ir_down;
        const char* phase;
    };
    const double sigma_t4 = 0.9 * 5.669e-08 * std::pow(273.15, 4);  // emitted at the melting point, W/m²
    for (const Case c : {Case{"mild sun", 5.0, 700.0, 300.0, "m"}, Case{"cold sun", -12.0, 700.0, 220.0, "s"},
                         Case{"mild night", 3.0, 0.0, 280.0, "m"}, Case{"cold night", -12.0, 0.0, 200.0, "s"}}) {
        SCOPED_TRACE(c.name);
        Lake lake(2, 70.0, 130, -10.0);  // May at 70° N: the water is below freezing, record 1 freezes it
        lake.g->hsaccum = 0.3;
        lake.g->iswe = 0.09;
        lake.step(1);
        ASSERT_GT(lake.g->met(1, met_col::ice_thickness), 0.0);
        auto& met = lake.g->met;
        met(2, met_col::air_temp) = c.air_c;
        met(2, met_col::solar) = c.solar;
        met(2, met_col::ir_down) = c.ir_down;
        lake.step(2);
        const SnowpackMemory& s = lake.g->snowpack;
        const double net = 0.3 * c.solar + 0.9 * c.ir_down - sigma_t4;  // W/m² into the melting ice surface
        const double energy = std::max(0.0, net) * 3600.0;              // J/m² over the hour
        EXPECT_NEAR(lake.g->melt(2), std::max(0.0, net), 1e-6);
        EXPECT_EQ(lake.g->meltfl, c.phase);
        // cm of water: J/m² over (J/kg × 1000 kg/m³) × 100 cm/m
        if (std::string(c.phase) == "m") {
            EXPECT_NEAR(s.AT, energy / 333500.0 / 10.0, 1e-9);
            EXPECT_EQ(s.budget.sublimation, 0.0);
        } else {
            EXPECT_EQ(s.AT, 0.0);
            EXPECT_NEAR(s.budget.sublimation, energy / 2838000.0 / 10.0, 1e-9);
        }
        EXPECT_EQ(s.amounts.atop > 0.0, net > 0.0);
        EXPECT_LT(std::fabs(s.budget.residual()), 1e-12);
        EXPECT_GT(lake.g->hsaccum, 0.0);
    }
    EXPECT_GT(0.3 * 700.0 + 0.9 * 220.0 - sigma_t4, 0.0);  // the cold sun case has energy to sublimate
    EXPECT_LT(0.9 * 280.0 - sigma_t4, 0.0);                // the nights lose energy
}

// A canopy over open water: the point lays out no canopy layers, so the canopy lets the forcing
// through, and its layers take the air temperature (at the first record, averaged with 0.9 of it).
TEST(OpenWater, CanopyWithoutLayersLetsTheForcingThrough) {
    Lake canopy(1, 45.0, 196, 20.0);
    zirta_global& g = *canopy.g;
    g.veg_flagh = 1;
    g.vegh_type = 3;
    canopy.step(1);
    EXPECT_EQ(g.surfemisc(1), 0.0);
    EXPECT_EQ(g.cevap(1), 0.0);
    const double ta = g.airt(1, 1) - 273.15;
    for (int32 k = 1; k <= 3; ++k) EXPECT_NEAR(g.canopy_temp(k, 1), 0.95 * ta + 273.15, 1e-9);
    EXPECT_NEAR(g.dmet1(1, forcing_slot::solar), g.met(1, met_col::solar), 1e-12);
}

// Low vegetation at the water's edge: its properties and one evaluation per record, on a copy of the
// forcing row; the foliage temperature and emissivity reach the record's series.
TEST(OpenWater, LowVegetationRunsOverTheWater) {
    Lake low(3, 45.0, 196, 20.0);
    zirta_global& g = *low.g;
    g.veg_flagl = 1;
    g.vegl_type = 7;
    g.isigfl = g.ihfol = g.iepf = g.ifola = 999.0;  // no user values
    const double row[18] = {0, 60, 80, 80, 0.1, 6, 0.5, 0.1, 2, 8.2, 1.6, 0, 0.96, 0.98, 0.78, 0.81, 20, 100};
    for (int32 j = 1; j <= n_veg_props; ++j) g.veg_prp(7, j) = row[j];
    g.iheightn = 2.0;
    g.met(2, met_col::precip) = 5.0;  // rain in the second record
    g.met(2, met_col::precip_type) = 2;
    low.step(1);
    low.step(2);
    EXPECT_GT(g.lowveg.INTERCO, 0.0);  // the foliage caught some of the rain
    low.step(3);
    for (int32 t = 1; t <= 3; ++t) {
        SCOPED_TRACE(t);
        EXPECT_GT(g.sigfl, 0.0);
        EXPECT_NE(g.ft(t), g.mflag);
        EXPECT_TRUE(std::isfinite(g.ft(t)));
        EXPECT_NEAR(g.ft(t), g.dmet1(t, forcing_slot::air_temp), 25.0);
        EXPECT_GT(g.surfemisf(t), 0.9);
        EXPECT_LE(g.surfemisf(t), 1.0);
    }
    EXPECT_EQ(g.dmet1(2, forcing_slot::precip), 0.005);  // the row itself keeps the rain the foliage saw
}

// The carry-over files receive the point's last 15 records, or all of them when there are fewer.
TEST(OpenWater, SavesTheLastFifteenRecords) {
    auto saved = [](const Lake& lake) {
        const std::string times = lake.files.temp_times.memory();
        std::vector<double> hours;
        for (std::size_t p = 4; p + 36 <= times.size(); p += 36) {
            double h;
            std::memcpy(&h, times.data() + p + 16, 8);
            hours.push_back(h);
        }
        return hours;
    };
    Lake forty(40, 45.0, 196, 20.0);
    forty.run();
    const auto h40 = saved(forty);
    ASSERT_EQ(h40.size(), 15u);
    EXPECT_EQ(h40.front(), 25.0 - 24.0);  // record 26 is hour 1 of the second day
    EXPECT_EQ(h40.back(), 39.0 - 24.0);   // record 40
    EXPECT_EQ(forty.files.temp_times.memory().substr(forty.files.temp_times.memory().size() - 4), "endr");
    Lake ten(10, 45.0, 196, 20.0);
    ten.run();
    EXPECT_EQ(saved(ten).size(), 10u);
}
