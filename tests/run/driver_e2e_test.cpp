// The real zirta on small runs of open-water points (a complete model step) and on runs that stop
// before any step: the tables, the standard output, the message file and what becomes of the
// carry-over files.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "run/carry_over.hpp"
#include "support/run_folder.hpp"

namespace {

namespace fs = std::filesystem;
using zirta::test::RunFolder;

// Standard output that ends the run normally: `before`, an empty line and the run time.
void expect_normal_end(const zirta::test::ProcessResult& r, const std::string& before) {
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(std::regex_match(r.out, std::regex(std::regex_replace(before, std::regex(R"([.^$|()\[\]{}*+?\\])"),
                                                                      R"(\$&)") +
                                                   "\ntotal run time: +[0-9.E+-]+\n")))
        << r.out;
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

std::size_t count_width(const std::vector<std::string>& lines, std::size_t from, std::size_t width) {
    std::size_t n = 0;
    for (std::size_t k = from; k < lines.size(); ++k) n += lines[k].size() == width;
    return n;
}

// A single point made open water by low-vegetation class 15.
std::string open_water_input(const std::string& switches) {
    return "lake.met !\n"
           "0 0 2.0 -1\n" +
           switches +
           "\n1\nlake.zrt !\nlake.grd !\nlake.flx !\nlake.vgt !\nlake.snw !\n0 0\n0.001\n0\n0 999\n0\n"
           "15\n999\n999\n999\n999\n0\n1\n103 2.0\nn\nn\n";
}

// Site records of open-water points (surface code 1, low-vegetation class 15): case id, point id.
std::string sites(const std::vector<std::pair<int, int>>& ids) {
    std::string s = "site records\n";
    for (auto [freq, point] : ids)
        s += std::to_string(freq) + " " + std::to_string(point) + " 0 0 1325 1 -1 -1 15 0 0 0 0 0 0 0 2 999 0 0\n";
    return s;
}

std::string multi_input(const std::string& met, int infer_test, int window) {
    return met + " !\n" + std::to_string(infer_test) + " 1 2.0 " + std::to_string(window) +
           "\n-1.0 0 0 1 0 50 0\nsites.txt !\nusers.inp !\n";
}

}  // namespace

TEST(DriverEndToEnd, SingleOpenWaterPointWritesEveryTableAndDropsItsCarryOver) {
    RunFolder dir("zirta_e2e_lake");
    dir.copy_data("runloop/autumn24.met", "lake.met");
    dir.write("in.inp", open_water_input("-1.0 20.0 1 1 1 50 0"));
    const auto r = dir.run();
    expect_normal_end(r, dusk(1) + absent(1));
    const auto main = dir.lines("lake.zrt");
    ASSERT_EQ(main.size(), 3u + 24u);
    EXPECT_EQ(main[0].substr(0, 21), "         1     24  43");
    EXPECT_EQ(count_width(main, 1, 365), 1u + 24u);
    EXPECT_EQ(main[3].substr(0, 16), "2005 275  12   0");
    const auto veg = dir.lines("lake.vgt");
    ASSERT_EQ(veg.size(), 3u + 1u + 23u * 3u);  // 20-minute rows in hourly records
    EXPECT_EQ(veg[0].substr(11, 10), "    70  16");
    EXPECT_EQ(count_width(veg, 1, 191), 1u + 70u);
    EXPECT_EQ(dir.lines("lake.flx").size(), 8u);  // the preamble: no flux rows for open water
    EXPECT_EQ(dir.read("lake.grd"), "");          // no node lines for open water
    EXPECT_EQ(dir.lines("lake.snw")[1].substr(0, 9), "      doy");
    EXPECT_EQ(dir.read("inferred.out"), dusk_noted(1));
    // An open-water run does not keep its carry-over output.
    for (const char* name : {"temp_soil.dat", "temp_times.dat", "zirta_ro_soil.dat", "zirta_ro_times.dat"})
        EXPECT_FALSE(dir.has(name)) << name;
}

// A lake near the pole in January, under still air at -20 C in the polar night: the law of latitude
// and month gives water at 248.24 K, which the main table reported as the water temperature. Water is
// no colder than its freezing point: 273.15 K, said once in the message file. A given metre of ice
// was not used (0.0319 m after the first hour, as without it); it is now the lake's ice at the start,
// and grows under a millimetre an hour through its metre.
TEST(DriverEndToEnd, PolarLakeInJanuary) {
    std::string met = "3 32 89.90 5.77 10.0 1 1 0.0 1.0 -9999.0 2.0\nA lake near the pole\n"
                      "Year JD Hr M APres ATemp RH WnSp WDir Prec PT Prec2 PT2 LCAmt LCHt LCT MCAmt MCHt MCT HCAmt "
                      "HCHt HCT STot SDir SDif UpSol IR IRUp SZen SAz Snow Grtemp\n";
    for (int hour = 0; hour < 3; ++hour)
        met += "2006 10 " + std::to_string(hour) +
               " 0 1000.0 -20.0 80.0 2.0 -9999.0 0.0 1 0.0 1 -9999.0 -9999.0 -9999.0 -9999.0 -9999.0 -9999.0 "
               "-9999.0 -9999.0 -9999.0 0.0 -9999.0 -9999.0 -9999.0 200.0 -9999.0 -9999.0 -9999.0 -9999.0 -9999.0\n";
    const auto field = [](const std::string& row, std::size_t from) { return std::stod(row.substr(from, 8)); };
    for (const double given : {0.0, 1.0}) {
        SCOPED_TRACE(given);
        RunFolder dir("zirta_e2e_polar_lake");
        dir.write("lake.met", met);
        std::string in = open_water_input("-1.0 0 0 0 0 50 0");
        in.replace(in.find("\n0 999\n0\n"), 9, "\n0 999\n" + std::to_string(given) + "\n");
        dir.write("in.inp", in);
        expect_normal_end(dir.run(), absent(1));
        const auto main = dir.lines("lake.zrt");
        ASSERT_EQ(main.size(), 3u + 3u);
        double ice = given;
        for (std::size_t k = 3; k < main.size(); ++k) {
            SCOPED_TRACE(main[k]);
            EXPECT_EQ(field(main[k], 228), 273.15);  // the water temperature
            const double grown = field(main[k], 220);
            if (given > 0.0) {
                EXPECT_GT(grown, ice);
                EXPECT_LT(grown, ice + 0.0006);  // Stefan's law through a metre of ice: 0.51 mm an hour
            } else {
                EXPECT_GT(grown, 0.03);
            }
            ice = grown;
        }
        EXPECT_EQ(dir.read("inferred.out"),
                  "Open water of freq_id 1 at latitude 89.9: the water temperature law of latitude and month gives "
                  "248.24 K on year 2006, day 10, below the 273.15 K at which its water freezes; the water is taken "
                  "at 273.15 K in every record where the law falls below it\n");
    }
}

// Open water at 60 N under the example's forcing from 28 March to 2 April 2006, under the 0.25 m of
// ice a winter there grows: the law of latitude and month takes the water above freezing from 1 April.
// The ice stays, the water under it at its melting point, and thins by Stefan's law with the air; no
// record loses more than 3 cm of it. (Taken open by the calendar, the 0.25 m vanished at 1 April
// 00:00 in one record.)
TEST(DriverEndToEnd, LakeIceOutlastsTheMonthItsWaterTurnsWarm) {
    RunFolder dir("zirta_e2e_lake_april");
    constexpr int first = 4297, last = 4417;  // 28 March 2006 00:00 to 2 April 23:00
    ASSERT_TRUE(zirta::test::write_col_de_porte_met(dir, "lake.met", first, last));
    std::string met = dir.read("lake.met");
    const std::size_t lat = met.find(" 45.30 ");
    ASSERT_NE(lat, std::string::npos);
    met.replace(lat, 7, " 60.00 ");
    dir.write("lake.met", met);
    std::string in = open_water_input("-1.0 0 0 0 0 50 0");
    in.replace(in.find("\n0 999\n0\n"), 9, "\n0 999\n0.25\n");
    dir.write("in.inp", in);
    // (Two measured values of these records are light by night the run sets to 0.)
    expect_normal_end(dir.run(), " STot of point 1: 2 measured values (the largest 0.8 W/m2) were set to 0, the sun "
                                 "computed for their time stamp being below the horizon; each is named in inferred.out. "
                                 "In 1 of them the sun was above the horizon at the start of the record's period (its "
                                 "time stamp is the end of the period): light before sunset. In 1 of them the sun "
                                 "stayed more than 6 degrees below the horizon, with at most 10 W/m2: a pyranometer's "
                                 "offset by night.\n" +
                                     absent(1));
    const auto main = dir.lines("lake.zrt");
    ASSERT_EQ(main.size(), 3u + (last - first + 1));
    const auto field = [](const std::string& row, std::size_t from) { return std::stod(row.substr(from, 8)); };
    double ice = 0.25;
    bool april = false;
    for (std::size_t k = 3; k < main.size(); ++k) {
        SCOPED_TRACE(main[k]);
        april = april || main[k].substr(0, 8) == "2006  91";
        const double now = field(main[k], 220);
        EXPECT_LT(ice - now, 0.03);
        EXPECT_GT(now, 0.2);                      // the ice lasts the six days
        EXPECT_EQ(field(main[k], 228), 273.15);  // the water under it at its melting point
        ice = now;
    }
    EXPECT_TRUE(april);
}

TEST(DriverEndToEnd, MultiPointRunAndItsContinuation) {
    RunFolder dir("zirta_e2e_multi");
    dir.copy_data("runloop/three_points.met", "three_points.met");
    dir.write("sites.txt", sites({{101, 11}, {102, 99}, {103, 33}}));
    dir.write("in.inp", multi_input("three_points.met", 0, -1));
    auto r = dir.run();
    const std::string missing = "freq_id       102 Not finding met data        99 in three_points.met";
    expect_normal_end(r, " Running case 1 of 3 freq_id = 101\n" + dusk(11) + absent(11) + missing +
                             "\n Running case 3 of 3 freq_id = 103\n" + dusk(33) + absent(33));
    EXPECT_EQ(dir.read("inferred.out"), dusk_noted(11) + missing + "\n" + dusk_noted(33));
    for (const char* name : {"three_points.zrt", "three_points.flx"}) EXPECT_TRUE(dir.has(name));
    for (const char* name : {"three_points.grd", "three_points.vgt", "three_points.snw"})
        EXPECT_FALSE(dir.has(name));
    EXPECT_EQ(dir.lines("three_points.zrt").size(), 2u * 27u);
    // The last site record ran: its carry-over output is kept, a section of 15 records per point
    // (an open-water point has no soil nodes, nor a pack here).
    EXPECT_FALSE(dir.has("temp_soil.dat"));
    auto open_water = std::make_unique<zirta::zirta_global>();
    const auto block = static_cast<std::uintmax_t>(zirta::carry_block_bytes(0, 0) + zirta::carry_handover_bytes(*open_water));
    EXPECT_EQ(fs::file_size(dir.path() / "zirta_ro_soil.dat"), 2u * (4u + 15u * block));
    EXPECT_EQ(fs::file_size(dir.path() / "zirta_ro_times.dat"), 2u * (4u + 15u * 36u));

    // Continue from the last saved records with the 10 hours that follow.
    dir.copy_data("runloop/three_points_next.met", "next.met");
    dir.write("in.inp", multi_input("next.met", 1, 100));
    r = dir.run();
    expect_normal_end(r, " Running case 1 of 3 freq_id = 101\n" + absent(11) +
                             "freq_id       102 Not finding met data        99 in next.met\n Running case 3 of 3 "
                             "freq_id = 103\n" +
                             absent(33));
    const auto main = dir.lines("next.zrt");
    ASSERT_EQ(main.size(), 2u * (3u + 11u));
    EXPECT_EQ(main[3].substr(0, 16), "2005 276  11   0");  // row 1: the restored last record of the day
    EXPECT_EQ(main[4].substr(0, 16), "2005 276  12   0");
    EXPECT_EQ(main[17].substr(0, 16), "2005 276  11   0");
    EXPECT_EQ(fs::file_size(dir.path() / "zirta_ro_soil.dat"), 2u * (4u + 10u * block));

    // A last site record without a block drops the carry-over output.
    dir.write("sites.txt", sites({{101, 11}, {102, 99}}));
    dir.write("in.inp", multi_input("three_points.met", 0, -1));
    fs::remove(dir.path() / "zirta_ro_soil.dat");
    fs::remove(dir.path() / "zirta_ro_times.dat");
    r = dir.run();
    expect_normal_end(r, " Running case 1 of 2 freq_id = 101\n" + dusk(11) + absent(11) + missing + "\n");
    for (const char* name : {"temp_soil.dat", "temp_times.dat", "zirta_ro_soil.dat", "zirta_ro_times.dat"})
        EXPECT_FALSE(dir.has(name)) << name;
}

// Blank lines among the site records (and after the last) hold no case: they are not counted in
// " Running case K of N" (N was the number of lines after the title).
TEST(DriverEndToEnd, BlankLinesAmongSiteRecordsAreNoCases) {
    RunFolder dir("zirta_e2e_blank_sites");
    dir.write("three_points.met", zirta::test::met_first_records(zirta::test::data_path("runloop/three_points.met"), 3));
    std::string records = sites({{101, 11}, {102, 22}, {103, 33}});
    records.insert(records.find("102 22"), "\n   \n");
    dir.write("sites.txt", records + "\n");
    dir.write("in.inp", multi_input("three_points.met", 0, -1));
    expect_normal_end(dir.run(), " Running case 1 of 3 freq_id = 101\n" + absent(11) +
                                     " Running case 2 of 3 freq_id = 102\n" + absent(22) +
                                     " Running case 3 of 3 freq_id = 103\n" + absent(33));
    EXPECT_EQ(dir.lines("three_points.zrt").size(), 3u * (3u + 3u));
}

TEST(DriverEndToEnd, RunsThatStopOrRunNoCase) {
    RunFolder dir("zirta_e2e_stops");
    dir.copy_data("runloop/autumn24.met", "lake.met");

    // The point id of the input has no block.
    std::string in = open_water_input("-1.0 0 0 0 0 50 0");
    in.replace(in.find("\n1\nlake.zrt"), 3, "\n7\n");
    dir.write("in.inp", in);
    auto r = dir.run();
    EXPECT_EQ(r.out, " The meteorological file lake.met holds no block of point id 7 (its blocks: 1).\n"
                     " Something wrong with input meteorological file, stopping.\n");
    EXPECT_EQ(r.status, 1);

    // A table that cannot be opened.
    in = open_water_input("-1.0 0 0 0 0 50 0");
    in.replace(in.find("lake.zrt"), 8, "no/lake.zrt");
    dir.write("in.inp", in);
    r = dir.run();
    EXPECT_EQ(r.out, " Error opening main output, error =   2\n\nno/lake.zrt\n"
                     "!!! The file no/lake.zrt cannot be written: its folder does not exist, stopping. !!!\n");
    EXPECT_EQ(r.status, 1);

    // An unknown run mode runs no case and ends normally without carry-over output.
    dir.write("in.inp", "lake.met !\n0 2 2.0 -1\n-1.0 0 0 1 0 50 0\n");
    r = dir.run();
    expect_normal_end(r, " Model does not recognize single_multi_flag input of =   2\n");
    EXPECT_FALSE(dir.has("temp_soil.dat"));

    // A complex file with its title only: no case; the flux table still gets its preamble.
    dir.write("sites.txt", "site records\n");
    dir.write("in.inp", multi_input("lake.met", 0, -1));
    r = dir.run();
    expect_normal_end(r, "");
    EXPECT_EQ(dir.lines("lake.flx").size(), 8u);
    EXPECT_EQ(dir.read("lake.zrt"), "");
    EXPECT_FALSE(dir.has("zirta_ro_soil.dat"));
}
