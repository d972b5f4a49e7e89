// The snowpack step's failure reaches the case's failure report: a record whose melt water cannot be
// timed through the pack raises the snow failure, and the step notes the record's time stamp, which
// the report prints after "Error in snow melt calculation." (The report's text is the driver's, in
// Driver.SingleLandPointReportsFailuresAndKeepsItsCarryOver.) No input file of the repository drives
// the pack into the failure: the case lays a pack whose newest wave was made at the running time the
// record's step reaches, so that the record's melt water follows it at no interval.
#include <gtest/gtest.h>

#include "run/point_step.hpp"
#include "snow/snow_fixture.hpp"
#include "snow/snow_model.hpp"

namespace zirta {
namespace {

// A wet pack of 6 cm at 0 C that melts at its top at record 2; its one wave, made in the instant the
// record's wave is made and not through before the record ends, keeps a frozen part far behind.
std::unique_ptr<zirta_global> pack_whose_waves_meet() {
    constexpr double pack_cm = 6.0;
    auto g = testing::make_snow_state(6, 2.0);
    snow_start(*g, 550.0, 999.0);
    SnowpackMemory& s = g->snowpack;
    s.SD = s.SDOLD = pack_cm;
    s.RHO = 0.4;
    s.SWE = pack_cm * s.RHO;
    s.TOTTIM = 36000.0;
    s.MAXWET = pack_cm;  // wet throughout: the melt water travels as a wave
    s.WATERHELD = s.SWI * pack_cm;
    g->hsaccum = 0.01 * pack_cm;
    s.SMWAVES = 1;
    s.WAVE(1, WAVE_BORN) = -(s.TOTTIM + s.TIMESTP);
    s.WAVE(1, WAVE_DEPTH) = pack_cm;
    s.WAVE(1, WAVE_VOLUME) = 0.5;
    s.WAVE(1, WAVE_TRAVEL) = 1e9;
    s.WAVE(1, WAVE_FROZEN) = 1e6;
    g->melt(2) = 500.0;  // W/m2 times the record's sub-steps
    g->tmelt(2) = 273.15;
    g->meltfl = "m";
    return g;
}

TEST(SnowFailure, TheSnowStepRaisesItAndNotesTheRecordForTheReport) {
    auto g = pack_whose_waves_meet();
    g->iw = 2;
    RunFiles files;
    int32 first = 1, err_snow = 0;
    double porosity = 0.0;
    FailedRecords failed;
    snowpack_step(*g, files, 0, first, 550.0, porosity, err_snow, failed);
    EXPECT_EQ(err_snow, 1);
    EXPECT_EQ(g->error_code, 1);
    EXPECT_EQ(failed.records, 1);
    EXPECT_EQ(failed.year, g->met(2, met_col::year));
    EXPECT_EQ(failed.day, g->met(2, met_col::day));
    EXPECT_EQ(failed.hour, g->met(2, met_col::hour));
    EXPECT_EQ(failed.minute, g->met(2, met_col::minute));
}

}  // namespace
}  // namespace zirta
