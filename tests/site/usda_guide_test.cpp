// The user guide's table of the USDA texture classes is the program's: each code's class and the
// water properties of its layer as the program builds them from the shipped soil-layer table.
// ZIRTA_UPDATE_DOCS=1 writes the table into docs/USAGE.md anew.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "common/numeric.hpp"
#include "site/layer_table.hpp"
#include "site/soil_classes.hpp"
#include "site/soil_column_fixture.hpp"
#include "state/soil_columns.hpp"
#include "support/run_process.hpp"

namespace zirta {
namespace {

constexpr const char* begin_mark = "<!-- USDA classes: generated from data/ZIRTA_defaultlayerprop.inp by "
                                   "tests/site/usda_guide_test.cpp -->";
constexpr const char* end_mark = "<!-- end of the USDA classes -->";

std::string format(const char* f, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

// A value of a built layer row; "-" where the class has none (999).
std::string value(double v, const char* f) { return is_999(v) ? "-" : format(f, v); }

// The table's lines: one per USDA class, the row of its program class as a layer of the table.
std::string usda_table() {
    const char* texture[16] = {"",          "sand",           "loamy sand",      "sandy loam", "silt loam",
                               "silt",      "loam",           "sandy clay loam", "silty clay loam",
                               "clay loam", "sandy clay",     "silty clay",      "clay",
                               "organic material", "water",   "bedrock"};
    const char* program[31] = {"", "", "", "", "", "", "6 SP sand, poorly graded", "7 SM silty sand", "8 SC clayey sand",
                               "9 ML silt of low plasticity", "10 CL clay of low plasticity", "",
                               "12 CH clay of high plasticity", "", "", "15 PT peat", "", "", "", "", "", "", "",
                               "", "", "25 RO rock", "26 WA water", "", "", "", ""};
    std::string t =
        "| code | USDA texture | program class | θs (porosity) | θr | field capacity | wilting point | Ksat (cm/s) | "
        "1/α (cm) | n | sand, silt, clay (%) |\n"
        "|---|---|---|---|---|---|---|---|---|---|---|\n";
    for (int32 k = 1; k <= 15; ++k) {
        const int32 cls = map_usda_soiltype_to_uscs(k);
        test::SoilPoint p;
        p.layer(cls, 1.0);
        RecordReader table(test::shipped_layer_table_path());
        RealL SPH{};
        build_layer_rows(p.g, table, p.STR_FLAG, SPH);
        const auto col = [&](int32 c) { return p.g.soilp(1, c); };
        const bool curve = cls < soil_class::first_material;
        const std::string alpha_inv = curve ? format("%.4g", 1.0 / col(soil_col::vg_alpha)) : "-";
        t += "| " + std::to_string(100 + k) + " | " + texture[k] + " | " + program[cls] + " | " +
             format("%.3f", col(soil_col::theta_s)) + " | " + format("%.3f", col(soil_col::theta_r)) + " | " +
             (curve ? format("%.3f", col(soil_col::field_capacity)) : "-") + " | " +
             (curve ? format("%.3f", col(soil_col::wilting)) : "-") + " | " +
             value(col(soil_col::ksat), "%.2e") + " | " + alpha_inv + " | " +
             (curve ? format("%.4g", col(soil_col::vg_n)) : "-") + " | " +
             (curve ? format("%.0f", 100.0 * col(soil_col::sand)) + ", " + format("%.0f", 100.0 * col(soil_col::silt)) +
                          ", " + format("%.0f", 100.0 * col(soil_col::clay))
                    : "-") +
             " |\n";
    }
    return t;
}

TEST(UsdaGuide, TheGuidesTableIsTheProgramsClasses) {
    const std::string path = std::string(ZIRTA_SOURCE_DIR) + "/docs/USAGE.md";
    const std::string doc = test::read_file(path);
    const std::size_t b = doc.find(begin_mark), e = doc.find(end_mark);
    ASSERT_NE(b, std::string::npos);
    ASSERT_NE(e, std::string::npos);
    const std::size_t from = b + std::string(begin_mark).size() + 1;
    const std::string table = usda_table();
    if (std::getenv("ZIRTA_UPDATE_DOCS") != nullptr) {
        std::ofstream(path, std::ios::binary) << doc.substr(0, from) + table + doc.substr(e);
        return;
    }
    EXPECT_EQ(doc.substr(from, e - from), table)
        << "the guide's table differs: rerun this test with ZIRTA_UPDATE_DOCS=1 to write it";
}

}  // namespace
}  // namespace zirta
