#include "run/complex_file.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "common/fatal.hpp"
#include "common/numeric.hpp"
#include "state/zero_vars.hpp"

namespace zirta {
namespace {

// A site record: the 20 items of a land point without vegetation, with some replaced, then layers.
std::string site(const std::map<int, int>& items = {}, const std::string& layers = "") {
    int v[21] = {0, 5, 7, 10, 90, 1500, 0, -1, -1, 998, 0, 0, 998, 0, 0, 0, 0, 2, 5, 0, 0};
    for (const auto& [k, x] : items) v[k] = x;
    std::string s;
    for (int k = 1; k <= 20; ++k) s += std::to_string(v[k]) + " ";
    return s + layers;
}

struct Site {
    std::unique_ptr<zirta_global> g = std::make_unique<zirta_global>();
    int32 met_found = 0, ntemps = 0, nmoist = 0, ran_flag = 0, user_soil_flag = 0, water_type = 0, status = 0;
    double water_param = 0.0, water_depth = 0.0;
    Text<1> TTEST, MTEST;
    Fixed1<Text<4>, max_layers> SNAME;

    // Resets the point as the case loop does and reads the next site record.
    void next(RecordReader& f) {
        zero_parameters(*g, met_found, ntemps, nmoist, ran_flag, user_soil_flag, water_type, water_param, water_depth,
                        TTEST, MTEST, SNAME);
        read_complex(*g, f, water_type, status, user_soil_flag, nmoist, water_param, water_depth, MTEST, SNAME);
    }
};

Site read_one(const std::string& record) {
    RecordReader f = reader_from_text(record + "\n", "sites.txt");
    Site s;
    s.g->mflag = -999.0;
    s.next(f);
    return s;
}

struct L { int32 type; double thick, rho; };
void expect_layers(const Site& s, std::vector<L> want) {
    const zirta_global& g = *s.g;
    ASSERT_EQ(g.nlayers, static_cast<int32>(want.size()));
    for (int32 i = 1; i <= g.nlayers; ++i) {
        SCOPED_TRACE(i);
        const L& w = want[static_cast<std::size_t>(i - 1)];
        EXPECT_EQ(g.soiltype(i), w.type);
        EXPECT_NEAR(g.lthick(i), w.thick, 1e-12);
        EXPECT_EQ(g.rho_fac(i), w.rho);
    }
}

TEST(ReadComplex, SiteValues) {
    Site s = read_one(site({{3, 120}, {4, -10}, {10, 150}, {11, 2}, {16, 25}, {17, 4}, {18, -100}, {19, 3}}));
    const zirta_global& g = *s.g;
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(g.freq_id, 5);
    EXPECT_EQ(g.vitd_index, 7);
    EXPECT_EQ(g.slope, 90.0);
    EXPECT_EQ(g.sloper, round(1.57, 20));
    EXPECT_EQ(g.aspect, 0.0);
    EXPECT_EQ(g.elev, 1500.0);
    EXPECT_EQ(g.water_flag, 0);
    EXPECT_EQ(s.water_type, 0);
    EXPECT_EQ(s.water_depth, 999.0);
    EXPECT_EQ(s.water_param, 999.0);
    EXPECT_EQ(g.vegl_type, 0);  // 998: none
    EXPECT_EQ(g.isigfl, 999.0);
    EXPECT_EQ(g.ihfol, 999.0);
    EXPECT_EQ(g.isigfh, 999.0);
    EXPECT_EQ(g.izh, 999.0);
    EXPECT_EQ(s.MTEST, "y");
    EXPECT_EQ(s.nmoist, 1);
    EXPECT_EQ(g.sm(1), 0.25);
    EXPECT_EQ(g.zm(1), 0.0);
    EXPECT_EQ(g.rough, 0.05);
    EXPECT_EQ(g.toptemp, -100 + 273.15);
    EXPECT_EQ(g.gwl, 3.0);
    EXPECT_EQ(s.user_soil_flag, 0);
    expect_layers(s, {{7, 1.0, 1.0}});

    struct Case { std::map<int, int> items; double rough, toptemp, gwl; int32 nmoist; };
    for (const Case& c : {Case{{{17, 1}, {18, 101}, {19, 0}, {16, -998}}, 0.001, -999.0, -1.0, 0},
                          Case{{{17, 3}, {18, 998}, {16, -5}}, 0.01, -999.0, -1.0, 0},
                          Case{{{17, 5}, {18, 100}, {19, 1}}, 0.0, 100 + 273.15, 1.0, 0}}) {
        const Site t = read_one(site(c.items));
        EXPECT_EQ(t.g->rough, c.rough);
        EXPECT_EQ(t.g->toptemp, c.toptemp);
        EXPECT_EQ(t.g->gwl, c.gwl);
        EXPECT_EQ(t.nmoist, c.nmoist);
        EXPECT_EQ(t.MTEST, "n");
    }
}

TEST(ReadComplex, WaterBodiesAndVegetation) {
    struct Case {
        const char* what;
        std::map<int, int> items;
        std::string layers;
        int32 water_flag, water_type, vegl_type, veg_flagl, vegh_type, veg_flagh;
        double isigfl;
        std::vector<L> list;
    };
    const std::vector<L> land = {{7, 1.0, 1.0}};
    const Case cases[] = {
        {"surface code 1, depth not given", {{6, 1}}, "", 1, 1, 0, 0, 0, 0, 999.0, {{26, 0.02, 1}, {26, 9.98, 1}, {7, 1.0, 1}}},
        {"surface code 2, depth 5", {{6, 2}, {7, 5}, {8, 3}}, "", 2, 2, 0, 0, 0, 0, 999.0,
         {{26, 0.02, 1}, {26, 4.98, 1}, {7, 1.0, 1}}},
        {"surface code 5 is a water body of kind 1", {{6, 5}}, "", 1, 5, 0, 0, 0, 0, 999.0,
         {{26, 0.02, 1}, {26, 2.98, 1}, {7, 1.0, 1}}},
        {"surface code 998 is land", {{6, 998}}, "", 0, 0, 0, 0, 0, 0, 999.0, land},
        {"surface code 2 under a canopy", {{6, 2}, {12, 3}, {13, 50}, {14, 20}}, "", 1, 2, 0, 0, 3, 1, 999.0,
         {{26, 0.02, 1}, {26, 2.98, 1}, {7, 1.0, 1}}},
        {"low vegetation 14 on land stays", {{9, 14}, {10, 40}}, "", 0, 0, 14, 1, 0, 0, 0.4, land},
        {"low vegetation 14 on water: water column whatever the layers", {{6, 1}, {9, 14}, {10, 40}, {20, 1}}, "5 40 SAND",
         1, 1, 0, 0, 0, 0, 0.4, {{26, 0.02, 1}, {26, 9.98, 1}, {7, 1.0, 1}}},
        {"low vegetation 14 on water of kind 2 with depth 3", {{6, 2}, {7, 3}, {9, 14}}, "", 1, 2, 0, 0, 0, 0, 0.0,
         {{26, 0.02, 1}, {26, 2.98, 1}, {7, 1.0, 1}}},
        {"low vegetation 15 on water: open water", {{6, 1}, {9, 15}, {10, 150}}, "", 3, 1, 0, 0, 0, 0, 0.98,
         {{26, 0.02, 1}, {26, 9.98, 1}, {7, 1.0, 1}}},
        {"low vegetation 15 on water under a canopy", {{6, 1}, {9, 15}, {12, 4}}, "", 1, 1, 0, 0, 4, 1, 0.0,
         {{26, 0.02, 1}, {26, 9.98, 1}, {7, 1.0, 1}}},
        {"low vegetation 13: a water body on land", {{9, 13}, {10, 60}}, "", 1, 0, 13, 1, 0, 0, 0.6,
         {{26, 0.02, 1}, {26, 2.98, 1}, {7, 1.0, 1}}},
        {"cover -5 %", {{9, 2}, {10, -5}, {11, -1}}, "", 0, 0, 2, 1, 0, 0, 999.0, land},
        {"low vegetation class below 1", {{9, 0}, {10, 50}}, "", 0, 0, 0, 0, 0, 0, 999.0, land},
        {"canopy 18 is used as it stands", {{12, 18}, {13, 70}}, "", 0, 0, 0, 0, 18, 1, 999.0, land},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Site s = read_one(site(c.items, c.layers));
        EXPECT_EQ(s.status, 0);
        EXPECT_EQ(s.g->water_flag, c.water_flag);
        EXPECT_EQ(s.water_type, c.water_type);
        EXPECT_EQ(s.g->vegl_type, c.vegl_type);
        EXPECT_EQ(s.g->veg_flagl, c.veg_flagl);
        EXPECT_EQ(s.g->vegh_type, c.vegh_type);
        EXPECT_EQ(s.g->veg_flagh, c.veg_flagh);
        EXPECT_EQ(s.g->isigfl, c.isigfl);
        expect_layers(s, c.list);
    }
    const Site s = read_one(site({{6, 2}, {7, 5}, {8, 3}, {12, 3}, {13, 150}, {14, -2}, {9, 2}, {11, 1}}));
    EXPECT_EQ(s.water_depth, 5.0);
    EXPECT_EQ(s.water_param, 3.0);
    EXPECT_EQ(s.g->isigfh, 0.98);
    EXPECT_EQ(s.g->izh, 999.0);
    EXPECT_EQ(s.g->ihfol, 1.0);
}

TEST(ReadComplex, LayerLists) {
    struct Case { const char* what; std::map<int, int> items; std::string layers; std::vector<L> list; };
    const Case cases[] = {
        {"profile 1", {{15, 1}}, "", {{7, 0.5, 1.2}, {7, 1.0, 1.0}}},
        {"profile 2", {{15, 2}}, "", {{21, 0.08, 1.0}, {1, 0.6, 1.2}, {7, 0.4, 1.0}}},
        {"profile 3", {{15, 3}}, "", {{20, 0.08, 1.0}, {7, 0.6, 1.2}, {7, 0.4, 1.0}}},
        {"profile 998 is 0", {{15, 998}}, "", {{7, 1.0, 1.0}}},
        {"single layer 5, 40 cm, profile 2", {{15, 2}, {20, 1}}, "5 40 NA__", {{21, 0.08, 1.0}, {1, 0.6, 1.2}, {5, 0.4, 1.0}}},
        {"single layer, profile 3", {{15, 3}, {20, 1}}, "12 100 NA__", {{20, 0.08, 1.0}, {1, 0.6, 1.2}, {12, 1.0, 1.0}}},
        {"single layer halved, profile 1", {{15, 1}, {20, 1}}, "9 80 UNK_", {{9, 0.4, 1.0}, {9, 0.4, 1.0}}},
        {"single layer of 0 cm is 1 m", {{20, 1}}, "9 0 UNK_", {{9, 1.0, 1.0}}},
        {"layers of 0 cm are 0.25 m", {{20, 2}}, "9 0 UNK_ 12 -5 UNK_", {{9, 0.25, 1.0}, {12, 0.25, 1.0}}},
        {"types and density factors, profile 2",
         {{15, 2}, {20, 6}},
         "5 10 A -2 10 A -3 10 A -4 10 A 0 10 A 998 10 A",
         {{5, 0.1, 1.2}, {-2, 0.1, 1.2}, {-3, 0.1, 1.2}, {-4, 0.1, 0.8}, {0, 0.1, 1.2}, {0, 0.1, 1.2}}},
        {"types and density factors, profile 1", {{15, 1}, {20, 3}}, "5 10 A -2 10 A 0 10 A",
         {{5, 0.1, 1.0}, {-2, 0.1, 1.0}, {0, 0.1, 1.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Site s = read_one(site(c.items, c.layers));
        EXPECT_EQ(s.status, 0);
        expect_layers(s, c.list);
    }

    // Profile 4: as 1, and no low vegetation becomes class 2.
    Site s = read_one(site({{15, 4}}));
    expect_layers(s, {{7, 0.5, 1.2}, {7, 1.0, 1.0}});
    EXPECT_EQ(s.g->vegl_type, 2);

    // A water layer makes a water body.
    s = read_one(site({{20, 2}}, "26 200 NA__ 7 100 NA__"));
    EXPECT_EQ(s.g->water_flag, 1);

    // User soils by name; blank, UNK_ and NA__ are no user soil.
    s = read_one(site({{20, 4}}, "-1 20 SAND -1 20 '    ' -1 20 UNK_ -1 20 NA__"));
    expect_layers(s, {{-1, 0.2, 1.0}, {0, 0.2, 1.0}, {0, 0.2, 1.0}, {0, 0.2, 1.0}});
    EXPECT_EQ(s.SNAME(1), "SAND");
    EXPECT_EQ(s.SNAME(2), "    ");
    EXPECT_EQ(s.user_soil_flag, 0);

    // A single user soil layer expanded keeps its name on the layers of its type.
    s = read_one(site({{15, 2}, {20, 1}}, "-1 50 PEAT"));
    expect_layers(s, {{21, 0.08, 1.0}, {1, 0.6, 1.2}, {-1, 0.5, 1.0}});
    EXPECT_EQ(s.SNAME(1), "    ");
    EXPECT_EQ(s.SNAME(3), "PEAT");
    s = read_one(site({{15, 1}, {20, 1}}, "-1 50 PEAT"));
    EXPECT_EQ(s.SNAME(1), "PEAT");
    EXPECT_EQ(s.SNAME(2), "PEAT");
}

TEST(ReadComplex, RecordStatusAndLines) {
    // Title line is the caller's; records one per line, blank lines passed over.
    RecordReader f = reader_from_text(site({{1, 1}, {2, 11}}) + "\n\n   \n" +
                                                 site({{1, 2}, {2, 12}, {20, 2}}, "5 10 A") + "\n" +
                                                 "3 13 5 5 oops\n" + site({{1, 4}, {2, 14}, {20, 1}}, "9 30 ABCD ! site 4") +
                                                 "\n\n",
                                             "sites.txt");
    Site s;
    s.g->mflag = -999.0;
    s.next(f);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.g->freq_id, 1);
    EXPECT_EQ(s.g->vitd_index, 11);

    // The second layer is missing from the line: the layers read are used, the rest is 0.
    s.next(f);
    EXPECT_GT(s.status, 0);
    EXPECT_EQ(s.g->freq_id, 2);
    EXPECT_EQ(s.g->vitd_index, 12);
    EXPECT_EQ(s.g->nlayers, 2);
    EXPECT_EQ(s.g->soiltype(1), 5);
    EXPECT_EQ(s.g->soiltype(2), 0);
    EXPECT_EQ(s.g->lthick(2), 0.25);

    // A value that cannot be read: the items before it are used, the others are 0.
    s.next(f);
    EXPECT_GT(s.status, 0);
    EXPECT_EQ(s.g->freq_id, 3);
    EXPECT_EQ(s.g->vitd_index, 13);
    EXPECT_EQ(s.g->slope, 5.0);
    EXPECT_EQ(s.g->aspect, 5.0);
    EXPECT_EQ(s.g->elev, 0.0);
    EXPECT_EQ(s.g->rough, 0.0);

    // Text after the record's items is ignored.
    s.next(f);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.g->freq_id, 4);
    EXPECT_EQ(s.g->soiltype(1), 9);

    // The end of the file: status -1 and the cleared values.
    s.next(f);
    EXPECT_EQ(s.status, -1);
    EXPECT_EQ(s.g->vitd_index, 0);
    EXPECT_EQ(s.g->freq_id, 0);
    EXPECT_EQ(s.g->nlayers, 0);
}

TEST(ReadComplex, ValuesThatStop) {
    auto stop_text = [](const std::string& record) -> std::string {
        try {
            read_one(record);
        } catch (const FatalStop& s) {
            return s.lines.size() == 3 ? s.lines[1] : "?";
        }
        return "no stop";
    };
    EXPECT_EQ(stop_text(site({{20, 11}})), "!!! Complex file sites.txt, line 1: 11 soil layers, more than 10, stopping. !!!");
    EXPECT_EQ(stop_text(site({{5, 2147483647}})),
              "!!! Complex file sites.txt, line 1: ground elevation 2147483647 m is outside -500 to 9000 m, stopping. !!!");
    EXPECT_EQ(stop_text(site({{9, 19}})),
              "!!! Complex file sites.txt, line 1: low-vegetation class 19 is not 1 to 18 (or 998, or below 1: none), "
              "stopping. !!!");
    EXPECT_EQ(stop_text(site({{12, 999}})),
              "!!! Complex file sites.txt, line 1: canopy class 999 is not 1 to 18 (or 998, or below 1: none), "
              "stopping. !!!");
    EXPECT_EQ(stop_text(site({{6, 1}, {7, 0}})),
              "!!! Complex file sites.txt, line 1: water depth 0 m must be greater than 0.02 m, stopping. !!!");
    EXPECT_EQ(stop_text(site({{6, 1}, {7, 0}, {9, 14}})),
              "!!! Complex file sites.txt, line 1: water depth 0 m must be greater than 0.02 m, stopping. !!!");
    // A depth that no layer list uses does not stop.
    EXPECT_EQ(stop_text(site({{6, 1}, {7, 0}, {20, 1}}, "7 100 A")), "no stop");
    // A canopy above the tallest tree (it ran 100 km tall); a height without a canopy is not read.
    EXPECT_EQ(stop_text(site({{12, 3}, {13, 80}, {14, 100000}})),
              "!!! Complex file sites.txt, line 1: canopy height 100000 m (item 14) is outside 0 to 116 m (negative or "
              "999: the class's height), stopping. !!!");
    EXPECT_EQ(stop_text(site({{12, 3}, {13, 80}, {14, 116}})), "no stop");
    EXPECT_EQ(stop_text(site({{12, 0}, {14, 100000}})), "no stop");
    // So does a low vegetation above it (it may be of a forest class); its height of 0 m is taken, and
    // 999 is the class's height (998 is no height either way).
    EXPECT_EQ(stop_text(site({{9, 2}, {10, 80}, {11, 200}})),
              "!!! Complex file sites.txt, line 1: low-vegetation height 200 m (item 11) is outside 0 to 116 m "
              "(negative or 999: the class's height), stopping. !!!");
    EXPECT_NE(stop_text(site({{9, 2}, {10, 80}, {11, 998}})), "no stop");
    for (const int h : {0, 116, 999, -1}) {
        EXPECT_EQ(stop_text(site({{9, 5}, {10, 80}, {11, h}})), "no stop") << h;
        EXPECT_EQ(stop_text(site({{12, 5}, {13, 80}, {14, h}})), "no stop") << h;
    }
    EXPECT_EQ(stop_text(site({{9, 998}, {11, 200}})), "no stop");
    // A canopy class without layers, which the canopy step cannot lay out (it stopped at the set-up,
    // naming no line).
    for (const int cls : {2, 7, 14, 15}) {
        EXPECT_EQ(stop_text(site({{12, cls}, {13, 80}})),
                  "!!! Complex file sites.txt, line 1: canopy class " + std::to_string(cls) +
                      " has no layered canopy (the layered classes are 3, 4, 5, 6 and 18; below 1 or 998: none), "
                      "stopping. !!!");
    }
    EXPECT_EQ(stop_text(site({{12, 18}, {13, 80}})), "no stop");
}

}  // namespace
}  // namespace zirta
