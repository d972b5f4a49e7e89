// The real zirta on multi-point runs of land points stepped by one worker and by several
// (ZIRTA_THREADS): every table, the message file, the standard output and the carry-over files
// are byte for byte those of the sequential run, also when a point stops the run part-way; and each
// site of a multi-point run writes what it writes when it runs alone, whichever sites precede it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_folder.hpp"
#include "support/run_process.hpp"

namespace {

namespace fs = std::filesystem;
using zirta::test::read_file;
using zirta::test::RunFolder;

// Land site records (case id, point id, slope, aspect, top soil type over soil type 4); point 99
// has no meteorological block; the last is a lake (water code 1, low-vegetation class 15), which
// has no soil column and saves what the point before it left in its carry-over records.
const char* const three_land_points =
    "site records\n"
    "201 11 0 0 1325 0 -1 -1 0 0 0 0 0 0 0 0 2 999 0 2 3 30 UNK_ 4 170 UNK_\n"
    "202 99 0 0 1325 0 -1 -1 0 0 0 0 0 0 0 0 2 999 0 1 3 200 UNK_\n"
    "203 22 12 180 1325 0 -1 -1 0 0 0 0 0 0 0 0 2 999 0 2 6 20 UNK_ 4 180 UNK_\n"
    "204 33 25 90 1325 0 -1 -1 0 0 0 0 0 0 0 0 2 999 0 2 1 50 UNK_ 4 150 UNK_\n"
    "205 11 0 0 1325 1 -1 -1 15 0 0 0 0 0 0 0 1 999 0 0\n";

// Every file a run leaves in `dir` (the standard output under "stdout"), by name.
std::map<std::string, std::string> run_files(const RunFolder& dir, const std::string& threads) {
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().filename() != "three_points.met" && e.path().filename() != "sites.txt" &&
            e.path().filename() != "in.inp" && e.path().filename() != "users.inp")
            fs::remove(e.path());
    const auto r = dir.run({"in.inp"}, {{"ZIRTA_THREADS", threads}});
    std::map<std::string, std::string> files;
    // The run time of the last line is the only thing allowed to differ.
    files["stdout"] = r.out.substr(0, r.out.rfind("total run time"));
    files["status"] = std::to_string(r.status);
    for (const auto& e : fs::directory_iterator(dir.path())) files[e.path().filename().string()] = read_file(e.path());
    return files;
}

void expect_same_files(const std::map<std::string, std::string>& one, const std::map<std::string, std::string>& two) {
    ASSERT_EQ(one.size(), two.size());
    for (const auto& [name, text] : one) {
        ASSERT_TRUE(two.count(name)) << name;
        EXPECT_TRUE(text == two.at(name)) << name << " differs between one and two workers";
    }
}

void land_points(const RunFolder& dir, const std::string& sites) {
    dir.write("three_points.met", zirta::test::met_first_records(zirta::test::data_path("runloop/three_points.met"), 6));
    dir.write("sites.txt", sites);
    // Every table on: node profiles, surface fluxes, vegetation every 60 min, snow.
    dir.write("in.inp", "three_points.met !\n0 1 2.0 -1\n-1.0 60.0 1 1 1 50 0\nsites.txt !\nusers.inp !\n");
}

}  // namespace

TEST(ParallelPoints, ThreeLandPointsAndALakeOnTwoWorkersWriteWhatOneWorkerWrites) {
    RunFolder dir("zirta_e2e_parallel");
    land_points(dir, three_land_points);
    const auto one = run_files(dir, "1");
    ASSERT_EQ(one.at("status"), "0") << one.at("stdout");
    EXPECT_EQ(one.at("stdout").substr(0, 35), " Running case 1 of 5 freq_id = 201\n");
    EXPECT_NE(one.at("inferred.out").find("Not finding met data        99"), std::string::npos);
    EXPECT_GT(one.at("three_points.grd").size(), 3u * 6u * 100u);
    EXPECT_GT(one.at("zirta_ro_soil.dat").size(), 0u);
    expect_same_files(one, run_files(dir, "2"));
}

// Points with short grass, tall grass and tundra after one another write on three workers what one
// writes.
TEST(ParallelPoints, LowVegetationPointsOnThreeWorkersWriteWhatOneWorkerWrites) {
    RunFolder dir("zirta_e2e_parallel_veg");
    land_points(dir, "site records\n"
                     "301 11 0 0 1325 0 -1 -1 2 60 0 0 0 0 0 0 2 999 0 2 3 30 UNK_ 4 170 UNK_\n"
                     "302 22 12 180 1325 0 -1 -1 7 40 1 0 0 0 0 0 2 999 0 2 6 20 UNK_ 4 180 UNK_\n"
                     "303 33 25 90 1325 0 -1 -1 9 0 0 0 0 0 0 0 2 999 0 2 1 50 UNK_ 4 150 UNK_\n"
                     "304 11 0 0 1325 0 -1 -1 7 999 999 0 0 0 0 0 2 999 0 1 3 200 UNK_\n");
    const auto one = run_files(dir, "1");
    ASSERT_EQ(one.at("status"), "0") << one.at("stdout");
    EXPECT_GT(one.at("three_points.vgt").size(), 4u * 6u * 191u);
    expect_same_files(one, run_files(dir, "3"));
}

// Canopy points over different soils, from 20:00 to the next morning (a canopy averages each record's
// optics with the last record's), write on three workers what one writes.
TEST(ParallelPoints, CanopyPointsStartingAtNightOnThreeWorkersWriteWhatOneWorkerWrites) {
    RunFolder dir("zirta_e2e_parallel_canopy");
    land_points(dir, "site records\n"
                     "401 11 0 0 1325 0 -1 -1 0 0 0 3 70 20 0 0 2 999 0 2 3 30 UNK_ 4 170 UNK_\n"
                     "402 22 12 180 1325 0 -1 -1 0 0 0 5 60 15 0 0 2 999 0 2 6 20 UNK_ 4 180 UNK_\n"
                     "403 33 25 90 1325 0 -1 -1 0 0 0 3 80 25 0 0 2 999 0 2 1 50 UNK_ 4 150 UNK_\n"
                     "404 11 0 0 1325 0 -1 -1 0 0 0 0 0 0 0 0 2 999 0 1 3 200 UNK_\n"
                     "405 22 0 0 1325 0 -1 -1 0 0 0 6 50 30 0 0 2 999 0 1 9 200 UNK_\n");
    // The records of each block from its 9th on (20:00 to 11:00): a header, two title lines, the records.
    std::string met;
    std::istringstream in(zirta::test::data_text("runloop/three_points.met"));
    for (std::string head; std::getline(in, head);) {
        const int n = std::stoi(head.substr(0, head.find(' ')));
        met += std::to_string(n - 8) + head.substr(head.find(' ')) + "\n";
        for (int i = 0; i < 2 + n; ++i) {
            std::string line;
            std::getline(in, line);
            if (i < 2 || i >= 2 + 8) met += line + "\n";
        }
    }
    dir.write("three_points.met", met);
    const auto one = run_files(dir, "1");
    ASSERT_EQ(one.at("status"), "0") << one.at("stdout");
    EXPECT_GT(one.at("three_points.vgt").size(), 4u * 6u * 191u);
    expect_same_files(one, run_files(dir, "3"));
}

TEST(ParallelPoints, APointThatStopsTheRunStopsItWhereTheSequentialRunStops) {
    // The third site record's user soil, a brick (class 22), has no dry thermal conductivity: its
    // initialisation stops the run; what the points before it wrote stays, nothing of the point after
    // it appears.
    std::string sites = three_land_points;
    sites += "206 11 0 0 1325 0 -1 -1 0 0 0 0 0 0 0 0 2 999 0 1 4 200 UNK_\n";
    const std::string third = "203 22 12 180 1325 0 -1 -1 0 0 0 0 0 0 0 0 2 999 0 2 6 20 UNK_ 4 180 UNK_";
    sites.replace(sites.find(third), third.size(),
                  "203 22 12 180 1325 0 -1 -1 0 0 0 0 0 0 0 0 2 999 0 2 -1 20 BRIK 4 180 UNK_");
    RunFolder dir("zirta_e2e_parallel");
    land_points(dir, sites);
    std::string brick = "BRIK\n22   soil code\n";
    for (int k = 2; k <= 22; ++k) brick += "999\n";
    dir.write("users.inp", brick + "free line\n");
    const auto one = run_files(dir, "1");
    ASSERT_EQ(one.at("status"), "1") << one.at("stdout");
    EXPECT_NE(one.at("stdout").find(" Running case 3 of 6 freq_id = 203"), std::string::npos);
    EXPECT_EQ(one.at("stdout").find(" Running case 4 of 6"), std::string::npos);
    expect_same_files(one, run_files(dir, "3"));
}

TEST(ParallelPoints, AWorkerCountThatIsNotAWholeNumberStopsTheRun) {
    RunFolder dir("zirta_e2e_parallel");
    land_points(dir, three_land_points);
    for (const char* bad : {"0", "two", "-2", "1.5", ""}) {
        SCOPED_TRACE(bad);
        const auto r = dir.run({"in.inp"}, {{"ZIRTA_THREADS", bad}});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find("ZIRTA_THREADS must be a whole number of workers"), std::string::npos) << r.out;
        EXPECT_FALSE(dir.has("three_points.zrt"));
    }
}

namespace {

// Records first..last of the example's season as the meteorological file of two points: point 1 as
// the records fell, point 2 without their rain and snow.
std::string wet_and_dry_met(const RunFolder& dir, int first, int last) {
    std::string met;
    for (int point : {1, 2}) {
        EXPECT_TRUE(zirta::test::write_col_de_porte_met(dir, "block.met", first, last, point == 2));
        std::istringstream in(dir.read("block.met"));
        std::string header;
        std::getline(in, header);
        std::istringstream values(header);
        std::vector<std::string> v;
        for (std::string x; values >> x;) v.push_back(x);
        v[5] = std::to_string(point);  // its point id
        v[6] = "2";                    // blocks in the file
        for (std::size_t k = 0; k < v.size(); ++k) met += (k > 0 ? " " : "") + v[k];
        met += "\n" + in.str().substr(header.size() + 1);
    }
    fs::remove(dir.file("block.met"));
    return met;
}

// The tables, the message file and the carry-over files of a multi-point run of the met file
// "sites.met" in `dir` (the flux table without the preamble its file opens with).
const std::vector<std::string> site_outputs = {"sites.zrt", "sites.grd", "sites.flx", "sites.vgt", "sites.snw",
                                               "inferred.out", "zirta_ro_soil.dat", "zirta_ro_times.dat"};
constexpr int flux_preamble_lines = 8;

std::string without_preamble(const std::string& flux) {
    std::size_t at = 0;
    for (int k = 0; k < flux_preamble_lines && at != std::string::npos; ++k) at = flux.find('\n', at) + 1;
    return flux.substr(at);
}

}  // namespace

// Each site of a multi-point run starts as its own, whatever the site before it left (low vegetation's
// first leaf area and the water and snow it holds, the snowpack's grain statistics that the carry-over
// saves, the canopy's optics that a night's first record averages with): sites under a snowfall and
// dry, under an evergreen and a deciduous canopy, short and tall grass, bare ground and a lake, from
// 20:00 to the next midday, write one after another what each writes alone, on one worker and on three.
TEST(ParallelPoints, EachSiteOfAMultiPointRunWritesWhatItWritesAlone) {
    const std::vector<std::string> sites = {
        "501 1 0 0 1325 0 -1 -1 0 0 0 3 70 20 0 0 2 999 0 2 3 30 UNK_ 4 170 UNK_",      // evergreen, snow
        "502 2 0 0 1325 0 -1 -1 2 60 0 0 0 0 0 0 2 999 0 2 6 20 UNK_ 4 180 UNK_",       // short grass, dry
        "503 2 12 180 1325 0 -1 -1 0 0 0 5 60 15 0 0 2 999 0 2 1 50 UNK_ 4 150 UNK_",   // deciduous, dry
        "504 1 25 90 1325 0 -1 -1 7 40 1 0 0 0 0 0 2 999 0 1 3 200 UNK_",                // tall grass, snow
        "505 1 0 0 1325 0 -1 -1 2 80 0 0 0 0 0 0 2 999 0 1 3 200 UNK_",                 // short grass, snow
        "506 2 0 0 1325 0 -1 -1 0 0 0 0 0 0 0 0 2 999 0 1 7 100 NA__",                  // bare, dry
        "507 1 0 0 1325 1 -1 -1 15 0 0 0 0 0 0 0 1 999 0 0",                            // lake, snow
        "508 2 5 270 1325 0 -1 -1 0 0 0 3 50 10 0 0 2 999 0 1 4 200 UNK_",              // evergreen, dry
    };
    // 27 November 2005 20:00 to 28 November 13:00: 12 cm of snow through the night, then the sun.
    constexpr int first = 1317, last = 1334;
    const std::string input = "sites.met !\n0 1 2.0 -1\n-1.0 60.0 1 1 1 50 0\nsites.txt !\nusers.inp !\n";
    auto run = [&](const RunFolder& dir, const std::vector<std::string>& records, const std::string& threads) {
        dir.write("sites.met", wet_and_dry_met(dir, first, last));
        std::string complex = "site records\n";
        for (const std::string& r : records) complex += r + "\n";
        dir.write("sites.txt", complex);
        dir.write("in.inp", input);
        const auto r = dir.run({"in.inp"}, {{"ZIRTA_THREADS", threads}});
        EXPECT_EQ(r.status, 0) << r.out;
        std::map<std::string, std::string> files;
        for (const std::string& name : site_outputs) files[name] = dir.has(name) ? dir.read(name) : "";
        return files;
    };
    std::map<std::string, std::string> alone;
    for (std::size_t k = 0; k < sites.size(); ++k) {
        RunFolder dir("zirta_e2e_site_alone");
        auto files = run(dir, {sites[k]}, "1");
        if (k > 0) files["sites.flx"] = without_preamble(files["sites.flx"]);
        for (const auto& [name, text] : files) alone[name] += text;
    }
    EXPECT_GT(alone.at("sites.snw").size(), 4u * 18u * 190u);  // snow on the wet sites
    EXPECT_GT(alone.at("sites.vgt").size(), 5u * 18u * 190u);
    for (const std::string threads : {"1", "3"}) {
        SCOPED_TRACE(threads);
        RunFolder dir("zirta_e2e_sites");
        const auto together = run(dir, sites, threads);
        for (const std::string& name : site_outputs)
            EXPECT_TRUE(together.at(name) == alone.at(name)) << name << " differs from the sites run alone";
    }
}
