#include "snow/waves.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "snow_fixture.hpp"

namespace zirta {
namespace {

using testing::make_snow_state;

// A pack 50 cm deep with a given flux coefficient, hourly records, at running time 3600.
std::unique_ptr<zirta_global> wave_pack(double kappa = 2.0) {
    auto g = make_snow_state();
    SnowpackMemory& s = g->snowpack;
    s.N = 3.3;
    s.KAPPA = kappa;
    s.SD = 50.0;
    s.TIMESTP = 360;
    s.TOTTIM = 3600.0;
    return g;
}

void set_row(SnowpackMemory& s, int i, double born, double z, double v, double travel, double frozen) {
    s.WAVE(i, WAVE_BORN) = -born;
    s.WAVE(i, WAVE_DEPTH) = z;
    s.WAVE(i, WAVE_VOLUME) = v;
    s.WAVE(i, WAVE_TRAVEL) = travel;
    s.WAVE(i, WAVE_FROZEN) = frozen;
}

// wave_pack with two waves in rows 1 and 2 (born: the running time at which each was made).
struct Row {
    double born, z, v, travel, frozen;
};
std::unique_ptr<zirta_global> two_waves(const Row& a, const Row& b, double kappa = 2.0) {
    auto g = wave_pack(kappa);
    SnowpackMemory& s = g->snowpack;
    s.SMWAVES = 2;
    set_row(s, 1, a.born, a.z, a.v, a.travel, a.frozen);
    set_row(s, 2, b.born, b.z, b.v, b.travel, b.frozen);
    return g;
}

TEST(SnowWaves, LoneFrontAndArrivalAreInverses) {
    auto g = wave_pack();
    SnowpackMemory& s = g->snowpack;
    new_wave(*g, 0.5);
    ASSERT_EQ(s.SMWAVES, 1);
    const double T = s.WAVE(1, WAVE_TRAVEL);
    EXPECT_NEAR(T, free_arrival_time(2.0, 3.3, 0.5, 50.0), 1e-9);
    EXPECT_NEAR(depth(*g, 1, T), 50.0, 1e-9);
    // The water still above the base when the front arrives is the whole wave.
    EXPECT_NEAR(draining_volume(2.0, 3.3, 50.0, T), 0.5, 1e-12);
    EXPECT_EQ(g->error_type, 0);
}

TEST(SnowWaves, WakeFrontArrivesNoLaterThanLoneFront) {
    auto g = wave_pack();
    SnowpackMemory& s = g->snowpack;
    s.SMWAVES = 1;
    set_row(s, 1, 0.0, 50.0, 2.0, free_arrival_time(2.0, 3.3, 2.0, 50.0), -1.0);  // a big wave long ago
    new_wave(*g, 0.05);
    ASSERT_EQ(s.SMWAVES, 2);
    const double t2 = s.WAVE(2, WAVE_TRAVEL);
    EXPECT_LE(t2, free_arrival_time(2.0, 3.3, 0.05, 50.0));
    EXPECT_NEAR(depth(*g, 2, t2), 50.0, 0.005 * 50.0);  // Newton's tolerance
    EXPECT_EQ(g->error_type, 0);
}

TEST(SnowWaves, CreationThresholdAndSmallWater) {
    auto g = wave_pack();
    SnowpackMemory& s = g->snowpack;
    new_wave(*g, 1e-4);  // exactly the threshold: no wave, and too few waves to join
    EXPECT_EQ(s.SMWAVES, 0);
    new_wave(*g, 0.2);
    s.TOTTIM += 360.0;
    new_wave(*g, 0.2);
    // Waves behind a faster predecessor may merge; build two by hand instead.
    s.SMWAVES = 2;
    set_row(s, 1, 3600.0, 50.0, 0.2, 1e5, -1.0);
    set_row(s, 2, 3960.0, 50.0, 0.2, 2e5, -1.0);
    new_wave(*g, 1e-4);
    EXPECT_EQ(s.SMWAVES, 2);
    EXPECT_DOUBLE_EQ(s.WAVE(1, WAVE_VOLUME), 0.2001);  // joins the wave before the newest
    // A pack without depth: the wave counts as arrived when made.
    s.SD = 0.0;
    s.SMWAVES = 0;
    new_wave(*g, 0.3);
    EXPECT_EQ(s.WAVE(1, WAVE_TRAVEL), 0.0);
}

TEST(SnowWaves, MergeInTransitKeepsVolumeAndTakesOutFrozenPart) {
    auto g = wave_pack();
    SnowpackMemory& s = g->snowpack;
    s.SMWAVES = 2;
    set_row(s, 1, 3000.0, 40.0, 0.4, 5000.0, -1.0);
    set_row(s, 2, 3360.0, 45.0, 0.3, 100.0, -1.0);
    collide(*g, 1, 2, 1, 0.0);
    EXPECT_EQ(s.SMWAVES, 1);
    EXPECT_DOUBLE_EQ(s.WAVE(1, WAVE_VOLUME), 0.7);
    EXPECT_EQ(s.WAVE(1, WAVE_BORN), -3360.0);
    EXPECT_EQ(s.WAVE(1, WAVE_DEPTH), 45.0);
    EXPECT_NEAR(s.WAVE(1, WAVE_TRAVEL), free_arrival_time(2.0, 3.3, 0.7, 45.0), 1e-6);

    // An older wave whose frozen part exceeds both volumes leaves a wave of no water, arrival 0.
    s.SMWAVES = 2;
    set_row(s, 1, 3000.0, 40.0, 0.1, 5000.0, free_arrival_time(2.0, 3.3, 5.0, 45.0));
    set_row(s, 2, 3360.0, 45.0, 0.1, 100.0, -1.0);
    collide(*g, 1, 2, 1, 0.0);
    EXPECT_EQ(s.WAVE(1, WAVE_VOLUME), 0.0);
    EXPECT_EQ(s.WAVE(1, WAVE_TRAVEL), 0.0);
}

TEST(SnowWaves, MergePassRunsUntilOrderHolds) {
    auto g = wave_pack();
    SnowpackMemory& s = g->snowpack;
    // Three waves, each younger one arriving before its elder: two merges leave one wave.
    s.SMWAVES = 3;
    set_row(s, 1, 2880.0, 50.0, 0.05, 1e6, -1.0);
    set_row(s, 2, 3240.0, 50.0, 0.05, 9e5, -1.0);
    set_row(s, 3, 3600.0, 50.0, 2.0, 10.0, -1.0);
    checkwaves(*g);
    EXPECT_EQ(s.SMWAVES, 1);
    EXPECT_NEAR(s.WAVE(1, WAVE_VOLUME), 2.1, 1e-12);
}

TEST(SnowWaves, RemoveLastRowOnlyLowersTheCount) {
    auto g = wave_pack();
    SnowpackMemory& s = g->snowpack;
    s.SMWAVES = 2;
    set_row(s, 1, 1.0, 2.0, 3.0, 4.0, 5.0);
    set_row(s, 2, 6.0, 7.0, 8.0, 9.0, 10.0);
    removewave(*g, 2, s.SMWAVES);
    EXPECT_EQ(s.SMWAVES, 1);
    EXPECT_EQ(s.WAVE(1, WAVE_VOLUME), 3.0);
    removewave(*g, 1, s.SMWAVES);
    EXPECT_EQ(s.SMWAVES, 0);
}

TEST(SnowWaves, AHundredAndFirstWaveJoinsTheNewest) {
    auto g = wave_pack();
    SnowpackMemory& s = g->snowpack;
    s.SMWAVES = max_waves;
    for (int i = 1; i <= max_waves; ++i) set_row(s, i, 36.0 * i, 50.0, 0.01, 1e5 + i, -1.0);
    const double before = s.WAVE(max_waves, WAVE_VOLUME);
    new_wave(*g, 0.5);
    EXPECT_LE(s.SMWAVES, max_waves);
    double total = 0.0;
    for (int i = 1; i <= s.SMWAVES; ++i) total += s.WAVE(i, WAVE_VOLUME);
    EXPECT_NEAR(total, max_waves * before + 0.5, 1e-9);  // no water lost or made by the full table
}

// Outflow of one step.
TEST(SnowWaves, OutflowCases) {
    const double C = 2.0, N = 3.3;
    auto W = [&](double z, double t) { return draining_volume(C, N, z, t); };
    {  // one wave arrived earlier drains over the whole step
        auto g = wave_pack(C);
        SnowpackMemory& s = g->snowpack;
        s.SMWAVES = 1;
        set_row(s, 1, 1800.0, 50.0, 1.0, 100.0, -1.0);
        s.RAIN2 = 10.0;
        double OUT = 0.0;
        SnowWaterBudget b;
        shoveout(*g, OUT, b);
        EXPECT_NEAR(OUT, W(50.0, 1800.0) - W(50.0, 2160.0), 1e-15);
        EXPECT_EQ(s.SMWAVES, 1);
        EXPECT_NEAR(s.RAIN2, 10.0 - OUT, 1e-15);  // outflow less than the rain: only the rain drops
    }
    {  // a wave arriving inside the step drains from its arrival
        auto g = wave_pack(C);
        SnowpackMemory& s = g->snowpack;
        s.SMWAVES = 1;
        set_row(s, 1, 3500.0, 50.0, 1.0, 200.0, -1.0);
        s.SWE = 50.0;
        double OUT = 0.0;
        SnowWaterBudget b;
        shoveout(*g, OUT, b);
        EXPECT_NEAR(OUT, W(50.0, 200.0) - W(50.0, 460.0), 1e-13);
        EXPECT_NEAR(s.SWE, 50.0 - OUT, 1e-13);
    }
    {  // two waves arriving in the step merge at the base
        auto g = wave_pack(C);
        SnowpackMemory& s = g->snowpack;
        s.SMWAVES = 2;
        set_row(s, 1, 3000.0, 50.0, 1.0, 700.0, -1.0);
        set_row(s, 2, 3300.0, 40.0, 0.5, 500.0, -1.0);
        s.SWE = 5.0;
        double OUT = 0.0;
        SnowWaterBudget b;
        shoveout(*g, OUT, b);
        EXPECT_EQ(s.SMWAVES, 1);
        const double first = W(50.0, 700.0) - W(50.0, 800.0);
        const double merged_volume = W(50.0, 800.0) + 0.5;
        EXPECT_NEAR(s.WAVE(1, WAVE_VOLUME), merged_volume, 1e-12);
        EXPECT_NEAR(s.WAVE(1, WAVE_TRAVEL), 500.0, 1e-12);
        EXPECT_NEAR(OUT, first + W(40.0, 500.0) - W(40.0, 660.0), 1e-12);
    }
    {  // a frozen part ends the drainage inside the step and the wave is deleted
        auto g = wave_pack(C);
        SnowpackMemory& s = g->snowpack;
        s.SMWAVES = 1;
        set_row(s, 1, 1800.0, 50.0, 1.0, 100.0, 1900.0);
        s.SWE = 5.0;
        double OUT = 0.0;
        SnowWaterBudget b;
        shoveout(*g, OUT, b);
        EXPECT_EQ(s.SMWAVES, 0);
        EXPECT_NEAR(OUT, W(50.0, 1800.0) - W(50.0, 1900.0), 1e-15);
    }
    {  // a pack without depth gives up all its waves' water
        auto g = wave_pack(C);
        SnowpackMemory& s = g->snowpack;
        s.SD = 0.0;
        s.SMWAVES = 2;
        set_row(s, 1, 1800.0, 50.0, 1.0, 100.0, -1.0);
        set_row(s, 2, 3500.0, 40.0, 0.4, 5000.0, -1.0);
        s.SWE = 0.0;
        double OUT = 0.0;
        SnowWaterBudget b;
        shoveout(*g, OUT, b);
        EXPECT_EQ(s.SMWAVES, 0);
        EXPECT_NEAR(OUT, W(50.0, 1800.0) + 0.4, 1e-15);
        EXPECT_NEAR(b.empty_outflow, OUT, 1e-15);  // no SWE to take it from
    }
    {  // outflow larger than rain and water equivalent empties the pack
        auto g = wave_pack(C);
        SnowpackMemory& s = g->snowpack;
        s.SMWAVES = 1;
        set_row(s, 1, 1800.0, 50.0, 1.0, 100.0, -1.0);
        s.RAIN2 = 0.001;
        s.SWE = 0.002;
        double OUT = 0.0;
        SnowWaterBudget b;
        shoveout(*g, OUT, b);
        ASSERT_GT(OUT, 0.003);
        EXPECT_EQ(s.SWE, 0.0);
        EXPECT_EQ(s.SD, 0.0);
        EXPECT_NEAR(b.zeroing, OUT - 0.003, 1e-15);
    }
    {  // zero rows restored by a continuation drain nothing and are removed
        auto g = wave_pack(C);
        SnowpackMemory& s = g->snowpack;
        s.SMWAVES = 3;
        double OUT = 0.0;
        SnowWaterBudget b;
        shoveout(*g, OUT, b);
        EXPECT_EQ(OUT, 0.0);
        EXPECT_EQ(s.SMWAVES, 0);
    }
}

TEST(SnowWaves, MergeAtBaseWithNoElapsedTimeStaysFinite) {
    auto g = wave_pack();
    SnowpackMemory& s = g->snowpack;
    s.SMWAVES = 2;
    set_row(s, 1, 3600.0, 50.0, 1.0, 0.0, -1.0);
    set_row(s, 2, 3600.0, 50.0, 0.5, 0.0, -1.0);
    collide(*g, 1, 2, 2, 3600.0);  // elapsed time 0 of the older wave: taken as 1
    EXPECT_TRUE(std::isfinite(s.WAVE(1, WAVE_VOLUME)));
    EXPECT_NEAR(s.WAVE(1, WAVE_VOLUME), draining_volume(2.0, 3.3, 50.0, 1.0) + 0.5, 1e-12);
}

// The front of a wave behind one with a frozen part: alone until it catches up with where the frozen
// part's front would be, then in the wake of the predecessor's drainage with its volume less that part.
TEST(SnowWaves, FrontBehindAFrozenWaveCatchesUpThenMovesInTheWake) {
    const double C = 2.0, N = 3.3, F = 0.2, delta = 360.0;
    auto wake = [&](double t) { return std::pow(1.0 - std::pow(t / (t + delta), 1.0 / (N - 1.0)), -(N - 1.0) / N); };
    auto pack = [&](double v, double born2) {
        return two_waves({3000.0, 50.0, 1.0, 1e6, free_arrival_time(C, N, F, 50.0)}, {born2, 50.0, v, 0.0, -1.0});
    };
    {
        auto g = pack(0.8, 3000.0 + delta);
        // Column 5 gives the frozen part back.
        ASSERT_NEAR(draining_volume(C, N, 50.0, g->snowpack.WAVE(1, WAVE_FROZEN)), F, 1e-12);
        const double tc = delta / (std::pow(0.8 / F, N - 1.0) - 1.0);
        // At the catch-up time the lone front meets the front the frozen part would have.
        EXPECT_NEAR(free_front_depth(C, N, 0.8, tc), free_front_depth(C, N, F, tc + delta), 1e-9);
        EXPECT_DOUBLE_EQ(depth(*g, 2, 0.5 * tc), free_front_depth(C, N, 0.8, 0.5 * tc));
        for (const double t : {tc, 3.0 * tc, 40.0 * tc}) {
            SCOPED_TRACE(t);
            EXPECT_NEAR(depth(*g, 2, t), free_front_depth(C, N, 0.8 - F, t) * wake(t), 1e-12);
        }
        EXPECT_EQ(g->error_type, 0);  // no check of the wake against the lone front here
    }
    {  // a wave smaller than the frozen part always moves alone
        auto g = pack(0.1, 3000.0 + delta);
        for (const double t : {10.0, 1e3, 1e6}) EXPECT_DOUBLE_EQ(depth(*g, 2, t), free_front_depth(C, N, 0.1, t));
    }
    {  // no catch-up time: a wave of the frozen part's size, or of no water
        const double frozen = draining_volume(C, N, 50.0, free_arrival_time(C, N, F, 50.0));
        EXPECT_EQ(depth(*pack(frozen, 3000.0 + delta), 2, 100.0), 0.0);
        EXPECT_EQ(depth(*pack(0.0, 3000.0 + delta), 2, 100.0), 0.0);
    }
    {  // made at the same time as its predecessor: it is at once in the wake, at the pack's depth
        auto g = pack(0.8, 3000.0);
        EXPECT_EQ(depth(*g, 2, 100.0), g->snowpack.SD);
    }
}

TEST(SnowWaves, ArrivalBehindAFrozenWave) {
    const double C = 2.0, N = 3.3;
    auto pack = [&](double z1, double F, double delta, double z, double v) {
        return two_waves({3000.0, z1, 1.0, 1e6, free_arrival_time(C, N, F, z1)}, {3000.0 + delta, z, v, 0.0, -1.0});
    };
    {  // the predecessor's frozen part (0.2 cm met 5 cm down) is through before the lone front
       // arrives: the lone front's time, at once
        auto g = pack(5.0, 0.2, 360.0, 50.0, 0.5);
        EXPECT_EQ(bottom(*g, 2, 0.5), free_arrival_time(C, N, 0.5, 50.0));
        EXPECT_EQ(g->error_type, 0);
    }
    {  // a shallow pack: the first guess of half a step lies far below the base, Newton steps to a
       // negative time and restarts at 1/2, 1/4, ... of a step until it finds the base
        auto g = pack(50.0, 0.1, 360.0, 1.0, 1.0);
        const double t = bottom(*g, 2, 1.0);
        EXPECT_GT(t, 0.0);
        EXPECT_LT(t, 0.5 * 360.0 / 4.0);
        EXPECT_NEAR(depth(*g, 2, t), 1.0, 0.005);
        EXPECT_EQ(g->error_type, 0);
    }
}

// The three triggers of the snow failure: error_type 4 and error_code 1, the step going on with the
// value found.
TEST(SnowWaves, FailureSignal) {
    const double C = 2.0, N = 3.3;
    auto failed = [](const zirta_global& g) {
        return g.error_type == 4 && g.error_code == 1 && g.snowpack.failures == 1;
    };
    {  // a front in the wake shallower than 0.99 of the lone front: two waves of the same time, where
       // the wake's depth is taken as the pack's
        auto g = two_waves({3600.0, 50.0, 1.0, 1e6, -1.0}, {3600.0, 50.0, 2.0, 0.0, -1.0});
        g->snowpack.SD = 5.0;
        ASSERT_GT(0.99 * free_front_depth(C, N, 2.0, 1000.0), 5.0);
        EXPECT_EQ(depth(*g, 2, 1000.0), 5.0);
        EXPECT_TRUE(failed(*g));
    }
    {  // a hundred passes: a wave without water has no front and its arrival never converges
        auto g = two_waves({3000.0, 50.0, 1.0, 1e6, -1.0}, {3360.0, 50.0, 0.0, 0.0, -1.0});
        EXPECT_TRUE(std::isfinite(bottom(*g, 2, 0.0)));
        EXPECT_TRUE(failed(*g));
    }
    {  // an arrival later than the lone front's beyond the iteration's tolerance: a wave made with its
       // frozen predecessor (no time between them) moves in its wake at the pack's depth, 3 cm, which
       // the first guess of half a step (180) takes at once; its 2 cm of water alone would have
       // reached the base long before
        auto g = two_waves({3000.0, 50.0, 1.0, 1e6, free_arrival_time(C, N, 0.15, 50.0)}, {3000.0, 3.0, 2.0, 0.0, -1.0});
        g->snowpack.SD = 3.0;
        const double t = bottom(*g, 2, 2.0);
        EXPECT_EQ(t, 180.0);
        ASSERT_LT(free_arrival_time(C, N, 2.0, 1.005 * 3.0), 0.5 * t);
        EXPECT_TRUE(failed(*g));
    }
}

TEST(SnowWaves, AnArrivalWithinTheIterationsToleranceOfTheLoneFrontIsNoFailure) {
    // Behind a frozen wave the front of 0.5 cm of water converges to within 0.5 % of the base 3 cm
    // down from above: at 129.3, where the lone front's exact arrival is 127.5 (its front then 0.4 %
    // below the base). The iteration accepts the depth at that tolerance, so the comparison with the
    // lone front gives it the same: no failure (it was raised before).
    const double C = 2.0, N = 3.3;
    auto g = two_waves({3000.0, 50.0, 1.0, 1e6, free_arrival_time(C, N, 0.15, 50.0)}, {6600.0, 3.0, 0.5, 0.0, -1.0});
    const double t = bottom(*g, 2, 0.5);
    EXPECT_NEAR(t, 129.3, 0.05);
    EXPECT_NEAR(free_arrival_time(C, N, 0.5, 3.0), 127.5, 0.05);
    EXPECT_NEAR(depth(*g, 2, t), 3.0, 0.005 * 3.0);
    EXPECT_LT(free_front_depth(C, N, 0.5, t), 1.005 * 3.0);
    EXPECT_EQ(g->error_type, 0);
    EXPECT_EQ(g->snowpack.failures, 0);
}

}  // namespace
}  // namespace zirta
