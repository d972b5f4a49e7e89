#include "run/input_file.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/fatal.hpp"
#include "common/numeric.hpp"

namespace zirta {
namespace {

// Records 1 to 14 of a single land point on a fresh start (water flag 0).
std::string head(const std::string& record2 = "0 0 2.0 1", const std::string& record12 = "0") {
    return "site.met ! met\n" + record2 + "\n-1.0 30 1 0 1 50 1\n7\nmain.out!\nnode.out!\nflux.out!\nveg.out!\nsnow.out!\n" +
           "10 -20\n0.01\n" + record12 + "\n0.2 0.05\n0.01\n";
}

struct Read {
    std::unique_ptr<zirta_global> g = std::make_unique<zirta_global>();
    RunSettings rs;
};

Read read(const std::string& text) {
    Read r;
    clear_run_flags(*r.g, r.rs);
    RecordReader in = reader_from_text(text, "in.inp");
    read_input_records(*r.g, r.rs, in);
    return r;
}

// The lines of a stop between its empty first and last lines, joined by line ends.
std::string stop_text(const std::string& text) {
    try {
        read(text);
    } catch (const FatalStop& s) {
        if (s.lines.size() < 3 || !s.lines.front().empty() || !s.lines.back().empty()) return "?";
        std::string t;
        for (std::size_t k = 1; k + 1 < s.lines.size(); ++k) t += (k > 1 ? "\n" : "") + s.lines[k];
        return t;
    }
    return "no stop";
}

void expect_layers(const zirta_global& g, std::vector<std::pair<int32, double>> want) {
    ASSERT_EQ(g.nlayers, static_cast<int32>(want.size()));
    for (int32 i = 1; i <= g.nlayers; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g.soiltype(i), want[static_cast<std::size_t>(i - 1)].first);
        EXPECT_NEAR(g.lthick(i), want[static_cast<std::size_t>(i - 1)].second, 1e-12);
    }
}

TEST(InputFile, LandPointValues) {
    const auto r = read(head() + "0\n0\n2\n7 0.5\n103 1.5\nY\n2\n0 5\n1 -100\ny\n1\n0.5 -0.2\n");
    const zirta_global& g = *r.g;
    EXPECT_EQ(r.rs.met_file, "site.met");
    EXPECT_EQ(g.infer_test, 0);
    EXPECT_EQ(g.istart, 1);
    EXPECT_EQ(g.oldpos, 1);
    EXPECT_EQ(g.mgap, 2.0);
    EXPECT_EQ(r.rs.output_window, 1);
    EXPECT_EQ(g.gwl, -1.0);
    EXPECT_EQ(r.rs.veg_print, 30.0);
    EXPECT_EQ(r.rs.NPRINT, 1);
    EXPECT_EQ(r.rs.FLPRINT, 0);
    EXPECT_EQ(r.rs.SPRINT, 1);
    EXPECT_EQ(r.rs.FROZEN, 50);
    EXPECT_EQ(g.mstflag, 1);
    EXPECT_EQ(g.vitd_index, 7);
    EXPECT_EQ(g.freq_id, 1);  // from the reset
    EXPECT_EQ(r.rs.main_out, "main.out");
    EXPECT_EQ(r.rs.snow_out, "snow.out");
    EXPECT_EQ(r.rs.user_soil_file, "zirtausersoil.inp");
    EXPECT_EQ(g.slope, 10.0);
    EXPECT_EQ(g.aspect, -20.0);
    EXPECT_EQ(g.sloper, round(10.0 * 3.141592654 / 180.0, 20));
    EXPECT_EQ(g.rough, 0.01);
    EXPECT_EQ(g.hsaccum, 0.2);
    EXPECT_EQ(g.iswe, 0.05);
    EXPECT_EQ(g.hi, 0.01);
    EXPECT_EQ(g.water_flag, 0);
    EXPECT_EQ(g.vegl_type, 0);
    EXPECT_EQ(g.vegh_type, 0);
    EXPECT_EQ(g.isigfl, 999.0);  // reset values stay without vegetation
    EXPECT_EQ(g.isigfh, 0.0);
    expect_layers(g, {{7, 0.5}, {7, 1.5}});  // USDA class 3 (sandy loam) is silty sand
    EXPECT_EQ(g.sclass(1), "USCS");
    EXPECT_EQ(g.sclass(2), "USDA");
    EXPECT_EQ(r.rs.TTEST, "Y");
    EXPECT_EQ(r.rs.ntemps, 2);
    EXPECT_EQ(g.tm(1), 5.0 + 273.15);
    EXPECT_EQ(g.tm(2), -100.0 + 273.15);  // |T| = 100 is accepted
    EXPECT_EQ(g.zti(2), 1.0);
    EXPECT_EQ(r.rs.nmoist, 1);
    EXPECT_EQ(g.sm(1), -0.2);  // no lower bound
    EXPECT_EQ(g.zm(1), 0.5);
}

TEST(InputFile, RunFlagsAndModes) {
    // A continuation ends after record 12: nothing of 13 to 20 is read.
    auto r = read("m.met !\n1 0 3 0\n-1 0 0 0 0 50 0\n4\na!\nb!\nc!\nd!\ne!\n0 0\n0\n0\n");
    EXPECT_EQ(r.g->istart, 2);
    EXPECT_EQ(r.g->oldpos, 1);
    EXPECT_EQ(r.g->hsaccum, 0.0);
    EXPECT_EQ(r.g->nlayers, 0);
    EXPECT_EQ(r.rs.TTEST, "n");

    // Multi point: the complex and user soil file names; no per-point records.
    r = read("m.met !\n0 1 3 0\n-1 0 0 0 0 50 0\nsites.txt ! complex\nmy soils.inp ! user soils\n");
    EXPECT_EQ(r.g->single_multi_flag, 1);
    EXPECT_EQ(r.rs.complex_file, "sites.txt");
    EXPECT_EQ(r.rs.user_soil_file, "my soils.inp");

    // The cleared run flags.
    zirta_global g;
    RunSettings rs;
    g.mflag = -999;
    g.biome_source = 1000;
    g.met_count = 4;
    rs.user_soil_file = "x";
    clear_run_flags(g, rs);
    EXPECT_EQ(g.mflag, 0.0);
    EXPECT_EQ(g.biome_source, 0);
    EXPECT_EQ(g.met_count, 0);
    EXPECT_EQ(rs.user_soil_file, "zirtausersoil.inp");
}

TEST(InputFile, WaterBodyOfRecord12) {
    struct Case { const char* records; int32 water_flag; double second; };
    for (const Case& c : {Case{"1\n1\n999\n0", 1, 9.98}, Case{"1\n2\n999\n0", 2, 2.98}, Case{"1\n3\n999.000001\n0", 1, 2.98},
                          Case{"1\n1\n5\n0", 1, 4.98}}) {
        SCOPED_TRACE(c.records);
        // Records 15 to 20 are absent: a water body does not read them.
        const auto r = read(head("0 0 2.0 1", c.records));
        EXPECT_EQ(r.g->water_flag, c.water_flag);
        expect_layers(*r.g, {{26, 0.02}, {26, c.second}, {7, 1.0}});
        EXPECT_EQ(r.g->hi, 0.01);
    }
}

TEST(InputFile, VegetationCodes) {
    struct Case {
        const char* veg;  // records 15 and 16
        int32 vegl_type, veg_flagl, vegh_type, veg_flagh, water_flag, biome_source, new_vtl, new_vth;
    };
    const char* low = "\n0.5\n0.9\n0.8\n0.3\n";
    const char* can = "\n12 0.7\n1 4 0.8 3 0.1 0.05 0.9 0.97\n1 2 0.8 3 0.1 0.05 0.9 0.97\n1 1 0.8 3 0.1 0.05 0.9 0.97\n";
    auto v = [&](const std::string& l, const std::string& c) {
        return (l == "0" ? l + "\n" : l + low) + (c == "0" ? c + "\n" : c + can);
    };
    const Case cases[] = {
        {"", 0, 0, 0, 0, 0, 0, 0, 0},
        {"own classes", 3, 1, 4, 1, 0, 0, 3, 4},
        {"MODIS 17 as low vegetation: water layers", 0, 0, 0, 0, 1, 1000, 17, 0},
        {"MODIS 17 as canopy: open water", 0, 0, 0, 0, 3, 1000, 0, 17},
        {"UMD 14 as low vegetation: open water", 0, 0, 0, 0, 3, 2000, 14, 0},
        {"UMD 14 as canopy: open water", 0, 0, 0, 0, 3, 2000, 0, 14},
        {"canopy 5 after MODIS low vegetation: none", 2, 1, 0, 0, 0, 1000, 10, 0},
        {"MODIS 13 and 16 give no low vegetation", 0, 0, 0, 0, 0, 1000, 13, 0},
        {"MODIS 16 gives no low vegetation; MODIS 5 canopy", 0, 0, 18, 1, 0, 1000, 16, 5},
        {"MODIS 13 canopy gives none", 0, 0, 0, 0, 0, 1000, 0, 13},
        {"UMD 13 gives none; UMD 6 canopy", 0, 0, 3, 1, 0, 2000, 13, 6},
        {"class 13: water body, low vegetation stays", 13, 1, 0, 0, 1, 0, 13, 0},
    };
    const std::string veg[] = {v("0", "0"),       v("3", "4"),       v("1017", "0"),    v("0", "1017"),
                               v("2014", "0"),    v("0", "2014"),    v("1010", "5"),    v("1013", "0"),
                               v("1016", "1005"), v("0", "1013"),    v("2013", "2006"), v("13", "0")};
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.veg);
        const auto r = read(head() + veg[k] + "0\nn\nn\n");
        const zirta_global& g = *r.g;
        EXPECT_EQ(g.vegl_type, c.vegl_type);
        EXPECT_EQ(g.veg_flagl, c.veg_flagl);
        EXPECT_EQ(g.vegh_type, c.vegh_type);
        EXPECT_EQ(g.veg_flagh, c.veg_flagh);
        EXPECT_EQ(g.water_flag, c.water_flag);
        EXPECT_EQ(g.biome_source, c.biome_source);
        EXPECT_EQ(g.new_vtl, c.new_vtl);
        EXPECT_EQ(g.new_vth, c.new_vth);
    }
    // The water layers of MODIS 17 (class 14) and of class 13 stand in for an empty layer list.
    expect_layers(*read(head() + v("1017", "0") + "0\nn\nn\n").g, {{26, 0.02}, {26, 9.98}, {7, 1.0}});
    expect_layers(*read(head() + v("13", "0") + "0\nn\nn\n").g, {{26, 0.02}, {26, 1.48}, {7, 1.0}});
}

TEST(InputFile, VegetationCoversAndLayers) {
    struct Case { const char* records; double isigfl; int32 vegl_type, veg_flagl; };
    for (const Case& c : {Case{"5\n0\n0.9\n0.8\n0.3\n", 0.0, 0, 0}, Case{"5\n999\n0.9\n0.8\n0.3\n", 999.0, 5, 1},
                          Case{"5\n0.99\n0.9\n0.8\n0.3\n", 0.98, 5, 1}, Case{"12\n0.5\n0.9\n0.8\n0.3\n", 0.5, 12, 0},
                          Case{"12\n0\n0.9\n0.8\n0.3\n", 0.0, 0, 0}}) {
        SCOPED_TRACE(c.records);
        const auto r = read(head() + c.records + "0\n0\nn\nn\n");
        EXPECT_EQ(r.g->isigfl, c.isigfl);
        EXPECT_EQ(r.g->vegl_type, c.vegl_type);
        EXPECT_EQ(r.g->veg_flagl, c.veg_flagl);
        EXPECT_EQ(r.g->iepf, 0.9);
        EXPECT_EQ(r.g->ihfol, 0.3);
    }
    // Canopy: cover limit, zero leaf area index and clumping replaced, class 12 off with a cover,
    // no canopy without one.
    auto r = read(head() + "0\n12\n15 0.99\n1 0 0 3 0.1 0.05 0.9 0.97\n1 2 0.8 3 0.1 0.05 0.9 0.97\n"
                           "2 1 1e-17 4 0.2 0.06 0.8 0.96\n0\nn\nn\n");
    const zirta_global& g = *r.g;
    EXPECT_EQ(g.izh, 15.0);
    EXPECT_EQ(g.isigfh, 0.98);
    EXPECT_EQ(g.vegh_type, 12);
    EXPECT_EQ(g.veg_flagh, 0);
    EXPECT_EQ(g.ilai(1), 0.5);
    EXPECT_EQ(g.iclump(1), 0.01);
    EXPECT_EQ(g.iclump(3), 0.01);
    EXPECT_EQ(g.ilai(2), 2.0);
    EXPECT_EQ(g.ifoliage_type(3), 2.0);
    EXPECT_EQ(g.idzveg(3), 4.0);
    EXPECT_EQ(g.ieps(3), 0.96);
    r = read(head() + "0\n3\n15 0\n1 1 1 3 0.1 0.05 0.9 0.97\n1 2 0.8 3 0.1 0.05 0.9 0.97\n1 2 0.8 3 0.1 0.05 0.9 0.97\n0\nn\nn\n");
    EXPECT_EQ(r.g->vegh_type, 0);
    EXPECT_EQ(r.g->veg_flagh, 0);
}

TEST(InputFile, SoilLayerLists) {
    // USDA codes, user soils with their names and the user soil file.
    auto r = read(head() + "0\n0\n4\n5 0.1\n-101 0.2\nSANDY LOAM\n114 0.3\n-1 0.4\nCLAY\nsoils.inp ! user soils\nn\nn\n");
    const zirta_global& g = *r.g;
    expect_layers(g, {{5, 0.1}, {-1, 0.2}, {26, 0.3}, {-1, 0.4}});
    EXPECT_EQ(g.sclass(1), "USCS");
    EXPECT_EQ(g.sclass(2), "USDA");
    EXPECT_EQ(g.sclass(3), "USDA");
    EXPECT_EQ(r.rs.SNAME(2), "SAND");
    EXPECT_EQ(r.rs.SNAME(4), "CLAY");
    EXPECT_EQ(r.rs.SNAME(1), "    ");
    EXPECT_EQ(r.rs.user_soil_flag, 4);
    EXPECT_EQ(r.rs.user_soil_file, "soils.inp");
    EXPECT_EQ(g.water_flag, 1);  // a water layer makes a water body

    // A single water layer becomes the water column.
    r = read(head() + "0\n0\n1\n26 4\nn\nn\n");
    expect_layers(*r.g, {{26, 0.02}, {26, 3.98}, {7, 1.0}});
    EXPECT_EQ(r.g->water_flag, 1);
    // ...even with the water layers of class 14, which are then not used.
    r = read(head() + "14\n0.5\n0.9\n0.8\n0.3\n0\n1\n26 2\nn\nn\n");
    expect_layers(*r.g, {{26, 0.02}, {26, 1.98}, {7, 1.0}});
}

TEST(InputFile, WaterLayersOfTheVegetationMergedWithGivenLayers) {
    const std::string class13 = "13\n0.5\n0.9\n0.8\n0.3\n0\n";
    // Given soil below: water layers first, then the soils ordered by depth; the base layer of the
    // water column ends where the given 7 ends and is the same interface.
    auto r = read(head() + class13 + "2\n5 0.5\n7 2.0\nn\nn\n");
    expect_layers(*r.g, {{26, 0.02}, {26, 1.48}, {5, 0.5}, {7, 2.0}});
    // Given water on top joins the water group in depth order; a user soil keeps its name.
    r = read(head() + class13 + "3\n26 0.5\n-1 1.0\nPEAT\n12 3\nu.inp !\nn\nn\n");
    expect_layers(*r.g, {{26, 0.02}, {26, 0.5}, {26, 1.48}, {-1, 1.0}, {7, 1.0}, {12, 3.0}});
    EXPECT_EQ(r.rs.SNAME(4), "PEAT");
    EXPECT_EQ(r.rs.SNAME(2), "    ");
    EXPECT_EQ(r.rs.user_soil_flag, 4);
    // A single non-water layer with the water layers of class 14.
    r = read(head() + "14\n0.5\n0.9\n0.8\n0.3\n0\n1\n9 4\nn\nn\n");
    expect_layers(*r.g, {{26, 0.02}, {26, 9.98}, {9, 4.0}, {7, 1.0}});
    // More than 10 in all stops.
    std::string nine = "9\n";
    for (int k = 1; k <= 9; ++k) nine += "7 " + std::to_string(0.1 * k) + "\n";
    EXPECT_EQ(stop_text(head() + class13 + nine + "n\nn\n"),
              "!!! Input file in.inp, line 30: the soil layers and the water layers of the low vegetation make 12 "
              "layers, more than 10, stopping. !!!");
}

// A cover is a fraction of the ground here and a percentage in site records: a cover of 90 (meant
// as 90 %) was taken as full cover (0.98) without a word.
TEST(InputFile, CoverAboveOneStopsNamingItsLineAndDomain) {
    struct Case { std::string records, line, what; };
    const Case cases[] = {
        {"5\n90\n0.9\n0.8\n0.3\n0\n", "16", "low-vegetation fractional cover 90"},
        {"5\n1.5\n0.9\n0.8\n0.3\n0\n", "16", "low-vegetation fractional cover 1.5"},
        {"5\n-0.1\n0.9\n0.8\n0.3\n0\n", "16", "low-vegetation fractional cover -0.1"},
        {"0\n3\n15 90\n", "17", "canopy fractional cover 90"},
        {"0\n3\n15 -0.5\n", "17", "canopy fractional cover -0.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(stop_text(head() + c.records + "1\n7 1\nn\nn\n"),
                  "!!! Input file in.inp, line " + c.line + ": " + c.what +
                      " is outside 0 to 1 (a fraction of the ground here, not a percentage as in site records; 999: "
                      "the class default), stopping. !!!");
    }
    // A cover of 1 is full cover, taken as 0.98 as any cover above it.
    EXPECT_EQ(read(head() + "5\n1\n0.9\n0.8\n0.3\n0\n1\n7 1\nn\nn\n").g->isigfl, 0.98);
}

// The stops of the values the system checks with its own messages name the file, the line and
// the value on the line after the message.
TEST(InputFile, FixedMessagesNameTheirLineAndValue) {
    struct Case { std::string text, want; };
    const std::string tail = "0\n0\n1\n7 1\n";
    const Case cases[] = {
        {head("3 0 2.0 1"), "!!! The infer test flag must be 0 or 1,           stopping. !!!\n"
                            "Input file in.inp, line 2: infer_test 3"},
        {"site.met ! met\n0 0 2.0 1\n-1.0 30 1 0 1 50 1\n7\nm!\nn!\nf!\nv!\ns!\n95 0\n",
         "!!! Slope can not be greater than 90, stopping. !!!\nInput file in.inp, line 10: slope 95 degrees"},
        {"site.met ! met\n0 0 2.0 1\n-1.0 30 1 0 1 50 1\n7\nm!\nn!\nf!\nv!\ns!\n10 -400\n",
         "!!! Aspect can not be greater than +/-360, stopping. !!!\nInput file in.inp, line 10: aspect -400 degrees"},
        {head("0 0 2.0 1", "2"), "!!! Open water flag must be 0 or 1, stopping. !!!\nInput file in.inp, line 12: water flag 2"},
        {"site.met ! met\n0 0 2.0 1\n-1.0 30 1 0 1 50 1\n7\nm!\nn!\nf!\nv!\ns!\n10 0\n0.01\n0\n-0.2 999\n",
         "!!! Initial snow depth can not be less than 0, stopping. !!!\n"
         "Input file in.inp, line 13: initial snow depth -0.2 m"},
        {"site.met ! met\n0 0 2.0 1\n-1.0 30 1 0 1 50 1\n7\nm!\nn!\nf!\nv!\ns!\n10 0\n0.01\n0\n0 -1\n",
         "!!! Initial snow water equivalent can not be less than 0, stopping. !!!\n"
         "Input file in.inp, line 13: initial snow water equivalent -1 m"},
        {"site.met ! met\n0 0 2.0 1\n-1.0 30 1 0 1 50 1\n7\nm!\nn!\nf!\nv!\ns!\n10 0\n0.01\n0\n0 999\n-0.01\n",
         "!!! Initial ice thickness can not be less than 0, stopping. !!!\n"
         "Input file in.inp, line 14: initial ice thickness -0.01 m"},
        {head() + tail + "y\n2\n0 5\n0.5 120\n", "!!! Measured soil temperatures out of range, stopping. !!!\n"
                                                  "Input file in.inp, line 22: measured soil temperature 2 is 120 C "
                                                  "at 0.5 m; the range is -100 to 100 C"},
        {head() + tail + "n\ny\n1\n0.2 1.3\n", "!!! Measured soil moistures out of range, stopping. !!!\n"
                                                "Input file in.inp, line 22: measured soil moisture 1 is 1.3 at 0.2 "
                                                "m; it is at most 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(stop_text(c.text), c.want);
    }
}

TEST(InputFile, SlopeInRadians) {
    EXPECT_EQ(slope_radians(-5.0), 0.0);
    EXPECT_EQ(slope_radians(90.0), round(1.57, 20));
    EXPECT_EQ(slope_radians(45.0), round(45.0 * 3.141592654 / 180.0, 20));
}

}  // namespace
}  // namespace zirta
