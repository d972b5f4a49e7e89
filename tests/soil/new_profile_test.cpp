#include "soil/new_profile.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <complex>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "common/constants.hpp"
#include "material/properties.hpp"
#include "soil/heat_ledger_support.hpp"
#include "soil/record_harness.hpp"
#include "soil/soil_water.hpp"
#include "soil/surfenergy.hpp"
#include "support/run_folder.hpp"
#include "support/run_process.hpp"
#include "support/season_run.hpp"
#include "state/soil_columns.hpp"

using namespace zirta;
using namespace zirta::testing;

namespace {

constexpr double pi = 3.14159265358979323846;
const std::string month_file = std::string(ZIRTA_TEST_DATA) + "/column/cdp_2005_10_03.met";

bool finite_state(const zirta_global& g) {
    for (int i = 1; i <= g.ntot; ++i)
        if (!std::isfinite(g.stt(i)) || !std::isfinite(g.ice(i)) || !std::isfinite(g.wvc(i)) ||
            !std::isfinite(g.phead(i)))
            return false;
    for (int i = 1; i <= g.nnodes; ++i)
        if (!std::isfinite(g.soil_moist(i)) || !std::isfinite(g.nz(i)) || !std::isfinite(g.delzs(i))) return false;
    return true;
}

double depth(const zirta_global& g, int i) { return g.elev - g.nz(i); }

// The first soil node (from the bottom) that is frozen (holds ice, or sits at or below the melting
// point) between two unfrozen ones, or 0: a warm column freezes from its surface down, never inside.
int frozen_inside(const zirta_global& g) {
    auto frozen = [&](int i) { return g.ice(i) > 0.0 || g.stt(i) <= tfreeze; };
    for (int i = 2; i < g.nnodes; ++i) {
        if (!frozen(i)) continue;
        bool above = false, below = false;
        for (int j = i + 1; j <= g.nnodes; ++j) above = above || !frozen(j);
        for (int j = 1; j < i; ++j) below = below || !frozen(j);
        if (above && below) return i;
    }
    return 0;
}

// Depth (m) of frozen water below the surface: each node's thickness times the share of its water
// that is ice, from the top down to the first node without ice. A node freezing at the melting
// point counts by how far it has frozen (its temperature alone would pin the front to it).
double frost_depth(const zirta_global& g) {
    double d = 0.0;
    for (int i = g.nnodes; i >= 1; --i) {
        const double ice = g.ice(i) * dense(g.stt(i), 0, material::ice),
                     liquid = g.soil_moist(i) * dense(g.stt(i), 0, material::water);
        if (!(ice > 0.0)) break;
        d += g.delzs(i) * ice / (ice + liquid);
    }
    return d;
}

}  // namespace

TEST(RecordStep, SubStepCountIsWholeForEveryBaseStep) {
    // 40 or 4 shorter sub-steps per base sub-step, whatever rounding the quotient suffers.
    zirta_global g;
    allocate_records(g, 3);
    g.timstep = 1.0;
    g.iw = 2;
    for (int stepi = 1; stepi <= 400; ++stepi) {
        SCOPED_TRACE(stepi);
        g.stepi = stepi;
        g.deltati = 3600.0 / stepi;
        g.met(2, met_col::precip_type) = 2.0;
        g.hm = 0.0;
        substep_length(g);
        EXPECT_EQ(g.step, 40 * stepi);
        g.hm = 0.1;
        substep_length(g);
        EXPECT_EQ(g.step, 4 * stepi);
        EXPECT_EQ(g.deltat, 0.25 * g.deltati);
    }
}

TEST(RecordStep, SubStepLengthFollowsCoverAndRain) {
    zirta_global g;
    allocate_records(g, 3);
    g.timstep = 1.0;
    g.stepi = 4;
    g.deltati = 900.0;
    struct Case { const char* what; double code_now, code_before, hm; int step; double deltat; };
    const Case cases[] = {
        {"dry, no cover", 1, 1, 0.0, 4, 900.0},
        {"rain in this record", 2, 1, 0.0, 160, 22.5},
        {"rain in the previous record only", 1, 2, 0.0, 160, 22.5},
        // The further liquid code falls as rain, on the ground or the pack: it moves the surface water too.
        {"code 4 is rain too", 4, 1, 0.0, 160, 22.5},
        {"a cover whatever the rain", 2, 2, 0.05, 16, 225.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g.iw = 2;
        g.met(2, met_col::precip_type) = c.code_now;
        g.met(1, met_col::precip_type) = c.code_before;
        g.hm = c.hm;
        substep_length(g);
        EXPECT_EQ(g.step, c.step);
        EXPECT_DOUBLE_EQ(g.deltat, c.deltat);
    }
}

TEST(RecordStep, ATraceOfRainKeepsTheBaseSubStep) {
    // Rain shortens the sub-steps only when one base sub-step of it changes the top node's liquid
    // content by more than a settled head change (0.002 m) does at the node's moisture capacity:
    // here 0.002 * 1/m of a 1.5 cm node, reached by 1.2e-4 m over the record (4 base sub-steps).
    zirta_global g;
    allocate_records(g, 3);
    g.timstep = 1.0;
    g.stepi = 4;
    g.deltati = 900.0;
    g.nnodes = 1;
    g.delzs(1) = 0.015;
    g.hm = 0.0;
    g.mflag = -9999.0;
    struct Case { const char* what; double now, before, capacity; int step; };
    const Case cases[] = {
        {"a trace of drip", 1e-5, 0.0, 1.0, 4},
        {"rain that wets the top node", 1e-3, 0.0, 1.0, 160},
        {"just above the trace", 1.3e-4, 0.0, 1.0, 160},
        {"just below it", 1.1e-4, 0.0, 1.0, 4},
        {"rain in the previous record", 0.0, 1e-3, 1.0, 160},
        {"a trace on a node of little capacity", 1e-5, 0.0, 1e-3, 160},
        {"a frozen top node takes any rain as rain", 1e-9, 0.0, 0.0, 160},
        {"an amount not known counts", -9999.0, 0.0, 1.0, 160},
        {"a rain code without water", 0.0, 0.0, 1.0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g.iw = 2;
        g.met(2, met_col::precip_type) = c.now != 0.0 ? 2.0 : (c.before != 0.0 ? 1.0 : 2.0);
        g.met(1, met_col::precip_type) = c.before != 0.0 ? 2.0 : 1.0;
        g.dmet1(2, forcing_slot::precip) = c.now;
        g.dmet1(1, forcing_slot::precip) = c.before;
        g.dsmdh(1) = c.capacity;
        substep_length(g);
        EXPECT_EQ(g.step, c.step);
    }
}

TEST(RecordStep, SurfaceConfigurationTable) {
    zirta_global g;
    g.nnodes = 10;
    struct Case { const char* what; int veg_flagl; double sigfl, hm, hfol_tot; int icase, ntemp; };
    const Case cases[] = {
        {"bare", 0, 0.0, 0.0, 0.0, 0, 10},
        {"cover", 0, 0.0, 0.2, 0.0, 1, 11},
        {"vegetation of no cover fraction counts as none", 1, 0.0, 0.2, 0.5, 1, 11},
        {"low vegetation", 1, 0.6, 0.0, 0.3, 2, 11},
        {"vegetation above the cover", 1, 0.6, 0.2, 0.5, 3, 12},
        {"vegetation exactly as tall as the cover is buried", 1, 0.6, 0.2, 0.2, 4, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g.veg_flagl = c.veg_flagl;
        g.sigfl = c.sigfl;
        g.hm = c.hm;
        g.hfol_tot = c.hfol_tot;
        surface_configuration(g);
        EXPECT_EQ(g.icase, c.icase);
        EXPECT_EQ(g.record_step.NTEMP, c.ntemp);
    }
}

TEST(RecordStep, ColumnOfAHundredNodesUsesBothSurfaceNodes) {
    // The pass snapshot holds every node up to ntot = 102 (a column warmer than the air takes
    // passes enough for one).
    LandPoint p;
    zirta_global& g = p.g;
    calm_met(g, 3, 280.0, [&](int) { return g.mflag; });
    hand_column(g, 100, 2.0, 290.0, 0.25);
    for (int iw = 1; iw <= 3; ++iw) {
        g.iw = iw;
        bare_record(p);
        ASSERT_TRUE(finite_state(g));
    }
    EXPECT_EQ(g.record_step.X(1, 102), 280.0);  // the air node above the top soil node
    EXPECT_EQ(g.stt(102), 280.0);
}

TEST(RecordStep, MonthOfRealForcingKeepsTheColumnSound) {
    // Bare silty sand, 2 m, Col de Porte from 3 October 2005: rain, clear nights near freezing.
    LandPoint p;
    zirta_global& g = p.g;
    read_met(g, month_file);
    init_bare_column(g, 7, 2.0);
    ASSERT_EQ(g.iend, 744);
    for (int iw = g.istart; iw <= g.iend; ++iw) {
        g.iw = iw;
        bare_record(p);
        ASSERT_TRUE(finite_state(g)) << "record " << iw;
        bool any_ice = false;
        for (int i = 1; i <= g.nnodes; ++i) {
            SCOPED_TRACE(::testing::Message() << "record " << iw << " node " << i);
            // One phase on either side of the melting point; both only at it.
            if (g.stt(i) < tfreeze) { ASSERT_LE(g.soil_moist(i), 1e-7); }
            if (g.stt(i) > tfreeze) { ASSERT_LE(g.ice(i), 1e-7); }
            ASSERT_GE(g.soil_moist(i), 0.0);
            ASSERT_LE(g.soil_moist(i), g.nsoilp(i, soil_col::theta_high) + 1e-10);
            if (g.ice(i) <= eps) {
                ASSERT_GE(g.soil_moist(i), g.nsoilp(i, soil_col::theta_low) - 1e-10);
            }
            ASSERT_GE(g.ice(i), 0.0);
            ASSERT_GE(g.wvc(i), 0.0);
            ASSERT_LE(g.soil_moist(i) + g.ice(i) + g.wvc(i), g.nsoilp(i, soil_col::porosity) + 1e-9);
            ASSERT_GT(g.stt(i), 250.0);
            ASSERT_LT(g.stt(i), 320.0);
            any_ice = any_ice || g.ice(i) > eps || g.ioo(i) > eps;
        }
        for (int i = 1; i <= g.nnodes && !any_ice; ++i) {
            ASSERT_EQ(g.delzs(i), g.delzsi(i)) << "record " << iw;
            ASSERT_EQ(g.nz(i), g.nzi(i)) << "record " << iw;
        }
        ASSERT_GE(g.hpond, 0.0);
        ASSERT_EQ(g.ponding(iw), g.hpond);
        ASSERT_GT(g.tot_moist(iw), 0.0);
        // No snow, no cover, no low vegetation: no melt energy and nothing from the foliage.
        ASSERT_EQ(g.melt(iw), 0.0);
        ASSERT_EQ(p.foliage.reflected, 0.0);
        ASSERT_EQ(p.foliage.upwelling, 0.0);
        ASSERT_TRUE(std::isfinite(g.evap_heat(iw)) && std::isfinite(g.irup(iw)) && std::isfinite(g.sheat(iw)));
    }
}

TEST(RecordStep, DailyWaveDampsWithDepth) {
    // The surface held at 283.15 ± 5 K over a day; uniform silty sand at the mean temperature.
    const int days = 12, nrec = 24 * days;
    LandPoint p;
    zirta_global& g = p.g;
    calm_met(g, nrec, 283.15, [](int i) { return 283.15 + 5.0 * std::sin(2.0 * pi * (i - 1) / 24.0); });
    g.mstflag = 1;
    init_bare_column(g, 7, 2.0);
    uniform_column(g, 283.15, -1.0);

    const int n = g.nnodes;
    std::vector<std::vector<double>> temps(n + 1);
    for (int iw = 1; iw <= nrec; ++iw) {
        g.iw = iw;
        bare_record(p);
        ASSERT_TRUE(finite_state(g));
        if (iw > nrec - 48)
            for (int i = 1; i <= n; ++i) temps[i].push_back(g.stt(i));
    }
    // Amplitude of the daily harmonic over the last two days.
    auto amplitude = [&](int i) {
        std::complex<double> s = 0.0;
        for (int k = 0; k < 48; ++k) s += temps[i][k] * std::exp(std::complex<double>(0.0, -2.0 * pi * k / 24.0));
        return 2.0 * std::abs(s) / 48.0;
    };
    const double a0 = amplitude(n);
    EXPECT_NEAR(a0, 5.0, 0.05);
    // The wave decays as exp(−∫dz/d) with the damping depth d = √(2κ/ω) of the column's own
    // diffusivity κ = k/C, taken per interval between nodes.
    const double omega = 2.0 * pi / 86400.0;
    double exponent = 0.0;
    // (Below 0.2 m the grid spacing reaches half the damping depth and the discrete wave decays
    // some 10 % faster.)
    for (int i = n - 1; i >= 1 && depth(g, i) <= 0.2; --i) {
        const double kappa = 0.5 * (g.grthcond(i) + g.grthcond(i + 1)) / (0.5 * (g.grspheat(i) + g.grspheat(i + 1)));
        exponent += (depth(g, i) - depth(g, i + 1)) / std::sqrt(2.0 * kappa / omega);
        const double want = std::exp(-exponent);
        SCOPED_TRACE(::testing::Message() << "node at " << depth(g, i) << " m, kappa " << kappa);
        EXPECT_NEAR(amplitude(i) / a0, want, 0.1 * want);
    }
}

// A wet column of soil class cls at 275 K under a surface held at 263.15 K for nrec hourly records;
// the frozen depth after every record (front[iw]). Every node keeps one phase below and the other
// above the melting point, and no more ice than its pores hold. After the first 6 hours (the
// sudden cold of the surface) the heat the column below the surface node loses matches the heat
// conducted up into that node (trapezoid over the records of the face flux at the record ends, plus
// the constant flux into the bottom): freezing pays its latent heat.
std::vector<double> frost_run(LandPoint& p, int cls, int nrec, double theta) {
    zirta_global& g = p.g;
    calm_met(g, nrec, 263.15, [](int) { return 263.15; });
    g.mstflag = 1;
    init_bare_column(g, cls, 2.0);
    uniform_column(g, 275.0, theta);
    auto enthalpy = [&] {  // J/m², relative to unfrozen water at the melting point
        double h = 0.0;
        for (int i = 1; i < g.nnodes; ++i)
            h += g.delzs(i) *
                 (g.grspheat(i) * (g.stt(i) - tfreeze) - dense(g.stt(i), 0, material::ice) * lfusion * g.ice(i));
        return h;
    };
    auto flux_in = [&] {  // W/m², into the column below the surface node
        const int n = g.nnodes;
        const double k = 0.5 * (g.grthcond(n) + g.grthcond(n - 1));
        return k * (g.stt(n) - g.stt(n - 1)) / (g.nz(n) - g.nz(n - 1)) + 0.15;
    };
    const int settled = 6;  // records before the heat check starts
    double h0 = 0.0, heat_in = 0.0, f_prev = 0.0;
    std::vector<double> front(nrec + 1, 0.0);
    for (int iw = 1; iw <= nrec; ++iw) {
        g.iw = iw;
        bare_record(p);
        EXPECT_TRUE(finite_state(g));
        const double f_now = flux_in();
        if (iw > settled) heat_in += 0.5 * (f_prev + f_now) * 3600.0 * g.timstep;
        if (iw == settled) h0 = enthalpy();
        f_prev = f_now;
        front[iw] = frost_depth(g);
        for (int i = 1; i <= g.nnodes; ++i) {
            SCOPED_TRACE(::testing::Message() << "record " << iw << " node " << i);
            // One phase on either side of the melting point; both only at it.
            if (g.stt(i) < tfreeze) { EXPECT_LE(g.soil_moist(i), 1e-7); }
            if (g.stt(i) > tfreeze) { EXPECT_LE(g.ice(i), 1e-7); }
            EXPECT_GE(g.ice(i), 0.0);
            EXPECT_LE(g.ice(i) * dense(g.stt(i), 0, material::ice) / dense(g.stt(i), 0, material::water),
                      g.nsoilp(i, soil_col::porosity));
        }
        if (::testing::Test::HasFailure()) break;
    }
    const double lost = h0 - enthalpy();
    std::printf("class %d: frozen depth %.3f m after %d h; heat lost %.2f MJ/m2, conducted out %.2f\n", cls, front[nrec],
                nrec, lost * 1e-6, -heat_in * 1e-6);
    EXPECT_NEAR(lost, -heat_in, 0.05 * std::fabs(heat_in));
    return front;
}

TEST(RecordStep, FrostDepthGrowsWithTheRootOfTime) {
    // Wet silty sand at 275 K under a surface held at 263.15 K.
    const int nrec = 24 * 20;
    LandPoint p;
    zirta_global& g = p.g;
    const std::vector<double> front = frost_run(p, 7, nrec, 0.3);
    // Four times the time, twice the depth (before the front nears the bottom of the column).
    const double x1 = front[24], x4 = front[96], x16 = front[384];
    EXPECT_GT(x1, 0.1);
    EXPECT_NEAR(x4 / x1, 2.0, 0.3);
    EXPECT_NEAR(x16 / x4, 2.0, 0.3);
    // The frozen column heaved: its bottom node sits deeper than ice-free, by a few percent of
    // the frozen depth.
    EXPECT_GT(g.nzi(1) - g.nz(1), 0.01);
    EXPECT_LT(g.nzi(1) - g.nz(1), 0.1 * 2.0);
}

TEST(RecordStep, FrostDepthInClayGrowsWithTheRootOfTime) {
    // Wet clay (class 12): its wide retention curve must not stall the front at the first node
    // that starts to freeze.
    const int nrec = 144;
    LandPoint p;
    const std::vector<double> front = frost_run(p, 12, nrec, 0.4);
    // Four times the time, twice the depth: 9 h, 36 h, 6 days.
    const double x1 = front[9], x4 = front[36], x16 = front[144];
    EXPECT_GT(x1, 0.05);
    EXPECT_NEAR(x4 / x1, 2.0, 0.3);
    EXPECT_NEAR(x16 / x4, 2.0, 0.3);
    EXPECT_GE(x16, 0.4);
}

TEST(RecordStep, TopFreezingAtTheEdgeOfTheAirsBandStaysThere) {
    // Wet sandy loam just above the melting point under calm, saturated air at -40 °C: the band that
    // keeps the surface within 40 K of the air has its edge at the melting point, and the first
    // record's passes push the freezing top node against it. Held at the edge, it freezes there: no
    // pass swings it across and back, so none is undone, and every column started 2.5 mK apart ends
    // its first record sound, no node warmer than the melting point holding ice, with the same water
    // imbalance to 1 µm (the 0.1 mm this shock costs a first record). (The band once stepped a top
    // node just below the edge a whole rate limit down past the band and then a whole one up from
    // where it began, to some 353 K: it thawed and froze again, and 8 of the 60 columns undid a pass.)
    int undone = 0;
    double lo = 1e9, hi = -1e9, top_lo = 1e9, top_hi = -1e9;
    for (int k = 0; k < 60; ++k) {
        const double t0 = 273.16 + 0.0025 * k;
        LandPoint p;
        zirta_global& g = p.g;
        calm_met(g, 1, 233.15, [](int) { return -9999.0; });
        init_bare_column(g, 16, 2.0);
        uniform_column(g, t0, 0.3);
        g.iw = 1;
        bare_record(p);
        ASSERT_TRUE(finite_state(g)) << t0;
        for (int i = 1; i <= g.nnodes; ++i) {
            if (g.stt(i) > tfreeze) EXPECT_LE(g.ice(i), 1e-7) << t0 << " node " << i;
            EXPECT_GE(g.ice(i), 0.0);
        }
        const WaterLedger& l = g.water_ledger;
        if (l.made_roll_back != 0.0) ++undone;
        lo = std::min(lo, std::fabs(l.made));
        hi = std::max(hi, std::fabs(l.made));
        top_lo = std::min(top_lo, g.stt(g.nnodes));
        top_hi = std::max(top_hi, g.stt(g.nnodes));
    }
    std::printf("-40 C over thawed sandy loam: %d of 60 first records undid a pass; imbalance %.4f to %.4f mm; top "
                "%.3f to %.3f K\n",
                undone, 1e3 * lo, 1e3 * hi, top_lo, top_hi);
    EXPECT_EQ(undone, 0);
    EXPECT_NEAR(lo, hi, 1e-6);
    EXPECT_LE(top_hi, tfreeze + 1e-9);
    EXPECT_GE(top_lo, 233.15);
}

TEST(RecordStep, HydrostaticColumnStaysAtRestAndKeepsItsWater) {
    const int nrec = 24 * 10;
    LandPoint p;
    zirta_global& g = p.g;
    calm_met(g, nrec, 283.15, [](int) { return 283.15; });
    g.mstflag = 1;
    init_bare_column(g, 7, 2.0);
    // Water table 0.5 m below the bottom node; every node at the content of its height above it.
    g.gwl = g.nz(1) - 0.5;
    for (int i = 1; i <= g.nnodes; ++i) {
        const double psi = -(g.nz(i) - g.gwl);
        const double tr = g.nsoilp(i, soil_col::theta_r), ts = g.nsoilp(i, soil_col::theta_s);
        const double se = std::pow(1.0 + std::pow(g.nsoilp(i, soil_col::vg_alpha) * std::fabs(100.0 * psi), g.nsoilp(i, soil_col::vg_n)),
                                   -g.nsoilp(i, soil_col::vg_m));
        g.soil_moist(i) = zirta::round(tr + (ts - tr) * se, 10);
        g.phead(i) = head(g, i, g.soil_moist(i));
    }
    uniform_column(g, 283.15, -1.0);
    std::vector<double> theta0(g.nnodes + 1);
    for (int i = 1; i <= g.nnodes; ++i) theta0[i] = g.soil_moist(i);
    double water0 = 0.0;
    for (int iw = 1; iw <= nrec; ++iw) {
        g.iw = iw;
        bare_record(p);
        ASSERT_TRUE(finite_state(g));
        if (iw == 1) water0 = g.tot_moist(1);
    }
    for (int i = 1; i <= g.nnodes; ++i) EXPECT_NEAR(g.soil_moist(i), theta0[i], 1e-3) << "node " << i;
    EXPECT_NEAR(g.tot_moist(nrec), water0, 1e-4);
    std::printf("column water %.7f -> %.7f m\n", water0, g.tot_moist(nrec));
}

TEST(RecordStep, DryWeekEnergyLedgerCloses) {
    // Bare sandy loam (class 16) under the dry week of 4 to 10 October 2005 at Col de Porte: the
    // heat the column stores (sensible, latent of its ice and vapour, over the control volumes of
    // the heat equation) is the net flux of the atmosphere into the surface (the record's surface
    // terms without conduction and storage: shortwave, longwave, turbulent and precipitation heat,
    // trapezoid over the records) plus the constant flux into the bottom, within the 0.02 K a pass
    // may leave the surface node unsettled (some 2 W/m² over its control volume).
    LandPoint p;
    zirta_global& g = p.g;
    read_met(g, month_file);
    init_bare_column(g, 16, 2.0);
    auto stored = [&] {  // J/m², relative to liquid water at the melting point
        double h = 0.0;
        for (int i = 1; i <= g.nnodes; ++i)
            h += g.record_step.dz(i) *
                 (g.grspheat(i) * (g.stt(i) - tfreeze) - dense(g.stt(i), 0, material::ice) * lfusion * g.ice(i) +
                  dense(g.stt(i), 0, material::water) * lvaporisation(g.stt(i)) * g.wvc(i));
        return h;
    };
    auto net_in = [&](int iw) { return g.evap_heat(iw) - g.cheat(iw) - g.cheat1(iw); };  // W/m²
    const int first = 24, last = 24 * 8;  // the week after the first day
    double h0 = 0.0, surface = 0.0, prev = 0.0, rain = 0.0;
    for (int iw = 1; iw <= last; ++iw) {
        g.iw = iw;
        bare_record(p);
        if (iw == first) h0 = stored();
        if (iw > first) {
            surface += 0.5 * (prev + net_in(iw)) * 3600.0;
            rain += g.met(iw, met_col::precip);
        }
        prev = net_in(iw);
    }
    ASSERT_EQ(rain, 0.0);
    const double seconds = 3600.0 * (last - first), bottom = 0.15 * seconds, change = stored() - h0;
    std::printf("dry week: surface in %.3f MJ/m2, bottom in %.3f, stored %.3f, left over %.2f W/m2\n", surface * 1e-6,
                bottom * 1e-6, change * 1e-6, (surface + bottom - change) / seconds);
    EXPECT_GT(surface, 1e6);  // a week of autumn sun warms the ground
    EXPECT_NEAR(change, surface + bottom, 2.0 * seconds);
}

namespace {

// Energy account of the soil nodes and the grass node standing on them over a run of records (J/m²):
// the change of the heat they hold, what the ground surface and the foliage took in, and the heat
// of the water the roots take out and of the water drained through the bottom (each from the
// melting point, at the temperature of the nodes they leave).
struct GrassColumnLedger {
    double change = 0.0, surface = 0.0, roots = 0.0, roots_heat = 0.0, drained = 0.0, drained_heat = 0.0;

    // Books the latest record, `before` the heat the column held before it.
    void book(const zirta_global& g, const std::vector<HeldHeat>& before, const std::vector<HeldHeat>& now) {
        change += heat_of(g, now) - heat_of(g, before);
        surface += g.heat_ledger.ground + g.heat_ledger.foliage;
        roots += g.water_ledger.root_uptake;
        roots_heat += zirta::testing::roots_heat(g);
        drained += g.water_ledger.drainage;
        drained_heat += zirta::testing::drained_heat(g);
    }
    // What is left over after `seconds` with the bottom flux (W/m²).
    double left_over(double seconds) const {
        return (surface + column_bottom_flux * seconds - roots_heat - drained_heat - change) / seconds;
    }
    void print(const char* what, double seconds) const {
        std::printf("%s: surface and foliage in %.3f MJ/m2, bottom in %.3f, roots took %.2f mm carrying %.3f "
                    "MJ/m2, %.2f mm drained carrying %.3f, stored %.3f, left over %.2f W/m2\n",
                    what, surface * 1e-6, column_bottom_flux * seconds * 1e-6, roots * 1e3, roots_heat * 1e-6, drained * 1e3,
                    drained_heat * 1e-6, change * 1e-6, left_over(seconds));
    }
};

}  // namespace

TEST(RecordStep, GrassWeekEnergyLedgerClosesUnderRootUptake) {
    // The example's sandy loam under short grass (class 2) through the real time step, over the dry
    // week of the test above: record by record, the heat the soil and the grass node store changes
    // by what the ground surface and the foliage took in, plus the bottom flux, less the heat of the
    // water the roots take out (from the melting point, at the temperature of the nodes they take it
    // from); over the week within the same 2 W/m². The roots take what the grass transpires, about a
    // millimetre over the week: were their water priced from 0 K, the column would lose some
    // 1.2 MJ/m² a millimetre and freeze inside.
    // Nowhere is a node frozen between two unfrozen ones.
    constexpr int records = 24 * 8, first = 24;
    test::InRunFolder dir("zirta_grass_week");
    test::write_october_days(dir, records);
    GrassColumnLedger led;
    int seen = 0, inside = 0;
    std::vector<HeldHeat> before;
    test::run_records(dir, test::short_grass_input(), [&](zirta_global& g, const std::function<void()>& land) {
        land();
        ++seen;
        ASSERT_EQ(g.icase, 2) << "record " << g.iw;  // the grass stands on bare ground all week
        const std::vector<HeldHeat> now = held_heat(g);
        if (g.iw > first) led.book(g, before, now);
        before = now;
        if (const int i = frozen_inside(g); i > 0 && inside++ == 0)
            ADD_FAILURE() << "record " << g.iw << ": node " << i << " at " << depth(g, i) << " m frozen inside";
    });
    const double seconds = 3600.0 * (records - first);
    led.print("grass week", seconds);
    EXPECT_EQ(seen, records);
    EXPECT_GT(led.roots, 5e-4);  // what the foliage transpires: about a millimetre over the week
    EXPECT_NEAR(led.left_over(seconds), 0.0, 2.0);
    EXPECT_EQ(inside, 0);
}

TEST(RecordStep, GrassFoliageFollowsTheAirThroughAClearCalmDayAndNight) {
    // The example's short grass from 3 June 2006 to the clear, calm 7 June (the station's wind 0 all
    // day, up to 867 W/m2 of sunlight) and the clear night after, to 04:00 (the sky's longwave some
    // 65 W/m2 below the air's). The foliage holds the heat of its leaves and gives heat to the air from
    // both faces of its leaves and stems, as the canopy's layers do: at noon it stands some 11 K above
    // the still air, and through the night it follows the air within a kelvin (0.6 K below it on
    // average). With the heat of 1750 (rho_w + rho_wo) J/(m3 K) over half its height it carried the
    // day's heat into the night, 2.4 K above the air on average; with one face of its leaves (1.1 lail)
    // it stood 28 K above the air at noon. After the first two records of the fresh start, record by
    // record the energy ledger of the soil and the grass node closes within 3 W/m2 (the sunrise
    // records leave the most).
    constexpr int first = 5881, last = 6005, night_from = 118, noon_at = 109;  // records of the run
    test::InRunFolder dir("zirta_grass_calm_night");
    ASSERT_TRUE(test::write_col_de_porte_met(dir, "col_de_porte.met", first, last));
    SoilHeatLedger led;
    std::vector<HeldHeat> before;
    double noon = 0.0, night = 0.0, end = 0.0, warmest = -1e9;
    int nights = 0, records = 0;
    test::run_records(dir, test::short_grass_input(), [&](zirta_global& g, const std::function<void()>& land) {
        land();
        ++records;
        ASSERT_EQ(g.icase, 2) << "record " << g.iw;
        const std::vector<HeldHeat> now = held_heat(g);
        if (records > 2) led.book(g, before, now);
        before = now;
        const double above = g.ft(g.iw) - g.airt(1, g.iw);
        warmest = std::max(warmest, above);
        if (records == noon_at) noon = above;
        if (records >= night_from) {
            night += above;
            ++nights;
        }
        end = above;
    });
    night /= std::max(1, nights);
    const double seconds = 3600.0 * (records - 2);
    std::printf("clear calm day and night: foliage above the air at noon %.2f K, at night %.2f K on average, at "
                "04:00 %.2f K, at most %.2f K; worst record left over %.3f W/m2, over the run %.3f W/m2\n",
                noon, night, end, warmest, led.worst, led.run / seconds);
    EXPECT_EQ(records, last - first + 1);
    EXPECT_GT(noon, 0.0);  // the sun warms the leaves above the air
    EXPECT_LT(noon, 15.0);
    EXPECT_LT(std::fabs(night), 1.5);
    EXPECT_LT(std::fabs(end), 1.5);
    EXPECT_LT(warmest, 25.0);
    EXPECT_LT(led.worst, 3.0);
    EXPECT_NEAR(led.run / seconds, 0.0, 0.5);
}

TEST(RecordStep, GrassColumnDriedBelowItsLowestContentKeepsItsEnergy) {
    // The grass column of the test above over two days, with the soil from 0.3 to 1 m dried to just
    // below its lowest content, as a summer's roots leave it: its energy ledger closes within the
    // same 2 W/m². (Raised to their lowest content by every water pass and brought back by every
    // sub-step's closing, the dried nodes made at each closing the heat of the water's potential
    // term, which the heat pass prices and the closing does not give back: some 40 W/m² under a
    // winter's snow, which warmed the soil to 13 °C under 1.3 m of snow.)
    constexpr int records = 48;
    test::InRunFolder dir("zirta_grass_dried");
    test::write_october_days(dir, records);
    GrassColumnLedger led;
    std::vector<HeldHeat> before;
    std::vector<int> dried;
    test::run_records(dir, test::short_grass_input(), [&](zirta_global& g, const std::function<void()>& land) {
        if (dried.empty()) {
            for (int i = 1; i <= g.nnodes; ++i) {
                if (depth(g, i) < 0.3 || depth(g, i) > 1.0) continue;
                dried.push_back(i);
                g.soil_moist(i) = g.smoo(i) = g.nsoilp(i, soil_col::theta_low) - 0.005;
                g.phead(i) = g.phoo(i) = head(g, i, g.soil_moist(i));
            }
        }
        land();
        const std::vector<HeldHeat> now = held_heat(g);
        if (!before.empty()) led.book(g, before, now);  // from the second record: the grass node is set
        before = now;
    });
    const double seconds = 3600.0 * (records - 1);
    led.print("dried grass column", seconds);
    ASSERT_GE(dried.size(), 3u);
    EXPECT_NEAR(led.left_over(seconds), 0.0, 2.0);
}

TEST(RecordStep, BareGroundWarmerThanStillAirGivesItHeatAndVapour) {
    // The example's bare column over 7 and 8 June 2006, calm for most of both days: wherever the wind
    // is nil and the ground surface ends a record more than a kelvin from the air, it exchanges
    // sensible heat with the air against that difference, at least at 1 W/(m² K), and gives the air
    // vapour by the same transfer. (With no wind the ground exchanged nothing, and after a sunny calm
    // day stayed 20 K above the air all night; with the sensible heat alone it gave no vapour.)
    constexpr int first = 249 * 24 + 1, records = 48;  // records from 1 October 2005
    test::InRunFolder dir("zirta_calm_june");
    ASSERT_TRUE(test::write_col_de_porte_met(dir, "col_de_porte.met", first, first + records - 1));
    const std::string input = test::read_file(std::string(ZIRTA_SOURCE_DIR) + "/examples/col-de-porte/input.txt");
    int calm = 0, vapour = 0;  // calm records with the ground off the air's temperature, and giving vapour
    test::run_records(dir, input, [&](zirta_global& g, const std::function<void()>& land) {
        land();
        const int t = g.iw;
        const double above = g.tt(t) - g.dmet1(t, forcing_slot::air_temp);  // K
        if (g.met(t, met_col::wind_speed) != 0.0 || std::fabs(above) <= 1.0) return;
        ++calm;
        EXPECT_LT(g.sheat(t) * above, 0.0) << "record " << t;
        EXPECT_GE(std::fabs(g.sheat(t)), std::fabs(above)) << "record " << t << ": " << g.sheat(t) << " W/m2";
        // The same transfer carries the ground's vapour into the drier air, as far as its top node
        // can give it (a dried top gives none).
        EXPECT_LE(g.lheat(t), 0.0) << "record " << t;
        if (g.lheat(t) < -1.0) ++vapour;
    });
    EXPECT_GE(calm, 10);
    EXPECT_GE(vapour, 30);
}

TEST(RecordStep, GrassAndTheGroundUnderItTakeTheRadiationThatArrivesNoMore) {
    // The example's column under short grass through the real time step over two sunny days: 9 June
    // 2006, the grass standing on the bare ground, and 15 January 2006 under half a metre of snow, the
    // grass buried all day. Record by record the ground (or the cover) and the foliage together take
    // the sunlight and the sky's longwave that arrive, no more; buried, the foliage takes none, and the
    // record's reflected and upwelling radiation are the cover's alone. (The ground took 1 - 0.5 sigfl
    // of the sunlight beside the foliage's sigfl, some 230 W/m2 more than arrived at noon in June; the
    // buried grass took sigfl of both from the cover, and reported the sunlight it reflected.)
    struct Case {
        const char* what;
        int first;  // record from 1 October 2005
        const char* snow;
        int icase;
    };
    for (const Case c : {Case{"9 June 2006", 251 * 24 + 1, "0.0", 2}, Case{"15 January 2006", 106 * 24 + 1, "0.5", 4}}) {
        SCOPED_TRACE(c.what);
        constexpr int records = 24;
        test::InRunFolder dir("zirta_grass_light");
        ASSERT_TRUE(test::write_col_de_porte_met(dir, "col_de_porte.met", c.first, c.first + records - 1));
        std::string input = test::short_grass_input();
        const std::size_t at = input.find("0.0 999.0 ");
        ASSERT_NE(at, std::string::npos);
        input.replace(at, 3, c.snow);
        int seen = 0;
        double sun = 0.0;  // J/m²
        test::run_records(dir, input, [&](zirta_global& g, const std::function<void()>& land) {
            land();
            const int t = g.iw;
            ASSERT_EQ(g.icase, c.icase) << "record " << t;
            ASSERT_GT(g.sigfl, 0.1) << "record " << t;
            ++seen;
            const double S = g.dmet1(t, forcing_slot::solar), L = g.dmet1(t, forcing_slot::ir_down);
            sun += S * 3600.0;
            // What the foliage takes of the record's radiation, as the record's end evaluates it.
            SfluxIn in;
            in.surface = 1;
            in.n = g.nnodes;
            in.refl_meas = g.mflag;
            in.s_in = S;
            in.lw_up_meas = g.mflag;
            in.lw_down = L;
            in.swfrac = 1.0;
            in.t = g.ftemp;
            SfluxOut foliage;
            sflux(g, in, foliage);
            EXPECT_NEAR(g.sdown(t) + foliage.sw_abs, S, 1e-9) << "record " << t;
            EXPECT_NEAR(g.irdown(t) + foliage.lw_abs, L, 1e-9) << "record " << t;
            if (c.icase != 4) return;
            EXPECT_EQ(foliage.sw_abs, 0.0) << "record " << t;
            EXPECT_EQ(foliage.lw_abs, 0.0) << "record " << t;
            if (S > eps) EXPECT_NEAR(g.met(t, met_col::reflected), -g.sup(t), 1e-9) << "record " << t;
            EXPECT_NEAR(g.met(t, met_col::ir_up), -g.irup(t), 1e-9) << "record " << t;
        });
        EXPECT_EQ(seen, records);
        EXPECT_GT(sun, 5e6);  // a sunny day
    }
}

TEST(RecordStep, AutumnForestColumnUnderUptakeHasNoFrozenNodeInside) {
    // The forest example's first five days (1-5 October 2005, mild, the canopy often wet): its
    // canopy's roots take from the upper half metre what its dry foliage transpires (eth over each
    // record, whose first sub-step starts from the previous record's rate), never more than the
    // canopy's vapour loss. No node of the warm column freezes inside: with the roots' water priced
    // from 0 K, nodes at 0.06-0.25 m sat at the melting point on the fourth day, with the surface and
    // the deep soil warm.
    constexpr int records = 24 * 5;
    test::InRunFolder dir("zirta_forest_autumn");
    ASSERT_TRUE(test::write_col_de_porte_met(dir, "col_de_porte.met", 1, records));
    const std::string input = test::read_file(std::string(ZIRTA_SOURCE_DIR) + "/examples/forest/input.txt");
    int seen = 0, inside = 0;
    double roots = 0.0, transpired = 0.0, lost = 0.0;
    test::run_records(dir, input, [&](zirta_global& g, const std::function<void()>& land) {
        land();
        ++seen;
        roots += g.water_ledger.root_uptake;
        transpired += g.eth * g.timstep * 3600.0;
        lost += std::max(0.0, -g.cevap(g.iw)) * g.timstep * 3.6;  // kg/(m² s) to m over the record
        if (const int i = frozen_inside(g); i > 0 && inside++ == 0)
            ADD_FAILURE() << "record " << g.iw << ": node " << i << " at " << depth(g, i) << " m frozen inside";
    });
    std::printf("forest autumn: roots took %.3f mm, the canopy transpired %.3f mm of its vapour loss %.3f mm\n",
                1e3 * roots, 1e3 * transpired, 1e3 * lost);
    EXPECT_EQ(seen, records);
    EXPECT_GT(roots, 2e-4);
    EXPECT_NEAR(roots, transpired, 0.02 * transpired);
    EXPECT_LE(transpired, lost * 1.01);
    EXPECT_EQ(inside, 0);
}

TEST(RecordStep, ThinPackMeltingOutUnderTheSunPassesItsSpareHeatToTheGround) {
    // The bare example column under 3 cm of snow (1 cm of water) on a clear, dry day of late May
    // (24 May 2006 from midnight): the sun melts the pack out within a record of the late morning.
    // Record by record while the cover lies, what the cover and the soil took in (the surface's net
    // energy, the heat of what crossed the cover's faces, the bottom flux, less the heat of the water
    // drained at the bottom) is the latent heat of the snow that melted plus the change of the heat the
    // soil and the cover hold, within 2 W/m2 (the passes leave some 0.3). In the melt-out record the
    // heat that held the cover at the melting point beyond what its last snow could take warms the
    // soil under it: that heat was lost, some 50 W/m2 over the record, with the snow gone and nothing
    // to give it to. The pack, handed the heat of its water to within round-off, melts out whole: a
    // pack of round-off depth left with its water failed in its melt-water waves.
    constexpr int first = 5641, records = 24;
    test::InRunFolder dir("zirta_thin_pack_melt_out");
    ASSERT_TRUE(test::write_col_de_porte_met(dir, "col_de_porte.met", first, first + records - 1));
    std::string input = test::read_file(std::string(ZIRTA_SOURCE_DIR) + "/examples/col-de-porte/input.txt");
    const std::size_t at = input.find("0.0 999.0 ");
    ASSERT_NE(at, std::string::npos);
    input.replace(at, 10, "0.03 999.0");
    std::vector<HeldHeat> before;
    int seen = 0, covered = 0, melt_out = 0;
    double in_total = 0.0, out_total = 0.0, passed_down = 0.0;
    test::run_records(dir, input, [&](zirta_global& g, const std::function<void()>& land) {
        g.snowpack.budget.store_before = std::numeric_limits<double>::quiet_NaN();  // set by a snowpack step
        const bool had_pack = g.hsaccum > 0.0;
        land();
        ++seen;
        EXPECT_EQ(g.snowpack.failures, 0) << "record " << g.iw;  // the melt-out leaves no pack of round-off depth
        const std::vector<HeldHeat> now = held_heat(g);
        const CoverLedger& c = g.heat_ledger.cover;
        // From the second record (the first sets the surface terms' old level), while a cover lies.
        if (seen > 1 && c.present) {
            ++covered;
            const double drained = drained_heat(g);
            const double in = g.heat_ledger.ground + c.mass_heat + column_bottom_flux * 3600.0 - drained;
            ASSERT_FALSE(std::isnan(g.snowpack.budget.store_before));  // the pack ran
            const double melt = 10.0 * g.snowpack.budget.melt * lfusion;  // cm of water: 10 kg/m² each
            const double stored = heat_of(g, now) - heat_of(g, before) + c.change;
            in_total += in;
            out_total += melt + stored;
            const double left = (in - melt - stored) / 3600.0;  // W/m²
            EXPECT_LT(std::fabs(left), 2.0) << "record " << g.iw << (had_pack && g.hsaccum == 0.0 ? " (melt-out)" : "");
            if (had_pack && g.hsaccum == 0.0) {
                ++melt_out;
                passed_down = c.to_ground;
                EXPECT_GT(g.dmet1(g.iw, forcing_slot::solar), 300.0);  // under the sun
            }
        }
        before = now;
    });
    std::printf("thin pack melting out: over %d records with the cover, cover and soil took in %.3f MJ/m2, melted "
                "and stored %.3f; the melt-out record's cover gave the soil %.3f\n",
                covered, in_total * 1e-6, out_total * 1e-6, passed_down * 1e-6);
    EXPECT_EQ(seen, records);
    ASSERT_EQ(melt_out, 1);
    EXPECT_GT(passed_down, 3600.0 * 10.0);  // the melt-out record's spare heat, at least 10 W/m²
    EXPECT_NEAR(in_total, out_total, 0.5 * 3600.0 * covered);
}

// The heat and water a water body over soil holds, record by record through a real run of the input
// given on the forcing given: the heat its water nodes hold (sensible, and the latent heat of their
// ice) against what crossed the water's surface (or what a cover on the ice passed down to it) and
// what the soil below conducted into it (its Crank-Nicolson mean over the record from the states at
// its ends, a few W/m² that change slowly).
struct WaterBodyLedger {
    int records = 0, wrong_side = 0;
    double change = 0.0, surface = 0.0, worst = 0.0;  // J/m², J/m², W/m² (a record's)
    double top_ice = 0.0, water0 = -1.0, water_off = 0.0;  // largest ice of the top node; m of the water's volume
    double overfull = -1.0;  // most a water node's liquid and ice exceed its volume
    double soil0 = -1.0, soil_off = 0.0;  // the water of the soil under the water body, kg/m²
    double t_lo = 1e9, t_hi = -1e9;       // coldest and warmest water node at a record's end, K
    // While the water's bottom holds liquid: the most the main table's ice (the frozen depth) reaches
    // below the bottom water node (m), and the most ice a soil node under the water holds.
    double printed_below = -1e9, soil_ice = 0.0;
    std::vector<double> top_ice_by_record;
    std::vector<double> ice_by_record;    // ice the water nodes hold from the top down, m
    double left_over() const { return (surface - change) / (3600.0 * (records - 1)); }  // W/m²
};

WaterBodyLedger water_body_ledger(const std::string& met, const std::string& input, const char* tag) {
    test::InRunFolder dir(tag);
    dir.write("col_de_porte.met", met);
    WaterBodyLedger l;
    double heat_before = 0.0, up_before = 0.0;
    auto bottom_water = [](const zirta_global& g) {
        int b = g.nnodes;
        while (b > 1 && g.node_type(b - 1) == "WA") --b;
        return b;
    };
    // The heat a water node holds (J/m³) from liquid water at the melting point: that of the ice it
    // holds, which forms and melts there, and its sensible heat, the integral of its heat capacity from
    // the melting point (the capacity of ice falls by a fifth from 0 to -60 °C), in 64 steps.
    auto node_heat = [](double t, double thw, double thi) {
        auto c = [&](double x) {
            return thw * dense(x, 0, material::water) * spheats(x, material::water) +
                   thi * dense(x, 0, material::ice) * spheats(x, material::ice);
        };
        constexpr int steps = 64;
        const double h = (t - tfreeze) / steps;
        double sensible = 0.5 * (c(tfreeze) + c(t));
        for (int k = 1; k < steps; ++k) sensible += c(tfreeze + k * h);
        return sensible * h - dense(tfreeze, 0, material::ice) * lfusion * thi;
    };
    auto lake_heat = [&](const zirta_global& g) {  // J/m²
        double h = 0.0;
        for (int i = bottom_water(g); i <= g.nnodes; ++i)
            h += g.record_step.dz(i) * node_heat(g.stt(i), g.soil_moist(i), g.ice(i));
        return h;
    };
    auto from_soil = [&](const zirta_global& g) {  // W/m², conducted up into the lake's bottom node
        const int b = bottom_water(g);
        const double dz = g.record_step.dz(b - 1), dw = g.record_step.dz(b);
        const double k = (g.grthcond(b - 1) * dz + g.grthcond(b) * dw) / (dz + dw);
        return k * (g.stt(b - 1) - g.stt(b)) / (g.nz(b) - g.nz(b - 1));
    };
    auto water_of = [&](const zirta_global& g, int from, int to) {  // kg/m², at the melting point's densities
        double m = 0.0;
        for (int i = from; i <= to; ++i)
            m += g.delzs(i) * (dense(273.16, 0, material::water) * g.soil_moist(i) +
                               dense(tfreeze, 0, material::ice) * g.ice(i));
        return m;
    };
    // The lake's nodes stay full: its water and ice fill them, the water body giving or taking what
    // its ice's expansion displaces.
    auto lake_water = [&](const zirta_global& g) {
        double v = 0.0;
        for (int i = bottom_water(g); i <= g.nnodes; ++i) {
            v += g.delzs(i) * (g.soil_moist(i) + g.ice(i));
            l.overfull = std::max(l.overfull, g.soil_moist(i) + g.ice(i) - 1.0);
        }
        return v;
    };
    auto soil_water = [&](const zirta_global& g) { return water_of(g, 1, bottom_water(g) - 1); };
    test::run_records(dir, input, [&](zirta_global& g, const std::function<void()>& land) {
        land();
        ++l.records;
        const double heat = lake_heat(g), up = from_soil(g);
        if (l.records > 1) {
            const double in = (g.heat_ledger.cover.present ? g.heat_ledger.cover.to_ground : g.heat_ledger.ground) +
                              0.5 * (up + up_before) * 3600.0;
            const double change = heat - heat_before;
            l.change += change;
            l.surface += in;
            l.worst = std::max(l.worst, std::fabs(change - in) / 3600.0);
        }
        heat_before = heat;
        up_before = up;
        if (l.water0 < 0.0) l.water0 = lake_water(g);
        l.water_off = std::max(l.water_off, std::fabs(lake_water(g) - l.water0));
        if (l.soil0 < 0.0) l.soil0 = soil_water(g);
        l.soil_off = std::max(l.soil_off, std::fabs(soil_water(g) - l.soil0));
        l.top_ice = std::max(l.top_ice, g.ice(g.nnodes));
        l.top_ice_by_record.push_back(g.ice(g.nnodes));
        double ice = 0.0;  // from the top down to the first node without ice (not what freezes at the bottom)
        bool under_ice = true;
        for (int i = g.nnodes; i >= bottom_water(g); --i) {
            under_ice = under_ice && g.ice(i) > 1e-6;
            if (under_ice) ice += g.delzs(i) * g.ice(i);
        }
        for (int i = bottom_water(g); i <= g.nnodes; ++i) {
            l.t_lo = std::min(l.t_lo, g.stt(i));
            l.t_hi = std::max(l.t_hi, g.stt(i));
            const bool cold_liquid = g.soil_moist(i) > 0.0 && g.stt(i) < tfreeze - 1e-6;
            const bool warm_ice = g.ice(i) > 0.0 && g.stt(i) > tfreeze + 1e-6;
            if ((cold_liquid || warm_ice) && l.wrong_side++ == 0)
                ADD_FAILURE() << "record " << g.iw << ": water node " << i << " at " << g.stt(i) << " K holds "
                              << g.soil_moist(i) << " liquid, " << g.ice(i) << " ice";
        }
        l.ice_by_record.push_back(ice);
        const int b = bottom_water(g);
        if (g.soil_moist(b) > 0.0) {
            l.printed_below = std::max(l.printed_below, g.met(g.iw, met_col::ice_thickness) - (g.elev - g.nz(b)));
            for (int i = 1; i < b; ++i) l.soil_ice = std::max(l.soil_ice, g.ice(i));
        }
    });
    std::printf("%s: surface and soil in %.3f MJ/m2, stored %.3f, left over %.3f W/m2 (worst record %.2f), top ice "
                "up to %.3f, water and ice %.3f m off by %.1e (a node over full by %.1e), soil water %.1f kg/m2 off "
                "by %.1e\n",
                tag, l.surface * 1e-6, l.change * 1e-6, l.left_over(), l.worst, l.top_ice, l.water0, l.water_off,
                l.overfull, l.soil0, l.soil_off);
    return l;
}

TEST(RecordStep, FreezingLakeKeepsItsEnergyAndWater) {
    // The lake of the baseline case water-body-frost (2 m of water over silty sand) under the first
    // November frosts of 2005 (15-19 November): its top water node freezes at the melting point on
    // the cold nights and thaws in part by day. Record by record the heat of its water nodes changes by
    // what crossed its surface and the soil conducted into it, within 10 W/m² a record and 0.2 W/m²
    // over the case. (Were a pass that froze or thawed a node at the melting point taken as settled,
    // its temperature having hardly moved, a record would keep the surface terms of its forcing before
    // the sub-step: up to 50 W/m² a record, 1.4 over the case.) The lake keeps its water, liquid or
    // frozen, its nodes full and none beyond full (freezing the liquid's mass, the ice's expansion filled
    // the top node to 1.0007 of its volume); no water node holds liquid below the melting point or ice
    // above it.
    const std::string case_dir = std::string(ZIRTA_SOURCE_DIR) + "/tests/baselines/";
    const WaterBodyLedger l = water_body_ledger(test::read_file(case_dir + "inputs/cdp_frost.met"),
                                                test::read_file(case_dir + "cases/water-body-frost/input.txt"),
                                                "zirta_lake_frost");
    EXPECT_EQ(l.records, 120);
    EXPECT_GT(l.top_ice, 0.5);   // the lake's surface froze
    EXPECT_LT(l.surface, -1e6);  // the frost nights took heat out of the lake
    EXPECT_NEAR(l.left_over(), 0.0, 0.2);
    EXPECT_LT(l.worst, 10.0);
    EXPECT_LT(l.water_off, 1e-6 * l.water0);
    EXPECT_LT(l.overfull, 1e-9);
    EXPECT_EQ(l.wrong_side, 0);
    // The soil under the lake lies below the water table the lake holds up: saturated, it keeps its
    // water. (It drained through the column's bottom, which nothing refilled, and by its saturated
    // nodes' excess: 1.7 m of its 3.7 m of water over the five days, at 2.4 m from 0.272 to 0.106.)
    EXPECT_LT(l.soil_off, 1e-6 * l.soil0);
}

TEST(RecordStep, PondUnderItsIceLayerThawsUnderTheSun) {
    // A pond 0.5 m deep over a soil column (water type 2) that starts under 5 cm of ice, without
    // snow, under the clear day of 24 May 2006 (sun up to 902 W/m², air up to 10.5 °C). Its ice lies
    // in its top water nodes, which take the day's heat and thaw at the melting point: the top node
    // holds no ice from the early afternoon, the ice below it melts through the afternoon, and the
    // clear night freezes a skin again. The heat the water nodes hold changes by what crossed the
    // surface and the soil conducted in, record by record. (The ice layer was held as a cover above
    // the frozen top node as well, at the melting point: the 7.8 MJ/m² of melt energy the day gave it
    // went nowhere, no ice melted and the top node stayed all ice at 273.150 K from 09 to 18 h.)
    const std::string case_dir = std::string(ZIRTA_SOURCE_DIR) + "/tests/baselines/";
    const std::string input =
        "col_de_porte.met !\n0 0 1.0 -1\n-1.0 0.0 1 1 1 50 0\n1\nmain.out !\nnodes.out !\nflux.out !\nveg.out !\n"
        "snow.out !\n0.0 0.0\n0.0\n1\n2\n0.5\n0\n0.0 999.0\n0.05\n";
    const WaterBodyLedger l =
        water_body_ledger(test::read_file(case_dir + "inputs/cdp_melt_out.met"), input, "zirta_pond_may");
    ASSERT_EQ(l.records, 24);
    EXPECT_EQ(l.top_ice_by_record[0], 1.0);  // 00 h: the top node is ice
    for (int h = 13; h <= 18; ++h) EXPECT_EQ(l.top_ice_by_record[h], 0.0) << h << " h";
    // The sun's heat went into the pond: more than a third of the 15.3 MJ/m² that 5 cm of ice takes to melt.
    EXPECT_GT(l.surface, 5e6);
    EXPECT_NEAR(l.left_over(), 0.0, 0.5);
    EXPECT_LT(l.worst, 10.0);
    EXPECT_LT(l.water_off, 1e-6 * l.water0);
    EXPECT_LT(l.overfull, 1e-9);
    EXPECT_EQ(l.wrong_side, 0);
    EXPECT_LT(l.soil_off, 1e-6 * l.soil0);
}

namespace {

// How far (J/m²) the heat the column booked for the water the surface gave its top soil node over the
// latest record lies outside what the water's sources bring (from the melting point): the rain and the
// vapour exchanged at the surface's temperature, which lies between the top node's temperatures at the
// record's two ends, melt and pond water none.
double beyond_source(const zirta_global& g, double top_before) {
    const WaterLedger& l = g.water_ledger;
    auto heat = [&](double t) {
        return (l.rain - l.evaporation) * spheats(t, material::water) * dense(t, 0, material::water) * (t - tfreeze);
    };
    const double a = heat(top_before), b = heat(g.stt(g.nnodes)), w = g.heat_ledger.water;
    return std::max({0.0, w - std::max(a, b), std::min(a, b) - w});
}

// `records` hourly records of dark, still January air at air_c °C at 65 N from 15 January 2006, as the
// meteorological file col_de_porte.met: the longwave and the clouds left to the program's repair.
std::string cold_january_met(int records, double air_c) {
    std::ostringstream out;
    out << records << " 32 65.00 25.00 100.0 1 1 0.0 1.0 -9999.0 2.0\nConstant cold air\n"
        << "Year JD Hr M APres ATemp RH WnSp WDir Prec PT Prec2 PT2 LCAmt LCHt LCT MCAmt MCHt MCT HCAmt HCHt HCT "
           "STot SDir SDif UpSol IR IRUp SZen SAz Snow Grtemp\n";
    for (int r = 0; r < records; ++r) {
        out << "2006 " << 15 + r / 24 << ' ' << r % 24 << " 0 1000.0 " << air_c << " 70.0 2.0 -9999.0 0.0 1 0.0 1";
        for (int k = 0; k < 9; ++k) out << " -9999.0";
        out << " 0.0";
        for (int k = 0; k < 9; ++k) out << " -9999.0";
        out << '\n';
    }
    return out.str();
}

// A water body over soil (every table on) of the given water type and depth, starting under the ice
// given (m) without snow.
std::string water_body_input(int type, double depth, double ice) {
    std::ostringstream out;
    out << "col_de_porte.met !\n0 0 1.0 -1\n-1.0 0.0 1 1 1 50 0\n1\nmain.out !\nnodes.out !\nflux.out !\n"
        << "veg.out !\nsnow.out !\n0.0 0.0\n0.0\n1\n" << type << '\n' << depth << "\n0\n0.0 999.0\n" << ice << '\n';
    return out.str();
}

}  // namespace

TEST(RecordStep, LakeInDeepColdFreezesOverAtStefansPace) {
    // A lake 3 m deep over soil under a day of still air at -45 °C (and, under a metre of ice, -60 °C),
    // more than the 40 K the surface may stray from the air below the melting point. Its water is held
    // at the melting point by its latent heat and freezes as its surface loses heat; its ice thickens
    // from the top no faster than Stefan's law allows with the ice's top at the air temperature less
    // 5 K of radiative cooling (h² - h0² = 2 k ΔT t / (ρ_i L_f), k the ice's conductivity there). Every
    // water node stays between that temperature and the melting point, and the heat the lake holds
    // changes by what crossed its surface and the soil conducted in: within 1 W/m² over the day (of
    // 470 W/m² the freezing lake lost), 10 W/m² in a record (8.6 in the record its top node freezes out
    // in, whose sub-step weighs the liquid it held with the ice it cools as). (Held within 40 K of the
    // air, the open water was cooled 5 K below the melting point in every pass and froze with heat no
    // flux took, 40 W/m² in a record; before the band stopped at its edge, it ran to 9,073 K after the
    // first record. The water under a metre of ice, held within 60 K of its surface, froze alike: 11.7 m
    // of "ice" after four records. Frozen out, the top node was held to 0.25 K a pass and ended its
    // sub-step off its balance, 279 W/m² in that record. A metre of ice laid at the air's temperature
    // down to 0.74 m grew twice as fast as the law while its interior warmed.) A metre of ice over
    // 3.5 m of water at -70 °C keeps all of it: held within 60 K of the ice's top the water froze
    // through in a day, 4.01 m where the law allows 1.06.
    // The soil under the water lies under its liquid: it starts no colder than the melting point and
    // is kept within the band of the water's bottom, not of the surface; it keeps its water unfrozen
    // and the main table's ice (the frozen depth) stays in the water. (Laid from the air as under bare
    // ground, at 234 K under the 3 m lake at -45 °C, it froze to 85 % ice in the first record, whose
    // row printed 11.63 m of ice; at 206 K under the metre of ice at -70 °C it froze through, 13 W/m²
    // off the lake's ledger in the record after. Started at the melting point but kept within 60 K of
    // the ice's top at 207 K, it froze to 267 K with heat no flux took.)
    struct Case {
        int type;
        double depth, ice0, air_c;
    };
    constexpr int records = 24;
    for (const Case c : {Case{1, 3.0, 0.0, -45.0}, Case{2, 3.0, 0.0, -45.0}, Case{1, 3.0, 1.0, -60.0},
                         Case{1, 3.5, 1.0, -70.0}}) {
        SCOPED_TRACE("water type " + std::to_string(c.type) + ", depth " + std::to_string(c.depth) + " m, ice " +
                     std::to_string(c.ice0) + " m, air " + std::to_string(c.air_c) + " C");
        const WaterBodyLedger l = water_body_ledger(cold_january_met(records, c.air_c),
                                                    water_body_input(c.type, c.depth, c.ice0), "zirta_cold_lake");
        ASSERT_EQ(l.records, records);
        const double coldest = tfreeze + c.air_c - 5.0;
        EXPECT_GE(l.t_lo, coldest);
        EXPECT_LE(l.t_hi, tfreeze + 1e-9);
        const double k = thconds(coldest, material::ice), rho_l = dense(tfreeze, 0, material::ice) * lfusion;
        const double stefan = std::sqrt(c.ice0 * c.ice0 + 2.0 * k * (tfreeze - coldest) * 3600.0 * records / rho_l);
        const double ice = l.ice_by_record.back();
        std::printf("  ice %.4f m after %d h (%.4f after the first; Stefan's bound %.4f), water %.2f to %.2f K\n", ice,
                    records, l.ice_by_record.front(), stefan, l.t_lo, l.t_hi);
        EXPECT_GT(ice, l.ice_by_record.front());  // it thickens
        EXPECT_LE(ice, stefan);
        if (c.ice0 == 0.0) {
            EXPECT_GE(l.top_ice_by_record.back(), 1.0);  // frozen over
        }
        EXPECT_NEAR(l.left_over(), 0.0, 1.0);
        EXPECT_LT(l.worst, 10.0);
        EXPECT_LT(l.water_off, 1e-6 * l.water0);
        EXPECT_EQ(l.wrong_side, 0);
        EXPECT_LT(l.soil_off, 1e-6 * l.soil0);
        EXPECT_LT(l.soil_ice, 1e-3);  // at the melting point, saturated: a trace
        EXPECT_LE(l.printed_below, 0.0);
    }
}

TEST(RecordStep, SurfaceFarWarmerThanTheAirComesWithinItsBand) {
    // Bare sandy loam 6 m deep, measured at 0 °C at the top and 2 °C at 6 m, under still air at
    // -45 °C: the surface starts 45 K above the air, beyond the 40 K it may stray, and the rate limit
    // of a 6 m column (40 K per metre of soil) is wider than the band. The surface is brought within
    // the band, on its warm side, and cools from there; no node warms beyond its start. (Stepped down
    // past the whole band, it was then stepped up a rate limit from where it began, away from the air:
    // 2,831 K after the first record, 1,267 K after the second.)
    test::InRunFolder dir("zirta_band");
    constexpr int records = 6;
    constexpr double air_c = -45.0;
    dir.write("col_de_porte.met", cold_january_met(records, air_c));
    const std::string input =
        "col_de_porte.met !\n0 0 1.0 -1\n-1.0 0.0 0 0 0 50 0\n1\nmain.out !\nnodes.out !\nflux.out !\nveg.out !\n"
        "snow.out !\n0.0 0.0\n0.0\n0\n0.0 999.0\n0.0\n0\n0\n1\n103 6.0\ny\n2\n0.0 0.0\n6.0 2.0\nn\n";
    int seen = 0;
    double warmest = 0.0;
    test::run_records(dir, input, [&](zirta_global& g, const std::function<void()>& land) {
        land();
        ++seen;
        const double air = tfreeze + air_c, top = g.stt(g.nnodes);
        EXPECT_LE(std::fabs(top - air), 40.0) << "record " << g.iw << ": surface " << top << " K";
        for (int i = 1; i <= g.nnodes; ++i) warmest = std::max(warmest, g.stt(i));
    });
    EXPECT_EQ(seen, records);
    EXPECT_LE(warmest, tfreeze + 2.0 + 1e-6);
}

TEST(RecordStep, WaterThroughTheSurfaceBringsTheHeatOfItsSource) {
    // Water entering the top soil node brings the heat of where it comes from: melt water the heat of
    // the melting point, rain that of the surface, to which the surface balance's precipitation heat
    // has already brought it (and vapour leaving it takes the surface's). The bare sandy loam under the
    // first October days: on the third day 6 mm of melt water (as a pack's outflow hands it on) enters
    // the warm top node over three records of the early afternoon, and in the evening 5 mm/h of rain
    // falls for six hours from air at 20 °C onto cooler ground. Record by record, the heat the soil
    // holds changes by what the surface took in, the bottom flux and that heat of the water, within
    // 2.5 W/m²; the water's heat the column books is its sources', within 1 W/m². (Priced at the mean
    // of the top node's and the air's temperatures, the melt water brought the 14 °C node some 50 W/m²
    // and the rain some 30 W/m² per 5 mm/h that nothing gave.)
    LandPoint p;
    zirta_global& g = p.g;
    read_met(g, month_file);
    init_bare_column(g, 16, 2.0);
    constexpr int last = 24 * 4, melt_first = 24 * 2 + 13, melt_last = melt_first + 2, rain_first = 24 * 2 + 18,
                  rain_last = rain_first + 5;
    for (int iw = rain_first; iw <= rain_last; ++iw) {
        g.met(iw, met_col::precip) = 5.0;
        g.met(iw, met_col::precip_type) = precip_code::rain;
        g.met(iw, met_col::air_temp) = 20.0;
        g.met(iw, met_col::rel_humidity) = 100.0;
    }
    SoilHeatLedger led;
    std::vector<HeldHeat> before;
    double top_before = 0.0, rain = 0.0, melt = 0.0, warmer = 0.0, warm_top = 0.0, worst_pricing = 0.0;
    double booked = 0.0;
    for (int iw = 1; iw <= last; ++iw) {
        g.iw = iw;
        if (iw >= melt_first && iw <= melt_last) g.vsmelt = 2e-3;  // m of water, entering in this record
        bare_record(p);
        const std::vector<HeldHeat> now = held_heat(g);
        if (iw > 24) {
            led.book(g, before, now);
            booked += g.heat_ledger.water;
            worst_pricing = std::max(worst_pricing, beyond_source(g, top_before) / 3600.0);
            rain += g.water_ledger.rain;
            melt += g.water_ledger.melt;
            if (g.water_ledger.rain > 0.0)
                warmer = std::max(warmer, g.met(iw, met_col::air_temp) + tfreeze - g.stt(g.nnodes));
            if (g.water_ledger.melt > 0.0) warm_top = std::max(warm_top, top_before - tfreeze);
        }
        before = now;
        top_before = g.stt(g.nnodes);
    }
    std::printf("%.1f mm of melt water into a top node up to %.1f C, %.1f mm of rain on ground up to %.1f K cooler "
                "than the air: water heat booked %.3f MJ/m2, worst record %.1f W/m2 beyond its sources'; left over "
                "%.3f MJ/m2, worst record %.1f W/m2\n",
                melt * 1e3, warm_top, rain * 1e3, warmer, booked * 1e-6, worst_pricing, led.run * 1e-6, led.worst);
    EXPECT_NEAR(melt, 6e-3, 1e-12);
    EXPECT_GT(warm_top, 10.0);
    EXPECT_NEAR(rain, 0.03, 1e-9);
    EXPECT_GT(warmer, 5.0);
    EXPECT_LT(led.worst, 2.5);
    EXPECT_LT(worst_pricing, 1.0);
}

TEST(RecordStep, IceOfAPackTooThinToStayMeltsWithTheHeatOfTheGround) {
    // A pack too thin to stay hands its water to the ground, its snow as ice (vsfrozen): 0.9 mm of snow
    // at 550 kg/m³, 0.495 mm of water, with 0.2 mm of liquid besides, onto the bare sandy loam under the
    // first October days, once in the early afternoon and once before midnight. The ice melts as its
    // water enters: the top soil node gives its latent heat, 0.165 MJ/m² each time. Record by record,
    // the heat the soil holds changes by what the surface took in, the bottom flux and the heat of the
    // water, less that latent heat, within 2.5 W/m². (The ice reached the soil as water at the melting
    // point with no heat spent: 46 W/m² made in each of the two records.)
    LandPoint p;
    zirta_global& g = p.g;
    read_met(g, month_file);
    init_bare_column(g, 16, 2.0);
    constexpr int last = 24 * 3;
    constexpr double ice = 4.95e-4, liquid = 2e-4;  // m of water
    const std::vector<int> thin_records = {24 * 2 + 14, 24 * 2 + 23};
    std::vector<HeldHeat> before;
    double worst = 0.0, worst_thin = 0.0, paid_total = 0.0, booked = 0.0;
    for (int iw = 1; iw <= last; ++iw) {
        g.iw = iw;
        const bool thin = std::find(thin_records.begin(), thin_records.end(), iw) != thin_records.end();
        if (thin) {
            g.vsmelt = ice + liquid;
            g.vsfrozen = ice;
        }
        bare_record(p);
        const std::vector<HeldHeat> now = held_heat(g);
        if (iw > 24) {
            const double drained = drained_heat(g);
            const double paid = thin ? ice * 1000.0 * lfusion : 0.0;  // J/m²: the latent heat of the ice
            const double left = g.heat_ledger.ground + column_bottom_flux * 3600.0 - drained + g.heat_ledger.water - paid -
                                (heat_of(g, now) - heat_of(g, before));
            worst = std::max(worst, std::fabs(left) / 3600.0);
            if (thin) worst_thin = std::max(worst_thin, std::fabs(left) / 3600.0);
            EXPECT_LT(std::fabs(left) / 3600.0, 2.5) << "record " << iw;
            EXPECT_NEAR(g.heat_ledger.thaw, paid, 1e-6 * paid + 1e-9) << "record " << iw;
            paid_total += paid;
            booked += g.heat_ledger.thaw;
            if (thin) EXPECT_NEAR(g.water_ledger.melt, ice + liquid, 1e-15) << "record " << iw;
        }
        before = now;
    }
    std::printf("ice of two thin packs, %.3f MJ/m2 of latent heat: the column gave %.3f; worst record left over "
                "%.1f W/m2 (%.1f in the records the ice entered)\n",
                paid_total * 1e-6, booked * 1e-6, worst, worst_thin);
    EXPECT_GT(paid_total, 0.3e6);
}

TEST(RecordStep, TheFirstRecordsRainReachesTheSoil) {
    // The run's first record has no record before it to interpolate its forcing from, but its rain falls
    // all the same, at its own rate: 3 mm onto the bare sandy loam enter its ledger and its nodes. (Its
    // sub-steps took the precipitation increments of no record, 0: the rain was lost.)
    LandPoint p;
    zirta_global& g = p.g;
    read_met(g, month_file);
    init_bare_column(g, 16, 2.0);
    g.met(1, met_col::precip) = 3.0;
    g.met(1, met_col::precip_type) = precip_code::rain;
    g.iw = 1;
    bare_record(p);
    const WaterLedger& l = g.water_ledger;
    EXPECT_NEAR(l.rain, 3e-3, 1e-11);
    EXPECT_LT(std::fabs(l.made), 1e-13);
    EXPECT_GT(l.liquid_change + l.ice_change + l.runoff + l.pond_change, 2.5e-3);  // it stayed, or ran off
}

TEST(RecordStep, IceLayerOnTheGroundMeltsWithTheHeatThatHeldItsCover) {
    // The bare example column under a 1 cm layer of ice (no snow) on the clear, dry day of 24 May 2006.
    // The layer is the column's cover: record by record while it lies, what the cover and the soil took
    // in (the surface's net energy, the heat of what crossed the cover's faces, the bottom flux, less the
    // heat of the water drained at the bottom) is the latent heat of the ice that melted plus the change
    // of the heat the soil and the cover hold, within the 3 W/m² its passes may leave unsettled. The day
    // melts the layer out, and its water reaches the soil. (The layer melted at its top on rain records
    // only: the dry day's melt
    // energy, which held the cover at the melting point, went nowhere, some 20 W/m² a record, and no ice
    // melted; a warm top node would have melted its base with the soil's gradient, heat the column's
    // heat flow had already given the cover.)
    constexpr int first = 5641, records = 24;
    test::InRunFolder dir("zirta_ice_layer_melt");
    ASSERT_TRUE(test::write_col_de_porte_met(dir, "col_de_porte.met", first, first + records - 1));
    std::string input = test::read_file(std::string(ZIRTA_SOURCE_DIR) + "/examples/col-de-porte/input.txt");
    const std::size_t at = input.find("0.0                              ! initial ice thickness");
    ASSERT_NE(at, std::string::npos);
    input.replace(at, 4, "0.01");
    std::vector<HeldHeat> before;
    int seen = 0, covered = 0;
    double worst = 0.0, left_total = 0.0, melted = 0.0, latent = 0.0;
    test::run_records(dir, input, [&](zirta_global& g, const std::function<void()>& land) {
        land();
        ++seen;
        const std::vector<HeldHeat> now = held_heat(g);
        const CoverLedger& c = g.heat_ledger.cover;
        melted += g.vimelt;
        if (seen > 1 && c.present) {  // the first record sets the surface terms' old level
            ++covered;
            const double drained = drained_heat(g);
            const double in = g.heat_ledger.ground + c.mass_heat + column_bottom_flux * 3600.0 - drained;
            const double melt = g.vimelt * 1000.0 * lfusion;  // the ice melted, as the water it gave
            const double stored = heat_of(g, now) - heat_of(g, before) + c.change;
            const double left = in - melt - stored;
            left_total += left;
            latent += melt;
            worst = std::max(worst, std::fabs(left) / 3600.0);
            EXPECT_LT(std::fabs(left) / 3600.0, 3.0) << "record " << g.iw;
        }
        before = now;
    });
    std::printf("ice layer: %d records with the cover, %.3f mm of ice water to the soil (%.3f MJ/m2 of latent "
                "heat), left over %.3f MJ/m2, worst record %.1f W/m2\n",
                covered, melted * 1e3, latent * 1e-6, left_total * 1e-6, worst);
    EXPECT_EQ(seen, records);
    // The layer melted out, all of it to the soil, to its rounding: the layer keeps its thickness to
    // 1e-10 m, and each record's melt is worked out before that rounding.
    EXPECT_NEAR(melted, 0.01 * 0.9165, 0.5e-10 * 0.9165 * covered);
    EXPECT_NEAR(left_total, 0.0, 0.5 * 3600.0 * covered);
}

TEST(RecordStep, DeepColdPackSettlesItsBalanceInEverySubStep) {
    // The bare example column under 1 m of snow through two days of January (from 10 January 2006,
    // midnight; the pack stays between 259 and 269 K). A sub-step's passes go on until the cover's
    // balance leaves at most 0.5 W/m2 over the sub-step, whatever its temperature change (judged by
    // a change of 0.02 K, 5 of the 48 records ended a sub-step with 0.7 to 1.05 W/m2 left over).
    constexpr int first = 2425, records = 48;
    test::InRunFolder dir("zirta_deep_cold_pack");
    ASSERT_TRUE(test::write_col_de_porte_met(dir, "col_de_porte.met", first, first + records - 1));
    std::string input = test::read_file(std::string(ZIRTA_SOURCE_DIR) + "/examples/col-de-porte/input.txt");
    const std::size_t at = input.find("0.0 999.0 ");
    ASSERT_NE(at, std::string::npos);
    input.replace(at, 10, "1.0 999.0 ");
    int covered = 0;
    double worst = 0.0;
    test::run_records(dir, input, [&](zirta_global& g, const std::function<void()>& land) {
        land();
        const CoverLedger& c = g.heat_ledger.cover;
        ASSERT_TRUE(c.present);
        ++covered;
        EXPECT_EQ(c.melt, 0.0) << "record " << g.iw;  // cold: all its imbalance is what its passes left
        const double w = c.worst_unsettled / g.deltat;  // W/m2
        EXPECT_LE(w, 0.5) << "record " << g.iw;
        worst = std::max(worst, w);
    });
    std::printf("deep cold pack: %d records, largest balance a sub-step left over %.3f W/m2\n", covered, worst);
    EXPECT_EQ(covered, records);
}

TEST(RecordStep, SoilThawedOutUnderAMeltingPackSpendsItsHeatOnWarming) {
    // The bare example column under 3 cm of snow on the clear day of 24 May 2006: the pack melts out in
    // the morning, and the frozen top soil thaws under the sun. Record by record once the ground is bare,
    // the heat its soil nodes hold changes by what the surface took in, the bottom flux and the heat of
    // the water the surface gave, less the drained water's. (A node whose ice had all thawed within the
    // sub-step kept the latent heat of ice on its diagonal: its passes crept from the melting point by
    // hundredths of a millikelvin, were accepted, and the record after the melt-out lost 42 W/m² of its
    // heat; then 22 W/m², passes taken on their water residuals alone while their temperatures still
    // moved. A pass stands only with its heat settled too: what remains is the change test's tolerance.)
    constexpr int first = 5641, records = 24;
    test::InRunFolder dir("zirta_pack_melt_out_thaw");
    ASSERT_TRUE(test::write_col_de_porte_met(dir, "col_de_porte.met", first, first + records - 1));
    std::string input = test::read_file(std::string(ZIRTA_SOURCE_DIR) + "/examples/col-de-porte/input.txt");
    const std::size_t at = input.find("0.0 999.0 ");
    ASSERT_NE(at, std::string::npos);
    input.replace(at, 10, "0.03 999.0");  // initial snow depth (m)
    std::vector<HeldHeat> before;
    int seen = 0, bare = 0;
    bool covered_once = false;
    SoilHeatLedger led;
    test::run_records(dir, input, [&](zirta_global& g, const std::function<void()>& land) {
        land();
        ++seen;
        const std::vector<HeldHeat> now = held_heat(g);
        if (g.heat_ledger.cover.present) {
            covered_once = true;
        } else if (seen > 1 && covered_once) {
            ++bare;
            led.book(g, before, now);
        }
        before = now;
    });
    std::printf("%d bare records after the melt-out: soil heat ledger worst record %.1f W/m2, left over %.3f MJ/m2\n",
                bare, led.worst, led.run * 1e-6);
    EXPECT_EQ(seen, records);
    EXPECT_GT(bare, 6);
    EXPECT_LT(led.worst, 7.5);
}

namespace {

// The meteorological file of `records` hourly records from 1 February 2006 00:00 at Col de Porte: calm,
// overcast and saturated air at air_c (°C) under the longwave of a black sky at its temperature, no sun,
// no precipitation.
std::string calm_night_met(int records, double air_c) {
    std::ostringstream m;
    m << records << " 32 45.30 5.77 1325.0 1 1 0.0 1.0 -9999.0 2.0\ncalm, saturated air\n"
      << "Year JD Hr M APres ATemp RH WnSp WDir Prec PT Prec2 PT2 LCAmt LCHt LCT MCAmt MCHt MCT HCAmt HCHt HCT "
         "STot SDir SDif UpSol IR IRUp SZen SAz Snow Grtemp\n";
    const double ta = air_c + tfreeze, ir = 5.669e-8 * ta * ta * ta * ta;
    for (int r = 0; r < records; ++r) {
        m << "2006 " << 32 + r / 24 << ' ' << r % 24 << " 0 874.0 " << air_c << " 100.0 1.0 -9999.0 0.0 1 0.0 1";
        for (int k = 0; k < 9; ++k) m << " -9999.0";
        m << " 0.0 -9999.0 -9999.0 -9999.0 " << ir << " -9999.0 -9999.0 -9999.0 -9999.0 -9999.0\n";
    }
    return m.str();
}

// The example's input (bare sandy loam, 2 m) with its measured initial temperatures and moistures records
// replaced by the given lines.
std::string with_measured_profile(const std::string& temperatures, const std::string& moistures) {
    std::string input = test::read_file(std::string(ZIRTA_SOURCE_DIR) + "/examples/col-de-porte/input.txt");
    for (const auto& [line, by] : {std::pair<std::string, std::string>{"n                                ! measured "
                                                                         "initial temperatures\n",
                                                                         temperatures},
                                   {"n                                ! measured initial moistures\n", moistures}}) {
        const std::size_t at = input.find(line);
        if (at == std::string::npos) return "";
        input.replace(at, line.size(), by);
    }
    return input;
}

}  // namespace

TEST(RecordStep, MeasuredFrozenColumnKeepsItsTemperaturesAtTheFirstRecord) {
    // The example's bare sandy loam (2 m) started from measured temperatures, as the guide advises for
    // frozen ground, under calm, saturated air at the temperature of its surface: frozen through at -5 C
    // with its default water, at -15 C wet (90 % of saturation), and from -5 C at the surface to +3 C at
    // 2 m, 0 C near 1.25 m, dry (20 %). After the first record every node from 0.015 m down is within
    // 0.1 K of its start, the frozen ones holding their water as ice, the warm ones as liquid; the heat the
    // column holds changes by what the surface and the bottom flux gave it. (The water started liquid at
    // every temperature and froze in the first record, its latent heat warming the frozen nodes: every
    // node from 0.016 m down stood at 273.150 K, 0.105 liquid and 0.060 ice at -5 C, and stayed there
    // below 0.75 m a day later in -10 C air.)
    struct Case {
        const char* name;
        double air_c;
        std::string temperatures, moistures;
        bool crosses;  // the profile crosses 0 C: warm nodes below the frozen ones
    };
    const std::vector<Case> cases = {
        {"-5 C, default water", -5.0, "y\n2\n0.0 -5.0\n2.0 -5.0\n", "n\n", false},
        {"-15 C, wet", -15.0, "y\n2\n0.0 -15.0\n2.0 -15.0\n", "y\n1\n0.0 0.9\n", false},
        {"-1 C to +1 C, dry", -1.0, "y\n2\n0.0 -1.0\n2.0 1.0\n", "y\n1\n0.0 0.2\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::InRunFolder dir("zirta_frozen_start");
        dir.write("col_de_porte.met", calm_night_met(2, c.air_c));
        const std::string input = with_measured_profile(c.temperatures, c.moistures);
        ASSERT_FALSE(input.empty());
        std::vector<double> start;
        double moved = 0.0, left = 0.0;
        int frozen = 0, thawed = 0, records = 0, most = 0;
        SoilHeatLedger led;
        test::run_records(dir, input, [&](zirta_global& g, const std::function<void()>& land) {
            const std::vector<HeldHeat> before = held_heat(g);
            if (++records == 1)
                for (int i = 1; i <= g.nnodes; ++i) start.push_back(g.stt(i));
            land();
            if (records > 1) return;
            left = led.book(g, before, held_heat(g));
            for (int i = 1; i < g.nnodes; ++i) {
                if (std::fabs(g.stt(i) - start[i - 1]) > moved) {
                    moved = std::fabs(g.stt(i) - start[i - 1]);
                    most = i;
                }
                if (start[i - 1] < tfreeze) {
                    ++frozen;
                    EXPECT_LT(g.soil_moist(i), 1e-7) << "node " << i;  // liquid beneath the phase threshold
                    EXPECT_GT(g.ice(i), 0.0) << "node " << i;
                } else {
                    ++thawed;
                    EXPECT_EQ(g.ice(i), 0.0) << "node " << i;
                }
            }
        });
        std::printf("%s: after the first record the nodes below the surface moved at most %.4f K (node %d of "
                    "%zu); heat left over %.3f W/m2\n",
                    c.name, moved, most, start.size(), left / 3600.0);
        EXPECT_EQ(records, 2);
        EXPECT_GT(frozen, 5);
        EXPECT_EQ(thawed > 0, c.crosses);
        EXPECT_LT(moved, 0.1);
        EXPECT_LT(std::fabs(left) / 3600.0, 1.0);
    }
}
