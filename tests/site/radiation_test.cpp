#include "site/radiation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "common/constants.hpp"

using namespace zirta;

namespace {

std::unique_ptr<zirta_global> site(double lat, double mlong, double mflag = -9999.0) {
    auto g = std::make_unique<zirta_global>();
    g->lat = lat;
    g->mlong = mlong;
    g->timeoffset = 0.0;
    g->mflag = mflag;
    g->albedo = 0.2;
    return g;
}

struct Sw {
    double total, direct, diffuse;
    CloudCodes icl;
    CloudReals cover, hgt;
};

// The shortwave model for one sky: codes and covers low, middle, high.
Sw shortwave(const zirta_global& g, double zenith, double day, double precip, double total, CloudCodes icl,
             CloudReals cover) {
    Sw s{total, 0.0, 0.0, icl, cover, {}};
    s.hgt.fill(-9999.0);
    solflx(g, s.icl, zenith, day, precip, s.total, s.cover, s.hgt, s.direct, s.diffuse);
    return s;
}

CloudCodes codes(int32 l, int32 m, int32 h) {
    CloudCodes c;
    c(1) = l; c(2) = m; c(3) = h;
    return c;
}
CloudReals reals(double l, double m, double h) {
    CloudReals c;
    c(1) = l; c(2) = m; c(3) = h;
    return c;
}

}  // namespace

TEST(SolarPosition, AgreesWithAnIndependentAlgorithm) {
    // Col de Porte (45.30 N, 5.77 E), 15 June 2006 (day 166), UTC clock; reference values from the
    // NOAA solar position algorithm. Spencer's series is good to a few tenths of a degree.
    auto g = site(45.3, 5.77);
    struct Case { double hour, zenith, azimuth; };
    for (const Case& c : {Case{6, 69.814, 76.835}, Case{11, 23.261, 157.830}, Case{16, 56.788, 270.641}}) {
        SCOPED_TRACE(c.hour);
        double z = 0, a = 0;
        sol_zen(*g, 2006, 166, c.hour, 0, z, a);
        EXPECT_NEAR(z, c.zenith, 0.3);
        EXPECT_NEAR(a, c.azimuth, 0.6);
    }
    // Minutes and the time offset shift the clock alike.
    double z1, a1, z2, a2;
    sol_zen(*g, 2006, 166, 11, 30, z1, a1);
    g->timeoffset = 0.5;
    sol_zen(*g, 2006, 166, 11, 0, z2, a2);
    EXPECT_DOUBLE_EQ(z1, z2);
    EXPECT_DOUBLE_EQ(a1, a2);
}

TEST(SolarPosition, HourTwentyFourIsHourZeroOfTheSameDayAndLeapYearsAreTheCalendars) {
    auto g = site(45.3, 5.77);
    double z24, a24, z0, a0;
    sol_zen(*g, 2006, 166, 24, 0, z24, a24);
    sol_zen(*g, 2006, 166, 0, 0, z0, a0);
    EXPECT_EQ(z24, z0);
    EXPECT_EQ(a24, a0);
    // The year only selects the day length of the day angle: 2000 is a leap year like 2004, 1900 a
    // common year like 1901.
    double z1900, a1900, z2000, a2000, z1901, a1901, z2004, a2004;
    sol_zen(*g, 1900, 300, 9, 0, z1900, a1900);
    sol_zen(*g, 2000, 300, 9, 0, z2000, a2000);
    sol_zen(*g, 1901, 300, 9, 0, z1901, a1901);
    sol_zen(*g, 2004, 300, 9, 0, z2004, a2004);
    EXPECT_EQ(z1900, z1901);
    EXPECT_EQ(z2000, z2004);
    EXPECT_NE(z1900, z2000);
}

TEST(SolarPosition, AzimuthIsDefinedEverywhere) {
    // Poles, the tropics at noon and the southern hemisphere: never NaN, always within 0..360.
    for (double lat : {90.0, -90.0, 23.3, -23.3, 0.0, -45.0, 60.0}) {
        auto g = site(lat, 0.0);
        for (double day : {1.0, 80.0, 172.0, 355.0})
            for (double hour = 0; hour < 24; hour += 0.25) {
                double z = -1, a = -1;
                sol_zen(*g, 2003, day, hour, 0, z, a);
                ASSERT_TRUE(std::isfinite(z) && std::isfinite(a)) << lat << " " << day << " " << hour;
                ASSERT_GE(z, 0.0);
                ASSERT_LE(z, 180.0);
                ASSERT_GE(a, 0.0);
                ASSERT_LE(a, 360.0);
            }
    }
    // Northern mid-latitudes: the sun stands east in the morning and west in the afternoon.
    auto g = site(45.0, 0.0);
    double z, am, pm;
    sol_zen(*g, 2003, 172, 8, 0, z, am);
    sol_zen(*g, 2003, 172, 16, 0, z, pm);
    EXPECT_LT(am, 180.0);
    EXPECT_GT(pm, 180.0);
}

TEST(ClearSkyEmissivity, BrutsaertValuesAndLimits) {
    // 20 °C, 50 %: e ≈ 11.7 hPa, and 1.24·(e/T)^(1/7) ≈ 0.78.
    double emis = -1;
    emisatm(20.0, 50.0, emis);
    EXPECT_NEAR(emis, 0.78, 0.005);
    // Moister air emits more.
    double moist = -1;
    emisatm(20.0, 90.0, moist);
    EXPECT_GT(moist, emis);
    // No vapour, no absolute temperature, or an exponent beyond its range: 0.
    for (auto [t, rh] : {std::pair{20.0, 0.0}, std::pair{-273.15, 50.0}, std::pair{-9999.0, 50.0},
                         std::pair{-200.0, 50.0}}) {
        double e = -1;
        emisatm(t, rh, e);
        EXPECT_EQ(e, 0.0) << t << " " << rh;
    }
}

TEST(CloudBase, TableRowBySeasonAndZone) {
    // A missing height with cover: A − B·(1 − |cos((lat − L0)·F)|) from the row of season and zone.
    struct Case { double lat, day; double low, mid, high; };
    auto h = [](double a, double b, double f, double l0, double lat) {
        return a - b * (1.0 - std::fabs(std::cos((lat - l0) * f)));
    };
    const Case cases[] = {
        {-30.0, 180.0, h(1.05, 0.6, 5.0, 25.0, -30), h(4.1, 0.3, 4.0, 25.0, -30), h(7.0, 1.5, 3.0, 30.0, -30)},  // row 1
        {0.0, 10.0, h(1.15, 0.45, 5.0, 25.0, 0), h(4.4, 0.3, 4.0, 25.0, 0), h(7.0, 1.5, 3.0, 30.0, 0)},          // row 2
        {10.0, 340.0, h(1.05, 0.6, 5.0, 25.0, 10), h(4.1, 0.3, 4.0, 25.0, 10), h(7.0, 1.5, 3.0, 30.0, 10)},      // row 1
        {10.0, 180.0, h(1.15, 0.45, 5.0, 25.0, 10), h(4.4, 0.3, 4.0, 25.0, 10), h(7.0, 1.5, 3.0, 30.0, 10)},     // row 2
        {45.0, 64.9, h(1.05, 0.6, 1.5, 25.0, 45), h(4.1, 2.0, 1.7, 25.0, 45), h(7.0, 1.5, 3.0, 30.0, 45)},       // row 3
        {45.0, 65.0, h(1.15, 0.6, 1.5, 25.0, 45), h(4.4, 1.2, 3.0, 25.0, 45), h(7.0, 1.5, 3.0, 30.0, 45)},       // row 4
    };
    auto g = site(0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lat << " " << c.day);
        double bl, bm, bh;
        cloudbase(*g, c.day, c.lat, -9999, -9999, -9999, 0.5, 0.5, 0.5, bl, bm, bh);
        EXPECT_DOUBLE_EQ(bl, c.low);
        EXPECT_DOUBLE_EQ(bm, c.mid);
        EXPECT_DOUBLE_EQ(bh, c.high);
    }
    // A given height is kept, one of 0 or below gives 0; a missing one without cover stays missing,
    // which reads as 0 under a negative flag.
    double bl, bm, bh;
    cloudbase(*g, 100, 45, 2.5, -1.0, -9999, 0.5, 0.5, 0.0, bl, bm, bh);
    EXPECT_EQ(bl, 2.5);
    EXPECT_EQ(bm, 0.0);
    EXPECT_EQ(bh, 0.0);
    auto gp = site(0, 0, 999.0);
    cloudbase(*gp, 100, 45, 999.0, 999.0, 999.0, 0.0, 0.0, 0.0, bl, bm, bh);
    EXPECT_EQ(bl, 999.0);
}

TEST(DownwellingLongwave, ClearSkyAndCloudLayers) {
    auto g = site(45.0, 0.0);
    const double t = 10.0 + 273.15;
    const double clear = 0.75 * stefan_boltzmann * t * t * t * t;
    double cm = 0.0, ch = 0.0, ir = 0.0;
    dnirflx(*g, 0.75, 10.0, 100, -9999, -9999, -9999, 0.0, cm, ch, ir);
    EXPECT_NEAR(ir, clear, 1e-9);
    EXPECT_EQ(cm, 0.0);
    EXPECT_EQ(ch, 0.0);
    // Overcast low cloud at 1 km adds 94 − 5.8·1 W/m².
    cm = ch = 0.0;
    dnirflx(*g, 0.75, 10.0, 100, 1.0, -9999, -9999, 1.0, cm, ch, ir);
    EXPECT_NEAR(ir, clear + 88.2, 1e-9);
    // Three layers: each seen through the gaps of the ones below it.
    cm = 0.5;
    ch = 0.5;
    dnirflx(*g, 0.75, 10.0, 100, 1.0, 4.0, 8.0, 0.4, cm, ch, ir);
    EXPECT_DOUBLE_EQ(cm, 0.5 * 0.6);
    EXPECT_DOUBLE_EQ(ch, 0.5 * 0.5 * 0.6);
    EXPECT_NEAR(ir, 0.4 * (94 - 5.8) + 0.3 * (94 - 23.2) + 0.15 * (94 - 46.4) + clear, 1e-9);
    // No absolute temperature: no clear-sky term.
    cm = ch = 0.0;
    dnirflx(*g, 0.75, -273.15, 100, -9999, -9999, -9999, 0.0, cm, ch, ir);
    EXPECT_EQ(ir, 0.0);
}

TEST(Shortwave, ClearSkyStaysBelowTheTopOfTheAtmosphere) {
    auto g = site(45.0, 0.0);
    for (double zen = 0.0; zen < 90.0; zen += 5.0)
        for (double day : {1.0, 100.0, 183.0, 300.0}) {
            const Sw s = shortwave(*g, zen, day, 0.0, -9999.0, codes(0, 0, 0), reals(0, 0, 0));
            const double mu = std::cos(zen * 3.141592653589793 / 180.0);
            const double toa = solar_constant * 1.035 * mu;  // the Earth-Sun distance varies by ±1.7 %
            if (zen <= 70.0) {  // long paths near the horizon lose more
                EXPECT_GT(s.total, 0.5 * toa) << zen << " " << day;
            }
            EXPECT_LT(s.total, toa) << zen << " " << day;
            EXPECT_NEAR(s.direct + s.diffuse, s.total, 1e-9);
            EXPECT_GT(s.direct, s.diffuse);
        }
    // Overcast skies let through less, and more of it diffuse.
    const Sw clear = shortwave(*g, 30, 180, 0.0, -9999.0, codes(0, 0, 0), reals(0, 0, 0));
    const Sw cloudy = shortwave(*g, 30, 180, 0.0, -9999.0, codes(6, 3, 0), reals(1.0, 1.0, 0));
    EXPECT_LT(cloudy.total, 0.5 * clear.total);
    EXPECT_GT(cloudy.diffuse, cloudy.direct);
    // The sun below the horizon: nothing.
    const Sw night = shortwave(*g, 100, 180, 0.0, -9999.0, codes(0, 0, 0), reals(0, 0, 0));
    EXPECT_EQ(night.total, 0.0);
    EXPECT_EQ(night.direct, 0.0);
    EXPECT_EQ(night.diffuse, 0.0);
}

TEST(Shortwave, PrecipitationUnderAnEmptySkyWritesTheDefaultCloudSet) {
    auto g = site(45.0, 0.0);
    const Sw wet = shortwave(*g, 40, 150, 2.0, -9999.0, codes(0, 0, 0), reals(0, 0, 0));
    EXPECT_EQ(wet.icl, codes(6, 3, 5));
    EXPECT_EQ(wet.cover, reals(1.0, 1.0, 1.0));
    EXPECT_EQ(wet.hgt, reals(1.5, 4.0, 8.0));
    // It is computed as the full three-layer sky that those codes describe without precipitation.
    const Sw full = shortwave(*g, 40, 150, 0.0, -9999.0, codes(6, 3, 5), reals(1.0, 1.0, 1.0));
    EXPECT_EQ(wet.total, full.total);
    // A given cloud set is left as it is, but precipitation still fills all three layers.
    const Sw given = shortwave(*g, 40, 150, 2.0, -9999.0, codes(6, 0, 0), reals(0.2, 0, 0));
    EXPECT_EQ(given.icl, codes(6, 0, 0));
    EXPECT_EQ(given.cover, reals(0.2, 0, 0));
    EXPECT_EQ(given.hgt(1), -9999.0);
    EXPECT_EQ(given.total, full.total);
    // A trace below the zero threshold is no precipitation.
    const Sw dry = shortwave(*g, 40, 150, 1e-14, -9999.0, codes(0, 0, 0), reals(0, 0, 0));
    EXPECT_EQ(dry.icl, codes(0, 0, 0));
    EXPECT_GT(dry.total, full.total);
}

TEST(Shortwave, HighCloudClassFollowsItsCodeAndTheLowCover) {
    auto g = site(45.0, 0.0);
    auto total = [&](int32 high, double low_cover) {
        return shortwave(*g, 30, 180, 0.0, -9999.0, codes(0, 0, high), reals(low_cover, 0, 0.6)).total;
    };
    // Code 7 under some low cover is the first high class (as code 5); without it, the second (as 2).
    EXPECT_EQ(total(7, 0.3), total(5, 0.3));
    EXPECT_EQ(total(7, 0.0), total(2, 0.0));
    EXPECT_NE(total(7, 0.0), total(5, 0.0));
    // Code 6 without low cloud is taken as class 4.
    EXPECT_EQ(total(6, 0.0), total(4, 0.0));
    // A low cover above 0.4 makes any high cloud the second class.
    EXPECT_EQ(total(5, 0.5), total(2, 0.5));
    // A negative code without low cloud is no cloud.
    EXPECT_EQ(total(-3, 0.0), total(0, 0.0));
}

TEST(Shortwave, MeasuredTotalKeepsItsValueAndSetsTheSplit) {
    auto g = site(45.0, 0.0);
    const Sw model = shortwave(*g, 30, 180, 0.0, -9999.0, codes(6, 0, 0), reals(0.3, 0, 0));
    ASSERT_GT(model.total, 0.0);
    // Clear-ish sky: the diffuse part is scaled by measured/model, the direct part takes the rest.
    const Sw fit = shortwave(*g, 30, 180, 0.0, 600.0, codes(6, 0, 0), reals(0.3, 0, 0));
    EXPECT_EQ(fit.total, 600.0);
    EXPECT_NEAR(fit.diffuse, model.diffuse * 600.0 / model.total, 1e-9);
    EXPECT_NEAR(fit.direct + fit.diffuse, 600.0, 1e-9);
    // Overcast (a cover above 0.5 given): the direct part is scaled instead.
    const Sw om = shortwave(*g, 30, 180, 0.0, -9999.0, codes(6, 0, 0), reals(0.8, 0, 0));
    const Sw ofit = shortwave(*g, 30, 180, 0.0, 100.0, codes(6, 0, 0), reals(0.8, 0, 0));
    EXPECT_NEAR(ofit.direct, om.direct * 100.0 / om.total, 1e-9);
    EXPECT_NEAR(ofit.direct + ofit.diffuse, 100.0, 1e-9);
    // A measured total matching the model to 0.001 W/m² leaves the model's split.
    const Sw same = shortwave(*g, 30, 180, 0.0, model.total + 0.0005, codes(6, 0, 0), reals(0.3, 0, 0));
    EXPECT_EQ(same.direct, model.direct);
    EXPECT_EQ(same.diffuse, model.diffuse);
}
