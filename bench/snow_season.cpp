// Season check of the snowpack (release build; not a test): runs an input file through the real
// driver and time steps and reports, for every record whose snowpack ran, the pack's water budget
// (season total of every term and the largest step residual), the depth identity
// sd = sdold + add - meta - dwind - atop - abot on steps without a measured depth, a zeroed pack or
// a depth clamped at 0, the snow failures, and when the pack came, peaked and went.
//   bench/snow_season.sh build/release INPUT_FILE   (run in the folder of the input file)
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/numeric.hpp"
#include "run/driver.hpp"

using namespace zirta;

namespace {

struct Season {
    SnowWaterBudget total;
    double delta_store = 0.0, worst_residual = 0.0, worst_depth = 0.0;
    long steps = 0, identity_steps = 0, failure_records = 0, failures = 0;
    long first_snow = 0, last_snow = 0, longest = 0, run = 0, run_start = 0, longest_start = 0, nan_steps = 0;
    double max_depth = 0.0;
    long max_at = 0;
    std::string first_date, last_date, max_date, longest_from, longest_to;
};

std::string date_of(const zirta_global& g) {
    char b[40];
    std::snprintf(b, sizeof b, "%d day %03d %02d:00", static_cast<int>(g.met(g.iw, 1)), static_cast<int>(g.met(g.iw, 2)),
                  static_cast<int>(g.met(g.iw, 3)));
    return b;
}

void add(SnowWaterBudget& t, const SnowWaterBudget& b) {
    t.snowfall += b.snowfall, t.rain += b.rain, t.outflow += b.outflow, t.sublimation += b.sublimation;
    t.erosion += b.erosion, t.frozen_out += b.frozen_out, t.measured += b.measured, t.zeroing += b.zeroing;
    t.empty_outflow += b.empty_outflow, t.rounding += b.rounding;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s INPUT_FILE\n", argv[0]);
        return 2;
    }
    zirta_global g;
    RunSettings rs;
    MetTable metm;
    RunFiles files;
    Season S;
    try {
        start_up(g, rs, metm, {argv[1]});
        const TimeSteps real = model_time_steps();
        TimeSteps steps = real;
        auto watch = [&](auto& step) {
            return [&S, &step](zirta_global& gg, RunFiles& f, const RunSettings& r, CaseValues& cv) {
                SnowpackMemory& s = gg.snowpack;
                s.budget = {};
                s.budget.store_before = std::nan("");
                const bool measured = !is_missing(gg.met(gg.iw, 31), gg.mflag);
                const std::int64_t failures = s.failures;
                step(gg, f, r, cv);
                if (std::isnan(s.budget.store_before)) {  // no snowpack this record
                    S.run = 0;
                    return;
                }
                ++S.steps;
                const SnowWaterBudget& b = s.budget;
                add(S.total, b);
                S.delta_store += b.store_after - b.store_before;
                if (!std::isfinite(b.residual()) || !std::isfinite(s.SD)) ++S.nan_steps;
                S.worst_residual = std::max(S.worst_residual, std::fabs(b.residual()));
                if (s.failures != failures) ++S.failure_records, S.failures += s.failures - failures;
                const SnowStepAmounts& a = s.amounts;
                if (!measured && b.zeroing == 0.0 && a.sd > 0.0 &&
                    a.sdold + a.add - a.meta - a.dwind - a.atop - a.abot > 0.0) {
                    ++S.identity_steps;
                    S.worst_depth =
                        std::max(S.worst_depth, std::fabs(a.sd - (a.sdold + a.add - a.meta - a.dwind - a.atop - a.abot)));
                }
                if (gg.hsaccum > 0.0) {
                    if (S.first_snow == 0) S.first_snow = gg.iw, S.first_date = date_of(gg);
                    S.last_snow = gg.iw, S.last_date = date_of(gg);
                    if (S.run == 0) S.run_start = gg.iw, S.longest_from = date_of(gg);
                    ++S.run;
                    if (S.run > S.longest) S.longest = S.run, S.longest_start = S.run_start, S.longest_to = date_of(gg);
                    if (gg.hsaccum > S.max_depth) S.max_depth = gg.hsaccum, S.max_at = gg.iw, S.max_date = date_of(gg);
                } else {
                    S.run = 0;
                }
            };
        };
        steps.land = watch(real.land);
        steps.water = watch(real.water);
        run_cases(g, rs, metm, files, steps);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "run stopped: %s\n", e.what());
        return 1;
    }
    const SnowWaterBudget& t = S.total;
    std::printf("snowpack steps:                %ld\n", S.steps);
    std::printf("first snow on the ground:      record %ld (%s)\n", S.first_snow, S.first_date.c_str());
    std::printf("deepest pack:                  %.3f m at record %ld (%s)\n", S.max_depth, S.max_at, S.max_date.c_str());
    std::printf("longest cover:                 %ld records, to %s\n", S.longest, S.longest_to.c_str());
    std::printf("last snow on the ground:       record %ld (%s)\n", S.last_snow, S.last_date.c_str());
    std::printf("steps with a NaN:              %ld\n", S.nan_steps);
    std::printf("snow failures:                 %ld raised in %ld records\n", S.failures, S.failure_records);
    std::printf("depth identity:                %ld steps, largest |error| %.3e cm\n", S.identity_steps, S.worst_depth);
    std::printf("water ledger of the pack (cm of water, season totals):\n");
    std::printf("  snowfall                     %14.6f\n", t.snowfall);
    std::printf("  rain                         %14.6f\n", t.rain);
    std::printf("  outflow (vsmelt)             %14.6f\n", t.outflow);
    std::printf("  sublimation                  %14.6f\n", t.sublimation);
    std::printf("  erosion                      %14.6f\n", t.erosion);
    std::printf("  change of SWE + RAIN2        %14.6f\n", S.delta_store);
    std::printf("  thin packs' ice, of outflow   %14.6f\n", t.frozen_out);
    std::printf("  measured depth               %14.6f\n", t.measured);
    std::printf("  zeroed pack                  %14.6f\n", t.zeroing);
    std::printf("  outflow from an empty SWE    %14.6f\n", t.empty_outflow);
    std::printf("  rounding                     %14.3e\n", t.rounding);
    const double residual = S.delta_store - (t.snowfall + t.rain - t.outflow - t.sublimation - t.erosion +
                                             t.measured + t.zeroing + t.empty_outflow + t.rounding);
    std::printf("  residual                     %14.3e  (largest step %.3e)\n", residual, S.worst_residual);
    return 0;
}
