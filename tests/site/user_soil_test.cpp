#include "site/user_soil.hpp"

#include <gtest/gtest.h>

#include <tuple>

#include <cmath>
#include <map>
#include <sstream>
#include <string>

#include "common/fatal.hpp"
#include "common/numeric.hpp"

namespace zirta {
namespace {

// One block of a user soil file: name line, soil code, values 2..22 (999 unless set), a free line.
std::string block(const std::string& name_line, const std::string& code, const std::map<int, std::string>& values = {}) {
    std::string b = name_line + "\n" + code + "   soil code\n";
    for (int k = 2; k <= 22; ++k) {
        auto it = values.find(k);
        b += (it == values.end() ? std::string("999") : it->second) + "   value " + std::to_string(k) + "\n";
    }
    return b + "free line\n";
}

struct Lookup {
    Text<4> sclass;
    int32 soiltype = -5;
    Fixed1<double, n_soil_props> c{};
    std::string out;
};

Lookup lookup(const std::string& file, const std::string& name) {
    RecordReader in = reader_from_text(file, "usersoil");
    Lookup r;
    r.c.fill(-1.0);
    Text<4> nm(name);
    std::ostringstream os;
    get_user_soil_params(in, nm, r.sclass, r.soiltype, r.c, os);
    r.out = os.str();
    return r;
}

// Lines of the stop of a failed lookup.
std::vector<std::string> stop_lines(const std::string& file, const std::string& name) {
    try {
        lookup(file, name);
    } catch (const FatalStop& s) {
        return s.lines;
    }
    return {"(no stop)"};
}

bool starts(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }

TEST(UserSoil, UprCase) {
    Text<6> t("ab1;Cd");
    upr_case(4, t);
    EXPECT_EQ(t, "AB1;Cd");
    upr_case(0, t);
    EXPECT_EQ(t, "AB1;Cd");
}

TEST(UserSoil, NamesMatchInEitherCaseButNotShifted) {
    const std::string file = block(" LOAM shifted", "9", {{2, "1.1"}}) + block("Loam soil of the valley", "9", {{2, "1.2"}});
    const Lookup r = lookup(file, "loam");
    EXPECT_EQ(r.out, "User soil name  LOAM\n");
    EXPECT_DOUBLE_EQ(r.c(1), 1.2);
    EXPECT_EQ(r.soiltype, 9);
    EXPECT_EQ(r.sclass, "USCS");
}

TEST(UserSoil, MissingNameGivesBuiltInSand) {
    // The last block is short: a later name is not found.
    const std::string file = block("SILT", "9") + "CLAY\n7\n";
    const Lookup r = lookup(file, "Peat");
    EXPECT_EQ(r.out, "User soil name  PEAT\n !! Can not find your soil, defaulting to sand !! \n");
    EXPECT_EQ(r.soiltype, 7);
    EXPECT_EQ(r.sclass, "USCS");
    EXPECT_DOUBLE_EQ(r.c(1), 1.49);
    EXPECT_DOUBLE_EQ(r.c(2), 0.45421245421245426);
    EXPECT_DOUBLE_EQ(r.c(9), r.c(2));
    EXPECT_DOUBLE_EQ(r.c(10), 0.04246753357058529);
    EXPECT_DOUBLE_EQ(r.c(12), 1.0 - 1.0 / 1.5);
    EXPECT_DOUBLE_EQ(r.c(13), 830.0);
    for (int j : {18, 19, 20, 21, 22, 23}) EXPECT_EQ(r.c(j), 999.0);
    for (int j : {15, 16, 17, 24, 25}) EXPECT_EQ(r.c(j), -1.0);  // never filled here
}

TEST(UserSoil, CodesAndClassification) {
    EXPECT_EQ(lookup(block("USDA", "103"), "USDA").soiltype, 7);
    EXPECT_EQ(lookup(block("USDA", "103"), "USDA").sclass, "USDA");
    EXPECT_EQ(lookup(block("BAD ", "7.5"), "BAD").soiltype, 0);  // unreadable code stays 0
    EXPECT_EQ(lookup(block("WATR", "26"), "WATR").soiltype, 26);
}

TEST(UserSoil, ValuesFillTheirColumns) {
    const Lookup r = lookup(block("FULL", "9",
                                  {{2, "1.4"}, {5, "0.45"}, {6, "0.2"}, {7, "0.95"}, {8, "0.3"}, {9, "0.05"}, {10, "0.4"},
                                   {11, "900"}, {12, "1e-4"}, {13, "0.05"}, {14, "0.44"}, {15, "40"}, {16, "1.6"},
                                   {17, "0.2"}, {18, "0.6"}, {19, "0.2"}, {20, "0.01"}, {21, "25"}, {22, "35"}}),
                            "full");
    const Fixed1<double, 24> want{{1.4, 0.45, 0.2, 0.95, 0.3, 0.4, 1e-4, 0.05, 0.44, 1.0 / 40, 1.6, 1.0 - 1.0 / 1.6, 900,
                                   0.05, -1, -1, -1, 0.2, 0.6, 0.2, 0.01, 25, 0.35, -1}};
    for (int j = 1; j <= 24; ++j) EXPECT_DOUBLE_EQ(r.c(j), want(j)) << "column " << j;
}

TEST(UserSoil, Derivations) {
    // Bulk density from intrinsic density and solids fraction, porosity and theta_s from them.
    Lookup r = lookup(block("DERV", "9", {{3, "2.65"}, {4, "0.6"}}), "derv");
    EXPECT_DOUBLE_EQ(r.c(1), 2.65 * 0.6);
    EXPECT_NEAR(r.c(2), 0.4, 1e-15);
    EXPECT_DOUBLE_EQ(r.c(9), r.c(2));
    // Density from porosity and intrinsic density; organic matter from carbon; quartz from sand.
    r = lookup(block("DERV", "9", {{3, "2.7"}, {5, "0.5"}, {17, "0.4"}, {20, "0.6"}}), "derv");
    EXPECT_DOUBLE_EQ(r.c(1), 0.5 * 2.7);
    EXPECT_DOUBLE_EQ(r.c(14), 1.0);
    EXPECT_DOUBLE_EQ(r.c(5), 0.4);
    // A head, an exponent and a fines value that are not given stay not given.
    r = lookup(block("NONE", "9"), "none");
    EXPECT_EQ(r.c(10), 999.0);
    EXPECT_EQ(r.c(11), 999.0);
    EXPECT_EQ(r.c(12), 999.0);
    EXPECT_EQ(r.c(23), 999.0);
}

TEST(UserSoil, PedotransferCompletion) {
    const double S = 0.6, C = 0.2, OC = 0.01, rho = 1.5;
    Lookup r = lookup(block("PTF ", "8", {{2, "1.5"}, {17, "0.6"}, {19, "0.2"}, {20, "0.01"}}), "ptf");
    EXPECT_DOUBLE_EQ(r.c(19), 1.0 - S - C);
    EXPECT_DOUBLE_EQ(r.c(8), 0.015 + 0.005 * C + 0.014 * OC);
    EXPECT_DOUBLE_EQ(r.c(9), 0.81 - 0.283 * rho + 0.001 * C);
    EXPECT_DOUBLE_EQ(r.c(10), std::exp(-2.486 - 2.617 * rho + 0.025 * S - 0.023 * C - 0.351 * OC));
    const double n = std::exp(0.053 - 0.009 * S + 0.00015 * (S * S) - 0.013 * C);
    EXPECT_DOUBLE_EQ(r.c(11), n);
    EXPECT_DOUBLE_EQ(r.c(12), 1.0 - 1.0 / n);
    // theta_s capped by the porosity.
    r = lookup(block("PTF ", "8", {{2, "1.5"}, {5, "0.3"}, {17, "0.6"}, {19, "0.2"}, {20, "0.01"}}), "ptf");
    EXPECT_DOUBLE_EQ(r.c(9), 0.3);
    // Without a density the density relations are left out.
    r = lookup(block("PTF ", "8", {{17, "0.6"}, {19, "0.2"}, {20, "0.01"}}), "ptf");
    EXPECT_EQ(r.c(9), 999.0);
    EXPECT_EQ(r.c(10), 999.0);
    EXPECT_DOUBLE_EQ(r.c(11), n);
    // Materials are not completed.
    r = lookup(block("ROCK", "25", {{2, "2.6"}, {17, "0.6"}, {19, "0.2"}, {20, "0.01"}}), "rock");
    EXPECT_EQ(r.c(8), 999.0);
}

TEST(UserSoil, EveryRangeMessage) {
    struct Case {
        int value;
        const char* bad;
        const char* message;
    };
    for (const Case& c : {
             Case{2, "0", " bulk dry density out of range"},
             Case{3, "-1", " intrinsic dry density out of range"},
             Case{4, "0", " solids fraction out of range"},
             Case{5, "0", " porosity out of range"},
             Case{6, "1.1", " albedo out of range"},
             Case{7, "0", " emissivity out of range"},
             Case{8, "-0.1", " quartz content out of range"},
             Case{9, "1.2", " organic fraction out of range"},
             Case{10, "0", " dry thermal conductivity out of range"},
             Case{11, "2201", " specific heat out of range"},
             Case{12, "0", " saturated hydraulic conductivity out of range"},
             Case{13, "0", " min water content out of range"},
             Case{14, "-0.3", " max water content out of range"},
             Case{15, "-5", " van Genuchten pressure head out of range"},
             Case{16, "1", " van Genuchten exponent can not equal 1"},
             Case{16, "-1", " van Genuchten exponent out of range"},
             Case{17, "1.5", " percent sand out of range"},
             Case{18, "-0.5", " percent silt out of range"},
             Case{19, "2", " percent clay out of range"},
             Case{20, "1.01", " percent carbon out of range"},
             Case{21, "201", " plastic limit out of range"},
             Case{22, "101", " percent passing #200 sieve out of range"},
         }) {
        SCOPED_TRACE(c.message);
        // The message, then the value and where it was read: line value + 1 of the file.
        const std::vector<std::string> want{std::string("SOIL") + c.message + ": " + c.bad + " (usersoil, line " +
                                                std::to_string(c.value + 1) + ", value " + std::to_string(c.value) + ")",
                                            " Soil Input Parameters out of range, STOPPING"};
        EXPECT_EQ(stop_lines(block("soil", "9", {{c.value, c.bad}}), "soil"), want);
    }
}

TEST(UserSoil, ChecksOfSoilsAndMaterials) {
    // Two bad values: both reported in order, then the stop; the water contents against the porosity.
    EXPECT_EQ(stop_lines(block("TWO ", "9", {{5, "0.4"}, {6, "2"}, {14, "0.5"}}), "two"),
              (std::vector<std::string>{"TWO  albedo out of range: 2 (usersoil, line 7, value 6)",
                                        "TWO  max water content out of range: 0.5 (usersoil, line 15, value 14)",
                                        " Soil Input Parameters out of range, STOPPING"}));
    // n = 1 refused for every type; n = -1 for soils only; n = 0.5 (no retention curve) for soils too.
    EXPECT_TRUE(starts(stop_lines(block("CONC", "20", {{16, "1"}}), "conc").front(), "CONC van Genuchten exponent can not equal 1"));
    EXPECT_NO_THROW(lookup(block("CONC", "20", {{16, "-1"}, {12, "0"}, {15, "0"}}), "conc"));
    EXPECT_TRUE(starts(stop_lines(block("SOIL", "9", {{16, "0.5"}}), "soil").front(), "SOIL van Genuchten exponent out of range"));
    // The porosity from a solids fraction of 1 is out of range.
    EXPECT_EQ(stop_lines(block("SOLI", "9", {{4, "1"}}), "soli").front(),
              "SOLI porosity out of range: 0 from the solids fraction 1 (usersoil, line 5, value 4)");
    // Values outside the physical domains the checks add: n above 20, a density of 998 g/cm³, a
    // solids fraction of 1e-320, a negative specific heat.
    for (const auto& [k, v, want] : std::vector<std::tuple<int, std::string, std::string>>{
             {16, "1e4", "SOIL van Genuchten exponent out of range"},
             {2, "998", "SOIL bulk dry density out of range"},
             {3, "0.01", "SOIL intrinsic dry density out of range"},
             {4, "1e-320", "SOIL solids fraction out of range"},
             {11, "-5", "SOIL specific heat out of range"}}) {
        SCOPED_TRACE(v);
        EXPECT_TRUE(starts(stop_lines(block("SOIL", "9", {{k, v}}), "soil").front(), want));
    }
    // A block with one value line missing shifts every later value by a line: the shifted values
    // meet the range checks (it ran to NaN).
    {
        const std::map<int, std::string> real{{2, "1.45"}, {5, "0.45"}, {6, "0.25"}, {7, "0.95"}, {12, "1e-4"},
                                              {13, "0.06"}, {14, "0.44"}, {15, "50"}, {16, "1.4"}, {17, "0.2"},
                                              {18, "0.6"}, {19, "0.2"}};
        std::string b = block("SHFT", "9", real);
        const std::size_t at = b.find("0.25   value 6\n");
        b.erase(at, std::string("0.25   value 6\n").size());
        EXPECT_EQ(stop_lines(b + block("NEXT", "9", real), "shft").back(), " Soil Input Parameters out of range, STOPPING");
    }
    // A missing or unreadable value line is not given, with no message.
    const Lookup r = lookup("CUT \n9\n1.3\nabc\n", "cut");
    EXPECT_DOUBLE_EQ(r.c(1), 1.3);
    EXPECT_EQ(r.c(2), 999.0);
}

// Values given twice over must agree, and the conductivity and specific heat lie within what
// minerals have: a block whose lines have shifted by one gives each value its neighbour's, and each
// case below is such a shift or a typing slip that ran to a non-finite flux.
TEST(UserSoil, ValuesThatDisagreeStop) {
    const std::map<int, std::string> loam{{2, "1.45"}, {3, "2.65"}, {4, "0.547"}, {5, "0.453"}, {6, "0.25"},
                                          {7, "0.95"},  {8, "0.4"},  {9, "0.02"},  {10, "0.25"}, {11, "800"},
                                          {12, "3.7e-4"}, {13, "0.06"}, {14, "0.43"}, {15, "27.8"}, {16, "1.56"},
                                          {17, "0.4"},  {18, "0.4"},  {19, "0.2"},  {20, "0.01"}, {21, "20"},
                                          {22, "60"}};
    EXPECT_NO_THROW(lookup(block("LOAM", "9", loam), "loam"));
    struct Case { std::map<int, std::string> set; std::vector<std::string> want; };
    for (const Case& c : std::vector<Case>{
             {{{2, "2.0"}, {3, "1.8"}}, {"LOAM bulk dry density 2 (usersoil, line 3, value 2) above the intrinsic dry "
                                        "density 1.8 (usersoil, line 4, value 3)"}},
             {{{4, "0.7"}}, {"LOAM solids fraction 0.7 (usersoil, line 5, value 4) does not agree with the densities "
                             "1.45/2.65",
                             "LOAM porosity 0.453 (usersoil, line 6, value 5) does not agree with the solids fraction "
                             "0.7 (usersoil, line 5, value 4)"}},
             {{{5, "0.6"}}, {"LOAM porosity 0.6 (usersoil, line 6, value 5) does not agree with the solids fraction "
                             "0.547 (usersoil, line 5, value 4)"}},
             {{{4, "999"}, {5, "0.2"}, {14, "0.19"}},
              {"LOAM porosity 0.2 (usersoil, line 6, value 5) does not agree with the densities 1.45/2.65"}},
             {{{13, "0.3"}, {14, "0.2"}}, {"LOAM min water content 0.3 (usersoil, line 14, value 13) not below the "
                                          "max water content 0.2 (usersoil, line 15, value 14)"}},
             {{{19, "0.5"}}, {"LOAM sand, silt and clay 0.4, 0.4, 0.5 (usersoil, line 18, value 17) do not add up "
                              "to 1"}},
             {{{10, "800"}}, {"LOAM dry thermal conductivity out of range: 800 (usersoil, line 11, value 10)"}},
             {{{11, "3.7e-4"}}, {"LOAM specific heat out of range: 0.00037 (usersoil, line 12, value 11)"}},
         }) {
        SCOPED_TRACE(c.want.front());
        std::map<int, std::string> values = loam;
        for (const auto& [k, v] : c.set) values[k] = v;
        std::vector<std::string> want = c.want;
        want.push_back(" Soil Input Parameters out of range, STOPPING");
        EXPECT_EQ(stop_lines(block("LOAM", "9", values), "loam"), want);
    }
    // The loam with one of its value lines left out, or doubled, stops at its reading. (A shift
    // that moves only the last values, carbon, plastic limit and fines, into one another gives
    // values such a soil may have, and is left to the user.)
    const std::string whole = block("LOAM", "9", loam);
    for (int k = 2; k <= 20; ++k) {
        SCOPED_TRACE(k);
        const std::string line = loam.at(k) + "   value " + std::to_string(k) + "\n";
        std::string cut = whole, doubled = whole;
        cut.erase(cut.find(line), line.size());
        doubled.insert(doubled.find(line), line);
        EXPECT_EQ(stop_lines(cut, "loam").back(), " Soil Input Parameters out of range, STOPPING");
        if (k <= 18) {
            EXPECT_EQ(stop_lines(doubled, "loam").back(), " Soil Input Parameters out of range, STOPPING");
        }
    }
}

TEST(UserSoil, LayerFormFillsTheStateAndRewinds) {
    auto g = std::make_unique<zirta_global>();
    for (int j = 1; j <= n_soil_props; ++j) g->isoilp(2, j) = 999.0;
    RecordReader in = reader_from_text(block("MUCK", "114", {{2, "1.0"}}), "usersoil");
    Text<4> name("muck");
    std::ostringstream os;
    get_user_soil_params(*g, 2, in, name, os);
    EXPECT_EQ(g->soiltype(2), 26);
    EXPECT_EQ(g->sclass(2), "USDA");
    EXPECT_DOUBLE_EQ(g->isoilp(2, 1), 1.0);
    EXPECT_EQ(g->isoilp(2, 25), 999.0);
    EXPECT_EQ(in.line_number(), 0);
}

}  // namespace
}  // namespace zirta
