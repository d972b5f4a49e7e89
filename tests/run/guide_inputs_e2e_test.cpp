// Inputs the user guide (docs/USAGE.md) gives to copy, run as they stand: its awk lines that split one
// precipitation total into rain and snow by the air temperature ("Rain and snow"), on a day of the
// example's forcing whose phase changes around the threshold, and its top organic layer of moss and
// humus ("Choosing the soil"), as the organic class and as its user soil block, under the forest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/guide_text.hpp"
#include "support/run_folder.hpp"

namespace {

using zirta::test::block;
using zirta::test::guide_text;
using zirta::test::lines_of;
using zirta::test::RunFolder;

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

std::string joined(const std::vector<std::string>& w) {
    std::string s;
    for (const std::string& x : w) s += (s.empty() ? "" : " ") + x;
    return s;
}

double num(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

// The example's input file of `point` with its meteorological file and table names as they are, and
// its soil layers (the lines from "! soil layers" through the single layer's) replaced by `layers`.
std::string input_with_layers(const std::string& point, const std::string& layers) {
    const std::vector<std::string> in =
        lines_of(zirta::test::read_file(std::string(ZIRTA_SOURCE_DIR) + "/examples/" + point + "/input.txt"));
    std::string out;
    for (std::size_t k = 0; k < in.size(); ++k) {
        if (in[k].find("! soil layers") != std::string::npos) {
            out += layers;
            ++k;  // the single layer of the example
            continue;
        }
        out += in[k] + "\n";
    }
    return out;
}

}  // namespace

// 8 May 2006, 06:00 to 05:00 the next day: rain and snow fall at 0 to 6 °C. Its two streams put
// together as one total in the first stream, the guide's lines (threshold 1.0 °C) give snow in the
// second stream at or below 1 °C and rain in the first above it, every other value as it was, and
// leave a record without an air temperature and one without an amount as they were. The program runs
// the split file, and its main table shows each record's fall in its stream and type.
TEST(GuideInputs, RainSnowSplitByTheAirTemperature) {
    const std::string lines = block(guide_text("rain-snow split"), "sh");
    ASSERT_NE(lines.find("t=1.0"), std::string::npos) << lines;
    RunFolder dir("zirta_guide_split");
    ASSERT_TRUE(zirta::test::write_col_de_porte_met(dir, "season.met", 5263, 5286));
    const std::vector<std::string> season = dir.lines("season.met");
    ASSERT_EQ(season.size(), 3u + 24u);
    const std::size_t no_air = 3 + 13, no_amount = 3 + 15;  // 8 May 19:00 (snow), 21:00 (snow)
    std::string total;
    for (std::size_t k = 0; k < season.size(); ++k) {
        if (k < 3) {
            total += season[k] + "\n";
            continue;
        }
        std::vector<std::string> w = words(season[k]);
        const double sum = num(w[9]) + num(w[11]);
        char amount[32];
        std::snprintf(amount, sizeof amount, "%.5f", sum);
        w[9] = amount;
        w[10] = sum > 0.0 ? "2" : "1";
        w[11] = "0.00000";
        w[12] = "1";
        if (k == no_air) w[5] = "-9999.0";
        if (k == no_amount) w[9] = "-9999.0";
        total += joined(w) + "\n";
    }
    dir.write("total.met", total);
    const auto split = zirta::test::run_process("/bin/sh", {"-c", lines}, dir.path());
    ASSERT_EQ(split.status, 0) << split.err;
    const std::vector<std::string> given = lines_of(total), got = dir.lines("split.met");
    ASSERT_EQ(got.size(), given.size());
    int snow = 0, rain = 0;
    for (std::size_t k = 0; k < got.size(); ++k) {
        SCOPED_TRACE(given[k]);
        const std::vector<std::string> g = words(given[k]), s = words(got[k]);
        if (k < 3 || k == no_air || k == no_amount || num(g[9]) <= 0.0) {
            EXPECT_EQ(got[k], given[k]);
            continue;
        }
        ASSERT_EQ(s.size(), g.size());
        for (std::size_t c = 0; c < g.size(); ++c) {
            if (c < 9 || c > 12) {
                EXPECT_EQ(s[c], g[c]) << "column " << c + 1;
            }
        }
        const bool cold = num(g[5]) <= 1.0;
        EXPECT_EQ(num(s[9]), cold ? 0.0 : num(g[9]));
        EXPECT_EQ(s[10], cold ? "1" : "2");
        EXPECT_EQ(num(s[11]), cold ? num(g[9]) : 0.0);
        EXPECT_EQ(s[12], cold ? "3" : "1");
        (cold ? snow : rain) += 1;
    }
    EXPECT_GE(snow, 8);
    EXPECT_GE(rain, 8);

    std::string input = zirta::test::read_file(std::string(ZIRTA_SOURCE_DIR) + "/examples/col-de-porte/input.txt");
    input.replace(input.find("col_de_porte.met "), 17, "split.met        ");
    dir.write("in.txt", input);
    const auto run = dir.run({"in.txt"});
    ASSERT_EQ(run.status, 0) << run.out;
    // Main-table rows: Prec (characters 57-64), PT (65-69), Prec2 (70-77), PT2 (78-82).
    int rows = 0;
    for (const std::string& row : dir.lines("cdp_main.out")) {
        if (row.size() != 365 || (row.rfind("2006 128  17", 0) != 0 && row.rfind("2006 129   3", 0) != 0)) continue;
        ++rows;
        const bool at_17 = row.rfind("2006 128  17", 0) == 0;  // 0.45 °C: 3.29 mm of snow
        EXPECT_EQ(row.substr(56, 26), at_17 ? "    0.00    1    3.29    3" : "    0.05    2    0.00    1") << row;
    }
    EXPECT_EQ(rows, 2);
}

// The guide's organic top layer, 0.1 m over the example's sandy loam under the forest, through two
// January days: as the organic class 113 and as the user soil HUMU of its block (read as the user
// soil file the layer lines name), each runs, and the nodes of the top 0.1 m are peat (PT) over the
// silty sand (SM) of the sandy loam, their water within the porosity of their soil.
TEST(GuideInputs, TopOrganicLayerAsClassAndAsUserSoil) {
    const std::string layers = guide_text("organic layer"), soil = guide_text("user soil HUMU");
    const std::string by_class = block(layers, "", 0), by_user_soil = block(layers, "", 1), humu = block(soil, "");
    ASSERT_NE(by_class.find("113 0.1"), std::string::npos) << layers;
    ASSERT_NE(by_user_soil.find("usersoil.txt"), std::string::npos) << layers;
    ASSERT_EQ(lines_of(humu).size(), 24u) << soil;  // a block of the user soil file
    for (const std::string& lines : {by_class, by_user_soil}) {
        SCOPED_TRACE(lines);
        const bool user = lines.find("HUMU") != std::string::npos;
        RunFolder dir("zirta_guide_organic");
        ASSERT_TRUE(zirta::test::write_col_de_porte_met(dir, "col_de_porte.met", 2500, 2547));
        dir.write("usersoil.txt", humu);
        dir.write("input.txt", input_with_layers("forest", lines));
        const auto run = dir.run({"input.txt"});
        ASSERT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(run.out.find("User soil name  HUMU") != std::string::npos, user) << run.out;
        int peat = 0, sand = 0;
        double second_node = -1.0;  // water of the second node after the first record, its ice as liquid
        for (const std::string& line : dir.lines("forest_nodes.out")) {
            const std::vector<std::string> w = words(line);
            if (w.size() != 13 || w[0] != "2006") continue;
            const double depth = num(w[6]), liquid = num(w[8]);  // m; volume fraction
            const bool top = depth <= 0.1 + 0.01;                // a node's depth moves with frost heave
            EXPECT_EQ(w[5], top ? "PT" : "SM") << line;
            EXPECT_LE(liquid, top ? (user ? 0.93 : 0.766) : 0.41) << line;  // the soil's porosity
            // (The January column starts frozen: its ice takes 1/0.917 of the volume of its water.)
            if (w[4] == "2" && second_node < 0.0) second_node = liquid + 0.917 * num(w[9]);
            (top ? peat : sand) += 1;
        }
        EXPECT_GE(peat, 3 * 48);
        EXPECT_GE(sand, 3 * 48);
        // The column starts 30 % of the way from the residual water content (0.01, the peat class's)
        // to the saturated one: the user soil's porosity (0.93), not the peat class's (0.766).
        EXPECT_NEAR(second_node, 0.01 + 0.3 * ((user ? 0.93 : 0.766) - 0.01), 0.01);
    }
}
