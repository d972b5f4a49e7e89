/*
 * Tests the vegetation-table readers and the routines they call. veg_propl and veg_proph fill one
 * class's row of veg_prp from a scheme's table, and the tests also cover root_fractions for rk and
 * canopy_layering for dzveg, zh and laif. The tables are either small texts built by the Tables
 * helper or the shipped files opened by ShippedTables, and each text is prefixed with the exact
 * header-line count its scheme skips. The tests check scaled and substituted values, readers left
 * rewound, first-record-wins lookup and FatalStop messages that name the file, line and class.
 */
#include "vegetation/veg_tables.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <tuple>
#include <vector>
#include <string>

#include "common/fatal.hpp"
#include "run/input_file.hpp"
#include "site/soil_column_fixture.hpp"

namespace zirta {
namespace {

using test::SoilPoint;

// Builds n header lines, each ending in a newline, so that parsing begins exactly at the first
// record after the scheme's header count.
std::string header(int n) {
    std::string t;
    for (int k = 1; k <= n; ++k) t += "! header line " + std::to_string(k) + "\n";
    return t;
}

// Own-table record of class cls: v1 = 7, v2..v11 = 2..11, v12 = 95, v13..v15 = 96..98, heights h0, h1 (cm).
std::string own_record(int cls, double h0 = 1000.0, double h1 = 2550.0) {
    // Eighteen items: the class, then 17 values. std::to_string writes the heights with six
    // decimals, which the reader accepts as numbers.
    return std::to_string(cls) + " 7 2 3 4 5 6 7 8 9 10 11 95 96 97 98 " + std::to_string(h0) + " " +
           std::to_string(h1) + "\n";
}

// Each reader's text starts with that scheme's header count. A scheme given no records becomes a
// header-only file, so a lookup in it finds no class.
struct Tables {
    RecordReader own, modis, umd;
    Tables(const std::string& own_records, const std::string& modis_records = "", const std::string& umd_records = "")
        : own(reader_from_text(header(own_vegprop_header_lines) + own_records, "own.inp")),
          modis(reader_from_text(header(modis_vegprop_header_lines) + modis_records, "modis.inp")),
          umd(reader_from_text(header(umd_vegprop_header_lines) + umd_records, "umd.inp")) {}
    VegTables ref() { return {own, modis, umd}; }
};

// Opens the table files kept under ZIRTA_DATA_DIR. The tests that use them assert exists() before
// reading.
struct ShippedTables {
    RecordReader own{std::string(ZIRTA_DATA_DIR) + "/ZIRTA_defaultvegprop.inp"};
    RecordReader modis{std::string(ZIRTA_DATA_DIR) + "/MODIS_IGBP_vegprop.inp"};
    RecordReader umd{std::string(ZIRTA_DATA_DIR) + "/UMD_LDAS_vegprop.inp"};
    VegTables ref() { return {own, modis, umd}; }
};

// A point with three soil nodes at 99.0, 99.5 and 100.0 m under a surface at 100 m.
void three_nodes(zirta_global& g) {
    // The depths below the surface come from elev minus nzi, here 1, 0.5 and 0 m. That makes the
    // deepest node 1 m down.
    g.elev = 100.0;
    g.nnodes = 3;
    g.nzi(1) = 99.0;
    g.nzi(2) = 99.5;
    g.nzi(3) = 100.0;
}

std::string stop_text(const FatalStop& s) {
    std::string t;
    for (const auto& l : s.lines) t += l + "\n";
    return t;
}

TEST(RootFractions, ShareOfTheDoubleExponentialProfileInEachNode) {
    SoilPoint p;
    three_nodes(p.g);
    p.g.veg_prp(2, vegp::root_a) = 5.0;
    p.g.veg_prp(2, vegp::root_b) = 1.0;
    root_fractions(p.g, 2, 10);
    EXPECT_DOUBLE_EQ(p.g.rk(2, 1), 0.0606334552);
    EXPECT_DOUBLE_EQ(p.g.rk(2, 2), 0.2847106407);
    EXPECT_DOUBLE_EQ(p.g.rk(2, 3), 0.4673472100);
    // The three shares add up to 1 - 0.5(e^-5 + e^-1) ≈ 0.8127. That is the profile's cumulative
    // share down to 1 m, the depth of the deepest node.
    EXPECT_NEAR(p.g.rk(2, 1) + p.g.rk(2, 2) + p.g.rk(2, 3), 0.5 * (2.0 - std::exp(-5.0) - std::exp(-1.0)), 2e-10);
    EXPECT_EQ(p.g.rk(2, 4), 0.0);  // beyond nnodes: untouched
    EXPECT_EQ(p.g.rk(1, 1), 0.0);  // other classes untouched
}

TEST(RootFractions, NoRootsWithoutCoefficientsOrBelowTheCappedDepth) {
    SoilPoint p;
    three_nodes(p.g);
    // Class 5's root coefficients are still zero here, so every node gets a share of 0.
    root_fractions(p.g, 5, 20);  // a = b = 0
    for (int32 i = 1; i <= 3; ++i) EXPECT_EQ(p.g.rk(5, i), 0.0);

    // Nodes 60 m and deeper: a·d and b·d reach the cap of 50 at both bounds.
    p.g.nnodes = 3;
    p.g.nzi(1) = 20.0;
    p.g.nzi(2) = 30.0;
    p.g.nzi(3) = 99.0;
    p.g.veg_prp(5, vegp::root_a) = 5.0;
    p.g.veg_prp(5, vegp::root_b) = 1.0;
    // With elev 100, the depths are 80, 70 and 1 m. For node 1, 5·80 and 1·80 both exceed 50 and
    // are capped, so both exponentials are e^-50 and its share is 0. Node 3 at 1 m stays positive.
    root_fractions(p.g, 5, 20);
    EXPECT_EQ(p.g.rk(5, 1), 0.0);
    EXPECT_GT(p.g.rk(5, 3), 0.0);
}

// Holds the inputs (class, grown height, user height izh, user thicknesses idz) followed by the
// expected dzveg and zh. A value of 999 means the user gave nothing.
struct LayeringCase {
    int32 cls;
    double height, izh;
    double idz1, idz2, idz3;
    double dz1, dz2, dz3, zh;
};

// Writes only the inputs. The expected fields are read back by the test itself.
void set_case(zirta_global& g, const LayeringCase& c) {
    g.vegh_type = c.cls;
    g.veg_prp(c.cls, vegp::height_grown) = c.height;
    g.izh = c.izh;
    g.idzveg(1) = c.idz1;
    g.idzveg(2) = c.idz2;
    g.idzveg(3) = c.idz3;
}

TEST(CanopyLayering, ClassHeightsAndUserValues) {
    // For a user height the class layers are scaled, for example class 3 at 25.5 m with izh 12:
    // 11.2·12/25.5 = 5.27059, 11.8·12/25.5 = 5.55294 and 2.5·12/25.5 = 1.17647.
    const LayeringCase cases[] = {
        {3, 25.5, 999, 999, 999, 999, 11.2, 11.8, 2.5, 25.5},
        {4, 21.0, 999, 999, 999, 999, 9.0, 9.5, 2.5, 21.0},
        {18, 30.0, 999, 999, 999, 999, 13.5, 14.0, 2.5, 30.0},
        {5, 31.5, 999, 999, 999, 999, 13.7, 14.8, 3.0, 31.5},
        {6, 36.0, 999, 999, 999, 999, 16.3, 17.2, 2.5, 36.0},
        {3, 25.5, 12, 999, 999, 999, 5.27059, 5.55294, 1.17647, 12.0},
        {3, 25.5, 999, 6, 5, 999, 11.2, 11.8, 2.5, 25.5},  // thicknesses without a height: unused
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls);
        SCOPED_TRACE(c.izh);
        SoilPoint p;
        set_case(p.g, c);
        canopy_layering(p.g, c.cls);
        EXPECT_NEAR(p.g.dzveg(1), c.dz1, 1e-12);
        EXPECT_NEAR(p.g.dzveg(2), c.dz2, 1e-12);
        EXPECT_NEAR(p.g.dzveg(3), c.dz3, 1e-12);
        EXPECT_EQ(p.g.zh, c.zh);
        // The leaf-area fractions are the same 0.4, 0.5 and 0.1 in every case.
        EXPECT_EQ(p.g.laif(1), 0.4);
        EXPECT_EQ(p.g.laif(2), 0.5);
        EXPECT_EQ(p.g.laif(3), 0.1);
    }
}

TEST(CanopyLayering, LayersThatMissTheHeightStop) {
    // Class 3 at 20 m: 878 + 925 + 196 cm = 19.99 m. User height 12 m with layers 6, 5 and the
    // class's third: 12.17647 m.
    const LayeringCase cases[] = {
        {3, 20.0, 999, 999, 999, 999, 0, 0, 0, 0},
        {3, 25.5, 12, 6, 5, 999, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Both modes stop with status 1. Only mode 0 gives a message line.
        for (int32 mode : {0, 1}) {
            SoilPoint p;
            p.g.single_multi_flag = mode;
            set_case(p.g, c);
            try {
                canopy_layering(p.g, c.cls);
                ADD_FAILURE() << "no stop";
            } catch (const FatalStop& s) {
                EXPECT_EQ(stop_text(s), mode == 0 ? " canopy + ground thickness not equal to total height\n" : "");
                EXPECT_EQ(s.status, 1);
            }
        }
    }
}

TEST(VegReaders, OwnSchemeScalesByReader) {
    Tables t(own_record(2) + own_record(3));
    SoilPoint p;
    three_nodes(p.g);
    // In the own scheme, value 1 goes to the unused slot, values 2..11 fill properties 1..10, and
    // 95..98 are divided by 100. veg_propl keeps the heights in cm.
    veg_propl(p.g, t.ref(), biome_own, 0, 2);
    EXPECT_EQ(p.g.veg_prp(2, vegp::unused), 7.0);
    for (int32 j = 1; j <= 10; ++j) EXPECT_EQ(p.g.veg_prp(2, j), j + 1.0);
    EXPECT_DOUBLE_EQ(p.g.veg_prp(2, vegp::emis_dormant), 0.95);
    EXPECT_DOUBLE_EQ(p.g.veg_prp(2, vegp::absorp_grown), 0.98);
    EXPECT_EQ(p.g.veg_prp(2, vegp::height_dormant), 1000.0);
    EXPECT_EQ(p.g.veg_prp(2, vegp::height_grown), 2550.0);
    EXPECT_GT(p.g.rk(2, 3), 0.0);
    EXPECT_EQ(t.own.line_number(), 0);  // left rewound

    p.g.izh = 999.0;
    // With izh at 999, veg_proph turns the heights into metres (1000→10, 2550→25.5) and lays out
    // the canopy from the class heights.
    veg_proph(p.g, t.ref(), biome_own, 0, 3);
    EXPECT_EQ(p.g.veg_prp(3, vegp::emis_dormant), 0.95);
    EXPECT_EQ(p.g.veg_prp(3, vegp::height_dormant), 10.0);
    EXPECT_EQ(p.g.veg_prp(3, vegp::height_grown), 25.5);
    EXPECT_EQ(p.g.zh, 25.5);
    EXPECT_NEAR(p.g.dzveg(1), 11.2, 1e-12);
}

TEST(VegReaders, ContinuationKeepsTheRestoredLayersAndTheCanopyRowStands) {
    Tables t(own_record(3));
    SoilPoint p;
    three_nodes(p.g);
    // Continuation: the zh, dzveg and laif set below must survive both reader calls.
    p.g.infer_test = 1;
    p.g.zh = 20.0;  // restored, even though its layers would fail the check
    p.g.dzveg(1) = 8.78;
    p.g.dzveg(2) = 9.25;
    p.g.dzveg(3) = 1.96;
    p.g.laif(1) = 0.4;
    veg_propl(p.g, t.ref(), biome_own, 0, 3);  // the same class for both: the canopy reader runs second
    veg_proph(p.g, t.ref(), biome_own, 0, 3);
    EXPECT_EQ(p.g.zh, 20.0);
    EXPECT_EQ(p.g.dzveg(3), 1.96);
    EXPECT_EQ(p.g.laif(1), 0.4);
    EXPECT_EQ(p.g.veg_prp(3, vegp::height_grown), 25.5);  // metres: the canopy row stands
    EXPECT_GT(p.g.rk(3, 3), 0.0);
    // A second point of the same class reads the same row from the top of the table.
    const auto row = p.g.veg_prp;
    p.g.veg_prp.fill(0.0);
    veg_proph(p.g, t.ref(), biome_own, 0, 3);
    for (int32 j = 1; j <= n_veg_props; ++j) EXPECT_EQ(p.g.veg_prp(3, j), row(3, j));
}

TEST(VegReaders, AbsentClassesReadNothingAndTheFirstRecordWins) {
    // Class 4 twice (the first wins), class 2 spread over two lines with extra items after its 18th.
    Tables t(own_record(4, 100, 200) + own_record(4, 300, 400) +
             "2 7 2 3 4 5 6 7 8 9\n 10 11 95 96 97 98 50 60 1 2 3\n" + own_record(1, 11, 22));
    SoilPoint p;
    three_nodes(p.g);
    veg_propl(p.g, t.ref(), biome_own, 0, 9);  // absent: the row stays zero
    for (int32 j = 1; j <= n_veg_props; ++j) EXPECT_EQ(p.g.veg_prp(9, j), 0.0);
    veg_propl(p.g, t.ref(), biome_own, 0, 4);
    EXPECT_EQ(p.g.veg_prp(4, vegp::height_dormant), 100.0);
    veg_propl(p.g, t.ref(), biome_own, 0, 2);
    EXPECT_EQ(p.g.veg_prp(2, vegp::height_dormant), 50.0);
    EXPECT_EQ(p.g.veg_prp(2, vegp::height_grown), 60.0);
    veg_propl(p.g, t.ref(), biome_own, 0, 1);  // the record after the spread one starts on its own line
    EXPECT_EQ(p.g.veg_prp(1, vegp::height_grown), 22.0);
    // A class outside 1..18 reads and writes nothing.
    const auto before = p.g.veg_prp;
    veg_propl(p.g, t.ref(), biome_own, 0, 0);
    veg_propl(p.g, t.ref(), biome_own, 0, 19);
    for (int32 c = 1; c <= n_veg_classes; ++c)
        for (int32 j = 1; j <= n_veg_props; ++j) EXPECT_EQ(p.g.veg_prp(c, j), before(c, j));
}

TEST(VegReaders, OutsideSchemeTakesOwnValuesWhereItGives999) {
    // MODIS class 7 gives 999 for values 1..12, then 50, 60 and 70 for values 13..15, then 999 for
    // both heights. Own class 18 fills every 999, so emis_dormant becomes 0.95, the heights become
    // 3000, emis_grown becomes 0.5 and absorp_grown becomes 0.7.
    const std::string modis = "7 999 999 999 999 999 999 999 999 999 999 999 999 50 60 70 999 999\n"
                              "9 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17\n";
    Tables t(own_record(18, 3000, 3000), modis);
    SoilPoint p;
    three_nodes(p.g);
    veg_propl(p.g, t.ref(), biome_modis, 7, 18);
    for (int32 j = 1; j <= 10; ++j) EXPECT_EQ(p.g.veg_prp(18, j), j + 1.0) << j;
    EXPECT_EQ(p.g.veg_prp(18, vegp::unused), 7.0);
    EXPECT_DOUBLE_EQ(p.g.veg_prp(18, vegp::emis_dormant), 0.95);  // 999 in the file: own value
    EXPECT_DOUBLE_EQ(p.g.veg_prp(18, vegp::emis_grown), 0.5);
    EXPECT_DOUBLE_EQ(p.g.veg_prp(18, vegp::absorp_grown), 0.7);
    EXPECT_EQ(p.g.veg_prp(18, vegp::height_dormant), 3000.0);

    p.g.izh = 999.0;
    veg_proph(p.g, t.ref(), biome_modis, 7, 18);  // heights in metres in a canopy row
    EXPECT_EQ(p.g.veg_prp(18, vegp::height_dormant), 30.0);
    EXPECT_EQ(p.g.veg_prp(18, vegp::emis_dormant), 0.95);  // the canopy reader keeps 20 decimals
    EXPECT_EQ(t.modis.line_number(), 0);
}

TEST(VegReaders, OutsideClassAbsentGivesZeros) {
    Tables t(own_record(3), "", "2 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17\n");
    SoilPoint p;
    three_nodes(p.g);
    // The UMD table holds only class 2. Classes 1 and 15, and the value -1, find no record, so row
    // 3 stays all zero.
    for (int32 outside : {1, 15, -1}) {
        veg_propl(p.g, t.ref(), biome_umd, outside, 3);
        for (int32 j = 1; j <= n_veg_props; ++j) EXPECT_EQ(p.g.veg_prp(3, j), 0.0);
    }
}

TEST(VegReaders, BadTablesStopNamingTheFile) {
    SoilPoint p;
    three_nodes(p.g);
    {
        // The own scheme needs 36 header lines and this text has 10, so the stop names short.inp
        // and the required count.
        RecordReader own = reader_from_text(header(10), "short.inp");
        RecordReader none = reader_from_text("", "none");
        try {
            veg_propl(p.g, {own, none, none}, biome_own, 0, 2);
            ADD_FAILURE() << "no stop";
        } catch (const FatalStop& s) {
            EXPECT_NE(stop_text(s).find("short.inp"), std::string::npos);
            EXPECT_NE(stop_text(s).find("36 header lines"), std::string::npos);
        }
    }
    {
        // A bad record of another class is passed over; one of the class sought stops.
        Tables t("5 x 1 2\n" + own_record(2) + "3 1 2 3 4 5 6 7 8 9 10 11 12 bad 14 15 16 17\n");
        veg_propl(p.g, t.ref(), biome_own, 0, 2);
        EXPECT_DOUBLE_EQ(p.g.veg_prp(2, vegp::emis_dormant), 0.95);
        try {
            veg_propl(p.g, t.ref(), biome_own, 0, 3);
            ADD_FAILURE() << "no stop";
        } catch (const FatalStop& s) {
            const std::string m = stop_text(s);
            EXPECT_NE(m.find("own.inp, line 39"), std::string::npos) << m;
            EXPECT_NE(m.find("class 3"), std::string::npos) << m;
        }
    }
}

TEST(VegReaders, CanopyClassWithoutLayersStops) {
    Tables t(own_record(7, 100, 200));
    SoilPoint p;
    three_nodes(p.g);
    p.g.izh = 999.0;
    try {
        veg_proph(p.g, t.ref(), biome_own, 0, 7);
        ADD_FAILURE() << "no stop";
    } catch (const FatalStop& s) {
        // Class 7 has no layered canopy, so veg_proph stops instead of laying out layers.
        EXPECT_NE(stop_text(s).find("canopy class 7 has no layered canopy"), std::string::npos) << stop_text(s);
    }
}

// Every class of every scheme, through the shipped tables: 17 finite values, and every class whose
// canopy is layered lays out within the check, with leaves, interception and optics.
TEST(VegReaders, ShippedTablesLoadEveryClass) {
    ShippedTables t;
    ASSERT_TRUE(t.own.exists());
    ASSERT_TRUE(t.modis.exists());
    ASSERT_TRUE(t.umd.exists());
    struct Scheme {
        int32 source, n;
        std::function<int32(int32)> own_class;
    };
    // Each scheme maps its class k to an own class, and 0 means no vegetation class.
    // SCOPED_TRACE(source + k) tags each failure with the scheme and the class.
    const Scheme schemes[] = {
        {biome_own, n_veg_classes, [](int32 k) { return k; }},
        {biome_modis, modis_classes, [](int32 k) { return MODIS_TYPE(k); }},
        {biome_umd, umd_classes, [](int32 k) { return UMD_TYPE(k); }},
    };
    int32 layered = 0;
    for (const auto& s : schemes) {
        for (int32 k = 1; k <= s.n; ++k) {
            SCOPED_TRACE(s.source + k);
            const int32 cls = s.own_class(k);
            if (cls == 0) continue;  // no vegetation class: no row to fill
            SoilPoint p;
            three_nodes(p.g);
            veg_propl(p.g, t.ref(), s.source, k, cls);
            for (int32 j = 1; j <= n_veg_props; ++j) {
                EXPECT_TRUE(std::isfinite(p.g.veg_prp(cls, j))) << j;
                EXPECT_NE(p.g.veg_prp(cls, j), 999.0) << j;
                // A 999 that went through the divide-by-100 scaling would show up as 9.99, so that
                // value is rejected too.
                EXPECT_NE(p.g.veg_prp(cls, j), 9.99) << j;
            }
            EXPECT_GT(p.g.veg_prp(cls, vegp::emis_dormant), 0.0);  // own values behind every 999
            if (cinfo_column(cls) == 0) continue;
            ++layered;
            p.g.izh = 999.0;
            // With no user height or thicknesses, the layout comes only from the table heights.
            p.g.idzveg.fill(999.0);
            EXPECT_NO_THROW(veg_proph(p.g, t.ref(), s.source, k, cls));
            const auto v = [&](int32 j) { return p.g.veg_prp(cls, j); };
            EXPECT_GT(v(vegp::lai_min), 0.0);
            EXPECT_GT(v(vegp::interception), 0.0);
            for (int32 j : {vegp::emis_dormant, vegp::emis_grown, vegp::absorp_dormant, vegp::absorp_grown}) {
                EXPECT_GT(v(j), 0.0);
                EXPECT_LE(v(j), 1.0);
            }
            EXPECT_GT(p.g.zh, 0.0);
            // The layers must add up to zh within 1 mm.
            EXPECT_NEAR(p.g.dzveg(1) + p.g.dzveg(2) + p.g.dzveg(3), p.g.zh, 0.001);
        }
    }
    // The number of layered classes counted across the three shipped schemes must be exactly 5, 6
    // and 6.
    EXPECT_EQ(layered, 5 + 6 + 6);
}

// Classes that convert to no vegetation class have records too: 17 numbers each.
TEST(VegReaders, ShippedRecordsOfUnconvertedClassesAreWhole) {
    ShippedTables t;
    for (auto [reader, header_lines, n] : {std::tuple{&t.modis, modis_vegprop_header_lines, modis_classes},
                                           std::tuple{&t.umd, umd_vegprop_header_lines, umd_classes},
                                           std::tuple{&t.own, own_vegprop_header_lines, n_veg_classes}}) {
        // Reads the raw files directly, skipping each header without going through veg_propl.
        ASSERT_TRUE(reader->skip_lines(header_lines));
        for (int32 k = 1; k <= n; ++k) {
            int32 c = 0;
            Fixed1<double, 17> v{};
            // The targets are the class number followed by the 17 values v(1)..v(17).
            std::vector<ReadTarget> targets{c};
            for (int32 j = 1; j <= 17; ++j) targets.emplace_back(v(j));
            ASSERT_TRUE(reader->read(targets)) << reader->name() << " record " << k;
            // Records must appear in class order with exactly one per class, so the k-th record
            // holds class k.
            EXPECT_EQ(c, k);  // the classes in order, one record each
            for (int32 j = 1; j <= 17; ++j) EXPECT_TRUE(std::isfinite(v(j)));
            if (reader == &t.own) {
                for (int32 j = 1; j <= 17; ++j) EXPECT_NE(v(j), 999.0) << "own table holds no 999";
            }
        }
        std::string rest;
        // After the last class the file must hold no further line.
        EXPECT_FALSE(reader->read_line(rest)) << reader->name() << " has more records";
    }
}

}  // namespace
}  // namespace zirta
