// The case loops of the main program in process, with time steps of the test's own that fill the
// per-record series and save the last records as the model's steps do: single- and multi-point
// runs, the failure report, the carry-over files kept or removed, and the continuation's choice
// of the saved record.
#include "run/driver.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "common/fatal.hpp"
#include "run/carry_over.hpp"
#include "run/point_step.hpp"
#include "support/run_folder.hpp"

using namespace zirta;
namespace fs = std::filesystem;

namespace {

using test::lines_of;

// A land step of the test: the record's forcing row, a surface temperature per record, a surface
// energy failure at the second record of a case, a snow failure at the third and a canopy failure at
// the fourth, and the carry-over save of the case's last 15 records.
void fake_land(zirta_global& g, RunFiles& files, const RunSettings&, CaseValues& cv) {
    forcing_row(g, g.met(g.iw, met_col::surface_temp), PointKind::land);
    g.met(g.iw, met_col::surface_temp) = 280.0 + g.iw;
    g.sstate(g.iw) = "u";
    const int32 k = g.iw - g.istart;
    if (k >= 1 && k <= 3) {
        g.error_code = 1;
        (k == 1 ? cv.err_surf : k == 2 ? cv.err_snow : cv.err_canopy) = 1;
        if (k == 2) cv.snow_failed.note(g);  // as the snowpack step notes its record
    }
    const int32 t0 = std::max(g.istart, g.iend - 14);
    SavedTimes TIMEO{};
    if (g.iw >= t0) read_old_data(g, files, 2, g.iw, t0, cv.initial_snow_density, cv.snow_porosity, TIMEO);
}

void fake_water(zirta_global& g, RunFiles& files, const RunSettings& rs, CaseValues& cv) { fake_land(g, files, rs, cv); }

struct Result {
    std::string out;
    std::unique_ptr<zirta_global> g;
};

// Runs the input file "in.inp" of the working directory with the test's steps; standard output
// is captured.
// workers: points of a multi-point run stepped side by side (0: as ZIRTA_THREADS or the cores give).
Result run(const TimeSteps& steps = {fake_land, fake_water}, std::size_t workers = 0) {
    Result r;
    r.g = std::make_unique<zirta_global>();
    RunSettings rs;
    MetTable metm;
    std::ostringstream out;
    std::streambuf* keep = std::cout.rdbuf(out.rdbuf());
    try {
        start_up(*r.g, rs, metm, {"in.inp"});
        if (workers > 0) rs.workers = workers;
        RunFiles files;
        run_cases(*r.g, rs, metm, files, steps);
    } catch (...) {
        std::cout.rdbuf(keep);
        throw;
    }
    std::cout.rdbuf(keep);
    r.out = out.str();
    return r;
}

std::string input(const std::string& met, const std::string& run_line, const std::string& switches,
                  const std::string& rest) {
    return met + " !\n" + run_line + "\n" + switches + "\n" + rest;
}

// Record 4 onward of a fresh single land point of one layer.
const std::string single_land =
    "1\nmain.out !\nnode.out !\nflux.out !\nveg.out !\nsnow.out !\n0 0\n0.0\n0\n0 999\n0\n0\n0\n1\n7 1.0\nn\nn\n";
// Record 4 onward of a continuation of that point.
const std::string single_land_continued = "1\nmain.out !\nnode.out !\nflux.out !\nveg.out !\nsnow.out !\n0 0\n0.0\n0\n";

// Bytes of a saved record of n soil nodes (and the two surface nodes) of state g: its fixed items and
// its hand-over, whose node arrays run over the column's n + 2 nodes (g holds no melt-water waves).
std::size_t block_bytes(zirta_global& g, std::size_t n) {
    const int32 ntot = g.ntot;
    g.ntot = static_cast<int32>(n + 2);
    const auto bytes = static_cast<std::size_t>(carry_block_bytes(static_cast<int32>(n), g.ntot) + carry_handover_bytes(g));
    g.ntot = ntot;
    return bytes;
}

std::string text(const std::string& name) { return test::read_file(name); }

// Everything before the last line, which holds the CPU time.
std::string without_run_time(const std::string& out) {
    const std::size_t k = out.rfind("total run time: ");
    EXPECT_NE(k, std::string::npos) << out;
    EXPECT_EQ(out.back(), '\n');
    return out.substr(0, k);
}

// What a run wrote: its standard output, without the run time, and the files named.
std::map<std::string, std::string> written(const Result& r, const std::vector<const char*>& names) {
    std::map<std::string, std::string> got{{"stdout", without_run_time(r.out)}};
    for (const char* name : names) got[name] = text(name);
    return got;
}

// The line of the columns the Col de Porte records lack on every record, which the program fills.
std::string absent(int point) {
    return " Missing on every record of point " + std::to_string(point) +
           ": WDir, LCAmt, LCT, MCAmt, MCT, HCAmt, HCT, SDir, SDif, SZen, SAz: filled by the program (the user guide, "
           "section 6, says how).\n";
}

// The lines on the measured shortwave of the autumn day's dusk, 0.3 W/m2 in the hour ending at 18 h
// (the sun set at 17:21), which the run sets to 0: on standard output and in the message file.
std::string dusk(int point) {
    return " STot of point " + std::to_string(point) +
           ": 1 measured value (the largest 0.3 W/m2) was set to 0, the sun computed for its time stamp being below "
           "the horizon; it is named in inferred.out. In it the sun was above the horizon at the start of the "
           "record's period (its time stamp is the end of the period): light before sunset.\n";
}
std::string dusk_noted(int point) {
    return "Meteorological record of point " + std::to_string(point) +
           " (year 2005, day 275, hour 18, minute 0): measured shortwave STot 0.3 W/m2 set to 0: the sun computed for "
           "its time stamp is below the horizon (zenith 98.35 degrees; 87.81 at the start of the record's period, one "
           "record length earlier)\n";
}

// The files a multi-point run writes.
const std::vector<const char*> point_files = {"site.zrt", "site.flx", "inferred.out", "zirta_ro_soil.dat",
                                              "zirta_ro_times.dat"};

}  // namespace

TEST(Driver, SingleLandPointReportsFailuresAndKeepsItsCarryOver) {
    test::InRunFolder d("zirta_driver");  // the run's fixed file names live there
    d.copy_data("runloop/autumn24.met", "met.met");
    std::ofstream("in.inp") << input("met.met", "0 0 2.0 -1", "-1.0 0 1 1 0 50 0", single_land);
    const Result r = run();
    EXPECT_EQ(without_run_time(r.out), "\n !!!!!! Look in inferred.out for run-time messages, etc. for case #        1\n" +
                                           dusk(1) + absent(1) + "\n");
    // Each failure once, in the order canopy, surface energy, snow; the snow failure with the record
    // it was raised on and what the run did about it. The layer is of a type the user named: no
    // default soil.
    EXPECT_EQ(text("inferred.out"), dusk_noted(1) + "\n Maximum interations in canopy profile calculation.\n"
                                    "\n Error in surface energy calculation.\n\n Error in snow melt calculation.\n"
                                    " The melt water's travel through the snowpack broke its law on 1 record, the first "
                                    "of year 2005, day 275, hour 14, minute 0: the arrival of the water at the base of "
                                    "the pack was timed by the last estimate, and the run went on.\n");
    // The last 15 of the 24 records, renamed for the next run.
    EXPECT_FALSE(fs::exists("temp_soil.dat"));
    EXPECT_FALSE(fs::exists("temp_times.dat"));
    EXPECT_EQ(fs::file_size("zirta_ro_soil.dat"), 4 + 15 * block_bytes(*r.g, static_cast<std::size_t>(r.g->nnodes)));
    EXPECT_EQ(fs::file_size("zirta_ro_times.dat"), 4u + 15u * 36u);
    const auto main = lines_of(text("main.out"));
    ASSERT_EQ(main.size(), 3u + 24u);
    for (std::size_t k = 1; k < main.size(); ++k) {
        if (k != 2) {
            EXPECT_EQ(main[k].size(), 365u) << k;
        }
    }
    const auto flux = lines_of(text("flux.out"));
    ASSERT_EQ(flux.size(), 8u + 3u + 24u);
    EXPECT_EQ(flux[0], "Surface Flux File");
    EXPECT_EQ(flux[12].size(), 146u);
    EXPECT_EQ(lines_of(text("node.out")).size(), 3u);  // the header (the lines come from the land step)
    EXPECT_FALSE(fs::exists("veg.out"));
    EXPECT_FALSE(fs::exists("snow.out"));
}

TEST(Driver, MultiPointRunsEachSiteRecordWithABlock) {
    struct Case { const char* last_site; bool keeps; };
    for (const Case& c : {Case{"103 33", true}, Case{"103 77", false}}) {
        SCOPED_TRACE(c.last_site);
        test::InRunFolder d("zirta_driver");
        d.copy_data("runloop/three_points.met", "site.met");
        std::ofstream("sites.txt") << "title\n"
                                      "101 11 0 0 1325 0 -1 -1 0 0 0 0 0 0 0 0 2 999 0 1 7 100 NA__\n"
                                      "102 99 0 0 1325 0 -1 -1 0 0 0 0 0 0 0 0 2 999 0 1 7 100 NA__\n"
                                   << c.last_site << " 0 0 1325 0 -1 -1 0 0 0 0 0 0 0 0 2 999 0 1 7 100 NA__\n";
        std::ofstream("in.inp") << input("site.met", "0 1 2.0 -1", "-1.0 0 0 1 0 50 0", "sites.txt !\nusers.inp !\n");
        const Result r = run();
        const std::string not_found = "freq_id       102 Not finding met data        99 in site.met";
        const std::string not_found_77 = "freq_id       103 Not finding met data        77 in site.met";
        std::string want = " Running case 1 of 3 freq_id = 101\n" + dusk(11) + absent(11) + not_found + "\n";
        want += c.keeps ? " Running case 3 of 3 freq_id = 103\n" + dusk(33) + absent(33) : not_found_77 + "\n";
        EXPECT_EQ(without_run_time(r.out), want + "\n");  // no failure report in a multi-point run
        EXPECT_EQ(text("inferred.out"),
                  dusk_noted(11) + not_found + "\n" + (c.keeps ? dusk_noted(33) : not_found_77 + "\n"));
        EXPECT_EQ(text("inferred.out").find("Used default"), std::string::npos);
        const auto main = lines_of(text("site.zrt"));
        EXPECT_EQ(main.size(), c.keeps ? 2u * 27u : 27u);
        EXPECT_TRUE(fs::exists("site.flx"));
        // The carry-over output is kept when the last site record ran.
        EXPECT_EQ(fs::exists("zirta_ro_soil.dat"), c.keeps);
        EXPECT_FALSE(fs::exists("temp_soil.dat"));
        if (c.keeps) {
            // Two sections of 15 records; the node counts of a block sit at its bytes 24 and 28.
            const std::string soil = text("zirta_ro_soil.dat");
            ASSERT_GT(soil.size(), 40u);
            const auto n = static_cast<std::size_t>(static_cast<unsigned char>(soil[4 + 24]));
            EXPECT_EQ(static_cast<unsigned char>(soil[4 + 28]), n + 2);
            EXPECT_EQ(soil.size(), 2 * (4 + 15 * block_bytes(*r.g, n)));
        }
    }
}

// A land step of the test that leaves its case id in each value a point's physics keeps to its end
// (low vegetation's first leaf area and stores, the snowpack's statistics, the canopy's optics): the
// first record of a case shows in its surface temperature what the case found of them.
void leaving_land(zirta_global& g, RunFiles& files, const RunSettings& rs, CaseValues& cv) {
    fake_land(g, files, rs, cv);
    auto left = [&g]() -> std::vector<double*> {
        std::vector<double*> v{&g.ilail, &g.stll, &g.stls};
        for (double& x : g.sn_stat.v) v.push_back(&x);
        for (double& x : g.canopy.optics.PSI.v) v.push_back(&x);
        return v;
    };
    if (g.iw == g.istart) {
        double found = 0.0;
        for (double* x : left()) found += *x;
        g.met(g.iw, met_col::surface_temp) = 280.0 + found;
    }
    for (double* x : left()) *x = g.freq_id;
}

TEST(Driver, EachPointStartsWithNoneOfWhatThePointBeforeItLeft) {
    test::InRunFolder d("zirta_driver");
    d.copy_data("runloop/three_points.met", "site.met");
    std::ofstream("sites.txt") << "title\n"
                                  "101 11 0 0 1325 0 -1 -1 0 0 0 0 0 0 0 0 2 999 0 1 7 100 NA__\n"
                                  "102 22 0 0 1325 0 -1 -1 0 0 0 0 0 0 0 0 2 999 0 1 7 100 NA__\n"
                                  "103 99 0 0 1325 0 -1 -1 0 0 0 0 0 0 0 0 2 999 0 1 7 100 NA__\n"
                                  "104 33 0 0 1325 0 -1 -1 0 0 0 0 0 0 0 0 2 999 0 1 7 100 NA__\n"
                                  "105 11 0 0 1325 0 -1 -1 0 0 0 0 0 0 0 0 2 999 0 1 7 100 NA__\n";
    std::ofstream("in.inp") << input("site.met", "0 1 2.0 -1", "-1.0 0 0 1 0 50 0", "sites.txt !\nusers.inp !\n");
    std::map<std::string, std::string> want;
    for (std::size_t workers : {1, 2, 4}) {
        SCOPED_TRACE(workers);
        const auto got = written(run({leaving_land, fake_water}, workers), point_files);
        if (workers == 1) {
            want = got;
            // Every case found what a fresh run starts from.
            const auto main = lines_of(want.at("site.zrt"));
            ASSERT_EQ(main.size(), 4u * 27u);
            for (std::size_t c = 0; c < 4; ++c)
                EXPECT_NE(main[3 + 27 * c].find("  280.00 "), std::string::npos) << main[3 + 27 * c];
            continue;
        }
        for (const auto& [name, t] : want) EXPECT_TRUE(t == got.at(name)) << name;
    }
}

// A land step of the test whose surface temperature runs on from record to record of a case, by a
// step of its own: a case resumed on another state, or begun again, writes other temperatures.
void running_land(zirta_global& g, RunFiles& files, const RunSettings& rs, CaseValues& cv) {
    fake_land(g, files, rs, cv);
    const double before = g.iw == g.istart ? 270.0 : g.met(g.iw - 1, met_col::surface_temp);
    g.met(g.iw, met_col::surface_temp) = before + 1e-4 * g.freq_id;
}

TEST(Driver, PointsSteppedInTurnsWriteWhatTheSequentialRunWrites) {
    // Five points of 500 hourly records each, more than a turn steps, on one worker and on
    // several, which share them out in turns.
    test::InRunFolder d("zirta_driver");
    ASSERT_TRUE(test::write_col_de_porte_met(d, "site.met", 1, 500));
    std::ofstream sites("sites.txt");
    sites << "title\n";
    for (int k = 101; k <= 105; ++k) sites << k << " 1 0 0 1325 0 -1 -1 0 0 0 0 0 0 0 0 2 999 0 1 7 100 NA__\n";
    sites.close();
    std::ofstream("in.inp") << input("site.met", "0 1 1.0 -1", "-1.0 0 0 1 0 50 0", "sites.txt !\nusers.inp !\n");
    std::map<std::string, std::string> want;
    for (std::size_t workers : {1, 2, 3}) {
        SCOPED_TRACE(workers);
        const auto got = written(run({running_land, fake_water}, workers), point_files);
        if (workers == 1) {
            want = got;
            // The last point ran on to 270 + 500 steps of 0.0105 K.
            const auto main = lines_of(want.at("site.zrt"));
            ASSERT_GT(main.size(), 500u);
            EXPECT_NE(main.back().find("  275.25 "), std::string::npos) << main.back();
            continue;
        }
        for (const auto& [name, t] : want) EXPECT_TRUE(t == got.at(name)) << name;
    }
}

TEST(Driver, ContinuationPicksTheSavedRecordBeforeTheNewRecords) {
    struct Case { const char* what; const char* met; int32 saved_records, mpos; const char* first_row; };
    const Case cases[] = {
        {"new records after the last saved one", "autumn_next.met", 24, 15, "2005 276  11   0"},
        {"first new record at the 4th saved time", "autumn_from13.met", 24, 3, "2005 275  23   0"},
        {"a short run saved 10 records: the last one", "autumn_next.met", 10, 10, "2005 275  21   0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::InRunFolder d("zirta_driver");
        // The earlier run: the first saved_records records of the autumn day.
        auto day = lines_of(test::data_text("runloop/autumn24.met"));
        day[0].replace(0, 2, std::to_string(c.saved_records));
        std::ofstream first("first.met");
        for (int k = 0; k < 3 + c.saved_records; ++k) first << day[static_cast<std::size_t>(k)] << "\n";
        first.close();
        std::ofstream("in.inp") << input("first.met", "0 0 2.0 -1", "-1.0 0 0 0 0 50 0", single_land);
        run();
        ASSERT_TRUE(fs::exists("zirta_ro_soil.dat"));

        d.copy_data(std::string("runloop/") + c.met, "next.met");
        std::ofstream("in.inp") << input("next.met", "1 0 2.0 100", "-1.0 0 0 0 0 50 0", single_land_continued);
        const Result r = run();
        EXPECT_EQ(r.g->mpos, c.mpos);
        const auto main = lines_of(text("main.out"));
        ASSERT_GT(main.size(), 3u);
        EXPECT_EQ(main[3].substr(0, 16), c.first_row);  // row 1: the restored record
    }
}

TEST(Driver, ContinuationWithoutSavedStateStops) {
    test::InRunFolder d("zirta_driver");
    d.copy_data("runloop/autumn_next.met", "next.met");
    std::ofstream("in.inp") << input("next.met", "1 0 2.0 -1", "-1.0 0 0 0 0 50 0", single_land_continued);
    try {
        run();
        ADD_FAILURE() << "no stop";
    } catch (const FatalStop& stop) {
        ASSERT_EQ(stop.lines.size(), 3u);
        EXPECT_EQ(stop.lines[1],
                  "!!! No saved state for freq_id         1 in zirta_ro_times.dat (it holds none), stopping. !!!");
    }
}

TEST(Driver, TheModelStepsRunALandPoint) {
    test::InRunFolder d("zirta_driver");
    d.copy_data("runloop/autumn24.met", "met.met");
    std::ofstream("in.inp") << input("met.met", "0 0 2.0 -1", "-1.0 0 0 0 0 50 0", single_land);
    run(model_time_steps());
    EXPECT_EQ(lines_of(text("main.out")).size(), 3u + 24u);
}

TEST(Driver, ACaseHoldsNoMoreMemoryThanItsEstimate) {
    // One forest site of a multi-point run with every table on (vegetation every 20 minutes), 24 records:
    // its state and the tables it wrote, which a case on a worker keeps until its turn, are within the
    // estimate the default worker count goes by; the estimate takes every column at the most nodes a
    // column holds, so it may be several times what a shallow column writes, not more.
    test::InRunFolder d("zirta_driver");
    d.copy_data("runloop/three_points.met", "site.met");
    std::ofstream("sites.txt") << "title\n"
                                  "101 11 0 0 1325 0 -1 -1 0 0 0 3 70 20 0 0 2 999 0 2 3 30 UNK_ 4 170 UNK_\n";
    std::ofstream("in.inp") << input("site.met", "0 1 2.0 -1", "-1.0 20.0 1 1 1 50 0", "sites.txt !\nusers.inp !\n");
    auto g = std::make_unique<zirta_global>();
    RunSettings rs;
    MetTable metm;
    std::ostringstream out;
    std::streambuf* keep = std::cout.rdbuf(out.rdbuf());
    start_up(*g, rs, metm, {"in.inp"});
    RunFiles files;
    run_cases(*g, rs, metm, files, model_time_steps());
    std::cout.rdbuf(keep);
    std::uint64_t tables = 0;
    for (const char* name : {"site.zrt", "site.grd", "site.flx", "site.vgt", "site.snw"}) {
        ASSERT_TRUE(fs::exists(name)) << name;
        tables += fs::file_size(name);
    }
    const std::uint64_t held = sizeof(zirta_global) + record_bytes(*g) + tables;
    const std::uint64_t estimate = case_memory(*g, rs);
    EXPECT_GE(estimate, held);
    EXPECT_LT(estimate, 10 * held) << "tables " << tables << " bytes, state " << held - tables;
}
