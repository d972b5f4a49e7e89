// The real zirta on small input files: every stop of the input file with its exact message and
// exit status, and inputs that are accepted whole. An accepted input file is followed by the
// meteorological file, which these inputs name but do not provide, so an accepted run ends at
// its open message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_folder.hpp"

namespace {

using zirta::test::RunFolder;

const std::string met_missing = " Error opening met file, error=  2\n\nnofile.met\n"
                                "!!! The meteorological file nofile.met (record 1 of the input file in.inp) cannot be "
                                "read: no such file (a relative name is taken from the working directory), stopping. "
                                "!!!\n";

std::string stop_lines(const std::string& text) { return "\n" + text + "\n\n"; }
// The same with the line that names the input file's line and the value.
std::string stop_lines(const std::string& text, const std::string& naming) {
    return "\n" + text + "\n" + naming + "\n\n";
}

// A single land point, fresh start: records 1 to 20, one per line.
std::vector<std::string> land_point() {
    return {
        "nofile.met             ! 1 meteorological file",
        "0 0 2.0 0              ! 2 infer_test single_multi_flag mgap output_window",
        "-1.0 0 0 0 0 50 0      ! 3 gwl veg_print NPRINT FLPRINT SPRINT FROZEN mstflag",
        "1                      ! 4 point id",
        "main.out               ! 5",
        "node.out               ! 6",
        "flux.out               ! 7",
        "veg.out                ! 8",
        "snow.out               ! 9",
        "10 180                 ! 10 slope aspect",
        "0.01                   ! 11 roughness",
        "0                      ! 12 water flag",
        "0 999                  ! 13 snow depth, water equivalent",
        "0                      ! 14 ice",
        "0                      ! 15 low vegetation",
        "0                      ! 16 canopy",
        "2                      ! 17 layers",
        "7 0.5",
        "12 1.5",
        "y                      ! 19 measured temperatures",
        "2",
        "0.0 5.0",
        "1.0 4.0",
        "y                      ! 20 measured moistures",
        "1",
        "0.5 0.3",
    };
}

// Index of the line that starts with `prefix` (the records above are unique by their start).
std::size_t at(const std::vector<std::string>& lines, const std::string& comment) {
    for (std::size_t k = 0; k < lines.size(); ++k)
        if (lines[k].find(comment) != std::string::npos) return k;
    ADD_FAILURE() << "no line " << comment;
    return 0;
}

std::string join(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

struct Case {
    const char* name;
    std::vector<std::string> input;
    std::string out;
    int status;
};

std::vector<Case> cases() {
    std::vector<Case> c;
    // Replaces the values of a record, keeping its comment so that it can still be found.
    auto edit = [](std::vector<std::string> l, const std::string& comment, const std::string& text) {
        l[at(l, comment)] = text + "   " + comment;
        return l;
    };
    const auto base = land_point();
    const std::size_t temps = at(base, "! 19") + 2;  // first measured temperature
    const std::size_t moists = at(base, "! 20") + 2;

    // The messages of the input checks.
    c.push_back({"infer test flag", edit(base, "! 2 ", "2 0 2.0 0"),
                 stop_lines("!!! The infer test flag must be 0 or 1,           stopping. !!!",
                            "Input file in.inp, line 2: infer_test 2"), 1});
    c.push_back({"slope above 90", edit(base, "! 10", "90.5 0"),
                 stop_lines("!!! Slope can not be greater than 90, stopping. !!!",
                            "Input file in.inp, line 10: slope 90.5 degrees"), 1});
    c.push_back({"slope checked before aspect", edit(base, "! 10", "91 400"),
                 stop_lines("!!! Slope can not be greater than 90, stopping. !!!",
                            "Input file in.inp, line 10: slope 91 degrees"), 1});
    c.push_back({"aspect below -360", edit(base, "! 10", "0 -360.5"),
                 stop_lines("!!! Aspect can not be greater than +/-360, stopping. !!!",
                            "Input file in.inp, line 10: aspect -360.5 degrees"), 1});
    c.push_back({"water flag 2", edit(base, "! 12", "2"),
                 stop_lines("!!! Open water flag must be 0 or 1, stopping. !!!",
                            "Input file in.inp, line 12: water flag 2"), 1});
    c.push_back({"negative snow depth", edit(base, "! 13", "-0.1 -1"),
                 stop_lines("!!! Initial snow depth can not be less than 0, stopping. !!!",
                            "Input file in.inp, line 13: initial snow depth -0.1 m"), 1});
    c.push_back({"negative snow water equivalent", edit(base, "! 13", "0.1 -1"),
                 stop_lines("!!! Initial snow water equivalent can not be less than 0, stopping. !!!",
                            "Input file in.inp, line 13: initial snow water equivalent -1 m"), 1});
    c.push_back({"negative ice", edit(base, "! 14", "-0.001"),
                 stop_lines("!!! Initial ice thickness can not be less than 0, stopping. !!!",
                            "Input file in.inp, line 14: initial ice thickness -0.001 m"), 1});
    {
        auto l = base;
        l[temps + 1] = "1.0 -101";
        c.push_back({"temperature -101 C", l, stop_lines("!!! Measured soil temperatures out of range, stopping. !!!",
                                   "Input file in.inp, line 23: measured soil temperature 2 is -101 C at 1 m; the "
                                   "range is -100 to 100 C"), 1});
    }
    {
        auto l = base;
        l[moists] = "0.5 1.01";
        c.push_back({"moisture above 1", l, stop_lines("!!! Measured soil moistures out of range, stopping. !!!",
                                   "Input file in.inp, line 26: measured soil moisture 1 is 1.01 at 0.5 m; it is at "
                                   "most 1"), 1});
    }
    c.push_back({"unknown run mode is reported and the run goes on", edit(base, "! 2 ", "0 3 2.0 0"),
                 " Model does not recognize single_multi_flag input of =   3\n" + met_missing, 1});

    // Accepted inputs: the run reaches the meteorological file.
    c.push_back({"whole land point", base, met_missing, 1});
    {
        auto l = base;
        l[temps] = "0.0 -100";
        l[moists] = "0.5 -0.2";
        c.push_back({"temperature -100 C and moisture -0.2 accepted", l, met_missing, 1});
    }
    {
        auto l = edit(base, "! 2 ", "1 0 2.0 0");
        l.resize(at(l, "! 12") + 1);
        c.push_back({"continuation ends after record 12", l, met_missing, 1});
    }
    {
        auto l = edit(base, "! 2 ", "1 0 2.0 0");
        l.resize(at(l, "! 12"));
        l.insert(l.end(), {"1", "1", "999", "0"});
        c.push_back({"continuation of a water body ends after record 12c", l, met_missing, 1});
    }
    {
        auto l = base;
        const std::size_t w = at(l, "! 12");
        l.erase(l.begin() + static_cast<long>(at(l, "! 15")), l.end());
        l[w] = "1";
        l.insert(l.begin() + static_cast<long>(w) + 1, {"2", "999", "0"});
        c.push_back({"water body: no records after 14", l, met_missing, 1});
    }
    {
        auto l = edit(base, "! 15", "1006");
        l.insert(l.begin() + static_cast<long>(at(l, "! 16")), {"0.5", "0.95", "0.8", "0.3"});
        l[at(l, "! 16")] = "1001";
        l.insert(l.begin() + static_cast<long>(at(l, "! 17")),
                 {"12 0.7", "1 4 0.8 3 0.1 0.05 0.9 0.97", "1 2 0.8 3 0.1 0.05 0.9 0.97", "1 1 0.8 3 0.1 0.05 0.9 0.97"});
        c.push_back({"low vegetation and canopy records", l, met_missing, 1});
    }
    {
        auto l = edit(base, "! 17", "2");
        l[at(l, "! 17") + 1] = "-101 0.5";
        l.insert(l.begin() + static_cast<long>(at(l, "! 17")) + 2, "SAND and the rest of the name line");
        l.insert(l.begin() + static_cast<long>(at(l, "! 19")), "mysoils.inp ! 18 user soil file");
        c.push_back({"user soil layer with its name and the user soil file", l, met_missing, 1});
    }
    // The edge cases of the vegetation codes and layer lists are read whole (their values are
    // checked in input_file_test.cpp).
    const std::vector<std::string> low_records = {"0.5", "0.95", "0.8", "0.3"};
    const std::vector<std::string> canopy_records = {"12 0.7", "1 4 0.8 3 0.1 0.05 0.9 0.97", "1 2 0.8 3 0.1 0.05 0.9 0.97",
                                                     "1 1 0.8 3 0.1 0.05 0.9 0.97"};
    auto vegetation = [&](const std::string& low, const std::string& canopy, const std::string& cover = "0.5") {
        auto l = edit(base, "! 15", low);
        if (low != "0") {
            auto r = low_records;
            r[0] = cover;
            l.insert(l.begin() + static_cast<long>(at(l, "! 16")), r.begin(), r.end());
        }
        l = edit(l, "! 16", canopy);
        if (canopy != "0") l.insert(l.begin() + static_cast<long>(at(l, "! 17")), canopy_records.begin(), canopy_records.end());
        return l;
    };
    c.push_back({"MODIS 17 as low vegetation", vegetation("1017", "0"), met_missing, 1});
    c.push_back({"MODIS 17 as canopy", vegetation("0", "1017"), met_missing, 1});
    c.push_back({"UMD 14 in both places", vegetation("2014", "2014"), met_missing, 1});
    c.push_back({"canopy 5 after MODIS low vegetation", vegetation("1010", "5"), met_missing, 1});
    for (const char* cover : {"0", "999", "0.99"}) c.push_back({"low-vegetation cover", vegetation("3", "0", cover), met_missing, 1});
    {
        auto l = edit(base, "! 17", "1");
        l[at(l, "! 17") + 1] = "26 4";
        l.erase(l.begin() + static_cast<long>(at(l, "! 17")) + 2);
        c.push_back({"single water layer of 4 m", l, met_missing, 1});
    }
    {
        auto l = edit(base, "! 17", "3");
        l[at(l, "! 17") + 1] = "103 0.5";
        l[at(l, "! 17") + 2] = "-101 0.5";
        l.insert(l.begin() + static_cast<long>(at(l, "! 17")) + 3, {"SILT", "5 1.0", "soils.inp !"});
        c.push_back({"layer codes 103, -101 with its name, 5", l, met_missing, 1});
    }
    c.push_back({"multi-point input", {"nofile.met !", "0 1 2.0 0", "-1 0 0 0 0 50 0", "sites.txt !", "soils.inp !"},
                 met_missing, 1});

    // Missing or unreadable records, and values the arrays or the physics cannot take.
    {
        auto l = base;
        l.resize(at(l, "! 11"));
        c.push_back({"file ends before a record",
                     l, stop_lines("!!! Input file in.inp ends after line 10: roughness length (m) expected, stopping. !!!"), 1});
    }
    c.push_back({"value of the wrong kind", edit(base, "! 4 ", "1.5"),
                 stop_lines("!!! Input file in.inp, line 4: point id of the meteorological block (vitd_index) expected, "
                            "found '1.5', stopping. !!!"),
                 1});
    c.push_back({"no meteorological file name", [&] { auto l = base; l[0] = "nofile.met"; return l; }(),
                 stop_lines("!!! Input file in.inp, line 1: no meteorological file name (a file name must be followed "
                            "by '!'), stopping. !!!"),
                 1});
    // Values out of their range stop naming the file, the line and the value.
    c.push_back({"more than 10 layers", edit(base, "! 17", "11"),
                 stop_lines("!!! Input file in.inp, line 17: the number of soil layers must be 0 to 10, not 11, "
                            "stopping. !!!"),
                 1});
    c.push_back({"initial ice of 31 m", edit(base, "! 14", "31"),
                 stop_lines("!!! Input file in.inp, line 14: initial ice thickness 31 m is outside 0 to 30 m, "
                            "stopping. !!!"),
                 1});
    c.push_back({"initial snow depth of 31 m", edit(base, "! 13", "31 999"),
                 stop_lines("!!! Input file in.inp, line 13: initial snow depth 31 m is outside 0 to 30 m (999: not "
                            "given), stopping. !!!"),
                 1});
    c.push_back({"initial snow water equivalent of 11 m", edit(base, "! 13", "999 11"),
                 stop_lines("!!! Input file in.inp, line 13: initial snow water equivalent 11 m is outside 0 to 10 m "
                            "(999: not given), stopping. !!!"),
                 1});
    c.push_back({"initial snow water equivalent above its depth's as ice", edit(base, "! 13", "0.5 0.5"),
                 stop_lines("!!! Input file in.inp, line 13: initial snow water equivalent 0.5 m is more than the "
                            "0.4585 m of water the initial snow depth of 0.5 m holds as ice, stopping. !!!"),
                 1});
    {
        auto l = base;
        l[at(l, "! 17") + 2] = "12 600";
        c.push_back({"a layer of 600 m", l,
                     stop_lines("!!! Input file in.inp, line 19: thickness 600 m of soil layer 2 is outside 0 to 500 "
                                "m, stopping. !!!"),
                     1});
        l[at(l, "! 17") + 2] = "12 499.6";
        c.push_back({"layers deeper than 500 m", l,
                     stop_lines("!!! Input file in.inp, line 19: soil layers 1 to 2 reach 500.1 m, deeper than 500 m, "
                                "stopping. !!!"),
                     1});
    }
    {
        auto l = base;
        l[temps - 1] = "100";
        c.push_back({"more than 99 temperatures", l,
                     stop_lines("!!! Input file in.inp, line 21: the number of measured soil temperatures must be 0 "
                                "to 99, not 100, stopping. !!!"),
                     1});
    }
    for (const char* count : {"100", "-1"}) {
        auto l = base;
        l[moists - 1] = count;
        c.push_back({"moisture count outside 0 to 99", l,
                     stop_lines(std::string("!!! Input file in.inp, line 25: the number of measured soil moistures "
                                            "must be 0 to 99, not ") +
                                count + ", stopping. !!!"),
                     1});
    }
    {
        auto l = base;
        l[temps + 1] = "0.0 4.0";
        c.push_back({"temperature depths not increasing", l,
                     stop_lines("!!! Input file in.inp, line 23: measured soil temperature depths must increase: depth "
                                "2 is 0 m after 0 m, stopping. !!!"),
                     1});
        l[temps + 1] = "600 4.0";
        c.push_back({"temperature depth below the deepest column", l,
                     stop_lines("!!! Input file in.inp, line 23: depth 600 m of measured soil temperature 2 is outside "
                                "0 to 500 m, stopping. !!!"),
                     1});
    }
    {
        auto l = base;
        l[moists] = "-0.5 0.3";
        c.push_back({"moisture depth above the surface", l,
                     stop_lines("!!! Input file in.inp, line 26: depth -0.5 m of measured soil moisture 1 is outside "
                                "0 to 500 m, stopping. !!!"),
                     1});
    }
    for (const char* code : {"19", "1021", "2015", "-3", "1000"}) {
        c.push_back({"low-vegetation code outside the tables", edit(base, "! 15", code),
                     stop_lines(std::string("!!! Input file in.inp, line 15: low-vegetation code ") + code +
                                " is not 0, 1 to 18, 1001 to 1020 or 2001 to 2014, stopping. !!!"),
                     1});
    }
    for (const char* code : {"2100", "101"}) {
        c.push_back({"canopy code outside the tables", edit(base, "! 16", code),
                     stop_lines(std::string("!!! Input file in.inp, line 16: canopy code ") + code +
                                " is not 0, 1 to 18, 1001 to 1020 or 2001 to 2014, stopping. !!!"),
                     1});
    }
    // A canopy class without layers (grass, MODIS 16 open shrubland, UMD 7 grassland) cannot be run.
    struct Unlayered { const char* code; int cls; };
    for (const Unlayered u : {Unlayered{"2", 2}, Unlayered{"1016", 8}, Unlayered{"2007", 2}}) {
        c.push_back({"canopy code of a class without layers", vegetation("0", u.code),
                     stop_lines(std::string("!!! Input file in.inp, line 16: canopy code ") + u.code +
                                ": the canopy class " + std::to_string(u.cls) +
                                " has no layered canopy (the codes of the layered classes 3, 4, 5, 6 and 18 are 3 to "
                                "6, 18, 1001 to 1005, 1008, 2001 to 2006; 0: no canopy), stopping. !!!"),
                     1});
    }
    // ... but a canopy of cover 0 is none.
    {
        auto l = vegetation("0", "2");
        l[at(l, "! 16") + 1] = "12 0";
        c.push_back({"canopy of a class without layers and no cover", l, met_missing, 1});
    }
    // Materials that conduct only by a dry conductivity given in a user soil.
    for (const char* code : {"19", "22", "23", "24", "28", "29"}) {
        auto l = base;
        l[at(l, "! 17") + 1] = std::string(code) + " 0.5";
        c.push_back({"material without a conductivity of its own", l,
                     stop_lines(std::string("!!! Input file in.inp, line 18: soil code ") + code +
                                " of soil layer 1 is a material without a thermal conductivity of its own: give it as "
                                "a user soil (-1) with its dry thermal conductivity, or one of the soil codes 1 to 18, "
                                "20, 21, 25 to 27 and 30 (the program's soil classes), 101 to 115 (USDA texture "
                                "classes), 0 and -2 to -4 (default soils) and -1 (a user soil), or 100 and -100 to "
                                "-104 for 0 to -4, stopping. !!!"),
                     1});
    }
    // 100 is USDA class 0, the request 0, as -100 is.
    for (const char* code : {"100", "-100", "20", "27", "30"}) {
        auto l = base;
        l[at(l, "! 17") + 1] = std::string(code) + " 0.5";
        c.push_back({"soil codes 100 and -100, materials with a conductivity of their own", l, met_missing, 1});
    }
    {
        auto l = base;
        l[at(l, "! 17") + 1] = "116 0.5";
        c.push_back({"USDA code above 115", l,
                     stop_lines("!!! Input file in.inp, line 18: soil code 116 of soil layer 1 is none of the soil "
                                "codes, 1 to 18, 20, 21, 25 to 27 and 30 (the program's soil classes), 101 to 115 "
                                "(USDA texture classes), 0 and -2 to -4 (default soils) and -1 (a user soil), or 100 "
                                "and -100 to -104 for 0 to -4, stopping. !!!"),
                     1});
    }
    {
        auto l = base;
        const std::size_t w = at(l, "! 12");
        l[w] = "1";
        l.insert(l.begin() + static_cast<long>(w) + 1, {"1", "0.02", "0"});
        c.push_back({"water depth 0.02 m", l,
                     stop_lines("!!! Input file in.inp, line 15: water depth 0.02 m must be greater than 0.02 m, "
                                "stopping. !!!"),
                     1});
    }
    {
        auto l = edit(base, "! 17", "1");
        l[at(l, "! 17") + 1] = "26 0.01";
        l.erase(l.begin() + static_cast<long>(at(l, "! 17")) + 2);
        c.push_back({"single water layer of 0.01 m", l,
                     stop_lines("!!! Input file in.inp, line 18: the thickness of a single water layer 0.01 m must "
                                "be greater than 0.02 m, stopping. !!!"),
                     1});
    }
    return c;
}

TEST(InputFileEndToEnd, MessagesAndExitStatus) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        RunFolder dir("zirta_input");
        dir.write("in.inp", join(c.input));
        const auto r = dir.run();
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, "");
    }
}

TEST(InputFileEndToEnd, CommandLine) {
    RunFolder dir("zirta_cmdline");
    auto r = dir.run({});
    EXPECT_EQ(r.out, "usage: zirta INPUT_FILE\n");
    EXPECT_EQ(r.status, 1);

    r = dir.run({"missing.inp"});
    EXPECT_EQ(r.out, " Error opening ZIRTA input file = missing.inp error=  2\n"
                     "!!! The input file missing.inp cannot be read: no such file (a relative name is taken from the "
                     "working directory), stopping. !!!\n");
    EXPECT_EQ(r.status, 1);

    // Trailing blanks of the argument are removed; further arguments are ignored.
    dir.write("in.inp", join(land_point()));
    r = dir.run({"in.inp   ", "extra"});
    EXPECT_EQ(r.out, met_missing);
    EXPECT_EQ(r.status, 1);
}

}  // namespace
