#include "material/moist_air.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "common/constants.hpp"
#include "common/numeric.hpp"
#include "material/properties.hpp"

using namespace zirta;

TEST(SpHumid, SaturationAtTheMeltingPoint) {
    const SpHumid s = sp_humid(0, 1000.0, 273.15, 1.0, 0.0);
    EXPECT_DOUBLE_EQ(s.es, 610.78);
    EXPECT_DOUBLE_EQ(s.e, 610.78);
    EXPECT_NEAR(s.r, 0.622 * 610.78 / (100000.0 - 610.78), 1e-18);
    EXPECT_GT(s.drdt, 0.0);
    EXPECT_EQ(s.tw, 273.15);  // saturated air: the wet bulb is the air temperature
    // Over ice the same temperature gives the same pressure (both laws pass 610.78 Pa at 0 °C).
    EXPECT_DOUBLE_EQ(sp_humid(1, 1000.0, 273.15, 1.0, 0.0).es, 610.78);
}

TEST(SpHumid, HumidityCases) {
    struct Case { const char* what; double t, p, h; };
    const Case cases[] = {{"half saturated", 288.15, 1000.0, 0.5},
                          {"supersaturated input is held at saturation", 288.15, 1000.0, 1.5},
                          {"dry air", 300.0, 1000.0, 0.0}};
    const SpHumid sat = sp_humid(0, 1000.0, 288.15, 1.0, 0.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SpHumid s = sp_humid(0, c.p, c.t, c.h, 0.0);
        if (c.h == 0.5) {
            EXPECT_NEAR(s.e, sat.es / 2, 1e-12);
            EXPECT_LT(s.tw, c.t);
            EXPECT_GT(s.tw, c.t - 6.0);
        } else if (c.h == 1.5) {
            EXPECT_EQ(s.e, s.es);
            EXPECT_EQ(s.tw, c.t);
        } else {
            EXPECT_EQ(s.e, 0.0);
            EXPECT_EQ(s.r, 0.0);
            EXPECT_DOUBLE_EQ(s.rhod, 100000.0 / (rdryair * 300.0));
        }
    }
}

TEST(SpHumid, DegenerateStates) {
    // Saturation pressure above the air pressure: e = es = P, no dry air left, density at its floor.
    const SpHumid hot = sp_humid(0, 1000.0, 380.0, 1.0, 0.0);
    EXPECT_EQ(hot.es, 100000.0);
    EXPECT_EQ(hot.e, 100000.0);
    EXPECT_EQ(hot.r, 0.0);
    EXPECT_EQ(hot.drdt, 0.0);
    EXPECT_EQ(hot.rhod, 0.95);
    // Absolute zero: no vapour density, dry-air density at its floor; nothing is NaN.
    const SpHumid zero = sp_humid(0, 1000.0, 0.0, 1.0, 0.0);
    EXPECT_EQ(zero.rhod, 0.95);
    EXPECT_EQ(zero.rhov, 0.0);
    // The Magnus denominator vanishing (T = b) takes the air pressure instead of dividing by zero.
    for (int phase : {0, 1}) {
        const double b = phase == 0 ? magnus_b_water : magnus_b_ice;
        const SpHumid s = sp_humid(phase, 1000.0, b, 0.5, 0.0);
        EXPECT_EQ(s.e, 100000.0);
        EXPECT_EQ(s.es, 200000.0);
        EXPECT_FALSE(std::isnan(s.tw));
    }
    // Cold, dense air stays within the clamp.
    for (double t : {150.0, 200.0, 250.0, 300.0, 350.0}) {
        const double rhod = sp_humid(0, 1100.0, t, 0.3, 0.0).rhod;
        EXPECT_GE(rhod, 0.95);
        EXPECT_LE(rhod, 2.8);
    }
}

// The derivatives are those of a pore air whose humidity is the Kelvin factor of (psi, T): check them
// against central differences of the values. The temperature derivative of q_v leaves out the slope
// of the liquid-water density, a relative difference of under 1 %.
TEST(SpHumid, DerivativesMatchDifferences) {
    struct Case { int phase; double t, psi; };
    for (const Case& c : {Case{0, 293.15, -2.0}, Case{0, 283.15, -50.0}, Case{1, 265.0, -10.0}, Case{0, 300.0, -0.5}}) {
        SCOPED_TRACE(c.t);
        auto kelvin = [](double t, double psi) { return std::exp(gravity * psi / (rvapour * t)); };
        auto at = [&](double t, double psi) { return sp_humid(c.phase, 1000.0, t, kelvin(t, psi), psi); };
        const SpHumid s = at(c.t, c.psi);
        const double dt = 1e-3, dp = 1e-3;
        const SpHumid tp = at(c.t + dt, c.psi), tm = at(c.t - dt, c.psi);
        const SpHumid pp = at(c.t, c.psi + dp), pm = at(c.t, c.psi - dp);
        EXPECT_NEAR(s.drdt, (tp.r - tm.r) / (2 * dt), 1e-6 * std::fabs(s.drdt) + 1e-12);
        EXPECT_NEAR(s.dqvdt, (tp.qv - tm.qv) / (2 * dt), 1e-2 * std::fabs(s.dqvdt));
        EXPECT_NEAR(s.dqvdpsi, (pp.qv - pm.qv) / (2 * dp), 1e-5 * std::fabs(s.dqvdpsi) + 1e-16);
        EXPECT_NEAR(s.qv, s.rhod * s.r / (dense(c.t, 0, material::water) + s.rhod * s.r), 1e-15);
    }
}

TEST(SpHumid, EachChoiceOfOutputsGivesWhatAllGives) {
    // A caller's choice only leaves out what it does not read: every value it reads is the full
    // evaluation's to the bit, the others stay 0.
    using O = MoistAirOutputs;
    struct State { int phase; double p, t, h, psi; };
    for (const State& st : {State{0, 1000.0, 288.15, 0.6, 0.0}, State{1, 850.0, 265.0, 1.0, -2.0},
                            State{0, 1013.0, 300.0, 0.95, -150.0}}) {
        SCOPED_TRACE(st.t);
        const SpHumid all = sp_humid(st.phase, st.p, st.t, st.h, st.psi);
        for (O o : {O::air, O::air_without_wet_bulb, O::pore_air}) {
            const SpHumid s = sp_humid(st.phase, st.p, st.t, st.h, st.psi, nullptr, o);
            const bool air = o != O::pore_air, content = o == O::pore_air;
            const bool wet_bulb = o == O::air;
            const double fields[][2] = {{s.r, air ? all.r : 0.0},         {s.drdt, air ? all.drdt : 0.0},
                                        {s.e, air ? all.e : 0.0},         {s.es, air ? all.es : 0.0},
                                        {s.tw, wet_bulb ? all.tw : 0.0},  {s.rhov, all.rhov},
                                        {s.rhod, all.rhod},               {s.qv, content ? all.qv : 0.0},
                                        {s.dqvdt, content ? all.dqvdt : 0.0},
                                        {s.dqvdpsi, content ? all.dqvdpsi : 0.0}};
            for (const auto& f : fields)
                EXPECT_TRUE(same_bits(f[0], f[1])) << static_cast<int>(o) << ": " << f[0] << " vs " << f[1];
        }
    }
}
