#include "run/run_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/fatal.hpp"
#include "support/run_folder.hpp"

using namespace zirta;
namespace fs = std::filesystem;

namespace {

using test::read_file;

RunFileRequest single_point() {
    RunFileRequest r;
    r.single_multi_flag = 0;
    r.met_file = "site.met";
    r.user_soil_file = "zirtausersoil.inp";
    r.outputs = {"main.out", "node.out", "flux.out", "veg.out", "snow.out"};
    return r;
}

}  // namespace

TEST(RunFiles, MultiPointOutputNames) {
    struct Case { const char* met, *main, *snow; };
    for (const Case& c : {Case{"site.met", "site.zrt", "site.snw"}, Case{"a.b.met", "a.b.zrt", "a.b.snw"},
                          Case{"site.met   ", "site.zrt", "site.snw"}, Case{"site", "site.zrt", "site.snw"},
                          Case{"../data.d/site", "../data.d/site.zrt", "../data.d/site.snw"},
                          Case{"dir/x.met", "dir/x.zrt", "dir/x.snw"}}) {
        SCOPED_TRACE(c.met);
        const auto n = multi_point_output_names(c.met);
        EXPECT_EQ(n[0], c.main);
        EXPECT_EQ(n[4], c.snow);
    }
    const auto n = multi_point_output_names("site.met");
    EXPECT_EQ(n[1], "site.grd");
    EXPECT_EQ(n[2], "site.flx");
    EXPECT_EQ(n[3], "site.vgt");
}

TEST(RunFiles, OpensTheRequestedTablesAndWritesTheFluxPreamble) {
    test::InRunFolder here("zirta_run_files");  // the run's fixed names live there
    RunFileRequest r = single_point();
    r.FLPRINT = 1;
    r.veg_print = 0.0;
    {
        RunFiles f;
        open_run_files(f, r);
        EXPECT_TRUE(f.main_out.is_open());
        EXPECT_FALSE(f.node_out.is_open());
        EXPECT_FALSE(f.veg_out.is_open());
        EXPECT_TRUE(f.inferred.is_open());
        f.inferred.line(" Used default soil type. ");
        EXPECT_TRUE(close_run_files(f));
    }
    for (const char* name : {"main.out", "flux.out", "inferred.out", "temp_soil.dat", "temp_times.dat"})
        EXPECT_TRUE(fs::exists(name)) << name;
    for (const char* name : {"node.out", "veg.out", "snow.out", "zirta_ro_soil.dat", "zirta_ro_times.dat"})
        EXPECT_FALSE(fs::exists(name)) << name;  // turned off, or only read
    EXPECT_EQ(read_file("flux.out").substr(0, 18), "Surface Flux File\n");
    EXPECT_EQ(read_file("inferred.out"), " Used default soil type. \n");

    // A multi-point run names its tables after the meteorological file.
    RunFileRequest m = single_point();
    m.single_multi_flag = 1;
    m.complex_file = "sites.txt";
    m.NPRINT = m.SPRINT = 1;
    m.veg_print = 30.0;
    RunFiles f;
    open_run_files(f, m);
    close_run_files(f);
    for (const char* name : {"site.zrt", "site.grd", "site.vgt", "site.snw"}) EXPECT_TRUE(fs::exists(name)) << name;
    EXPECT_FALSE(fs::exists("site.flx"));
}

TEST(RunFiles, EachOpenFailureHasItsMessage) {
    struct Case {
        const char* what;
        const char* blocker;  // made a directory, so that it cannot be opened as a file
        const char* message;
    };
    const Case cases[] = {
        {"layer table", "ZIRTA_defaultlayerprop.inp", " Error opening default layerprop file, error =  21"},
        {"own vegetation table", "ZIRTA_defaultvegprop.inp", " Error opening default vegprop file, error= 21"},
        {"MODIS table", "MODIS_IGBP_vegprop.inp", "Error opening MODIS vegprop file, error =  21"},
        {"UMD table", "UMD_LDAS_vegprop.inp", "Error opening UMD vegprop file, error =  21"},
        {"user soil file", "mysoils.inp", " Error opening user soil property file, error =  21"},
        {"complex file", "sites.txt", " Error opening complex file, error =  21"},
        {"main table", "main.out", " Error opening main output, error =  21"},
        {"node table", "node.out", " Error opening node output, error =  21"},
        {"flux table", "flux.out", " Error opening flux output, error= 21"},
        {"vegetation table", "veg.out", " Error opening veg output, error =  21"},
        {"snow table", "snow.out", " Error opening snow output, error =  21"},
        {"message file", "inferred.out", " Error opening message file, error =  21"},
        {"carry-over input", "zirta_ro_times.dat", " Error opening carry-over file, error =  21"},
        {"carry-over output", "temp_soil.dat", " Error opening carry-over file, error =  21"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::InRunFolder here("zirta_run_files");
        fs::create_directory(c.blocker);
        RunFileRequest r = single_point();
        r.user_soil_file = "mysoils.inp";
        r.NPRINT = r.FLPRINT = r.SPRINT = 1;
        r.veg_print = 15.0;
        if (std::string(c.what) == "complex file") {
            r.single_multi_flag = 1;
            r.complex_file = "sites.txt";
        }
        RunFiles f;
        try {
            open_run_files(f, r);
            ADD_FAILURE() << "no stop";
        } catch (const FatalStop& stop) {
            ASSERT_EQ(stop.lines.size(), 4u);
            EXPECT_EQ(stop.lines[0], c.message);
            EXPECT_EQ(stop.lines[1], "");
            EXPECT_EQ(stop.lines[2], c.blocker);
            // Then why, in words.
            const bool output = std::string(c.message).find("output") != std::string::npos ||
                                std::string(c.what) == "message file" || std::string(c.what) == "carry-over output";
            EXPECT_EQ(stop.lines[3], std::string("!!! The file ") + c.blocker + " cannot be " +
                                         (output ? "written" : "read") + ": it is a directory, stopping. !!!");
        }
        close_run_files(f);
    }
    // An output in a directory that does not exist: "No such file or directory".
    test::InRunFolder here("zirta_run_files");
    RunFileRequest r = single_point();
    r.outputs[0] = "nowhere/main.out";
    RunFiles f;
    try {
        open_run_files(f, r);
        ADD_FAILURE() << "no stop";
    } catch (const FatalStop& stop) {
        ASSERT_EQ(stop.lines.size(), 4u);
        EXPECT_EQ(stop.lines[0], " Error opening main output, error =   2");
        EXPECT_EQ(stop.lines[3], "!!! The file nowhere/main.out cannot be written: its folder does not exist, stopping. !!!");
    }
}

TEST(RunFiles, PropertyTablesComeFromTheWorkingDirectoryFirst) {
    test::InRunFolder here("zirta_run_files");
    const std::string name = "ZIRTA_defaultlayerprop.inp";
    // The built program carries a copy of the tables in data/ beside it (here the test program).
    const fs::path beside = fs::read_symlink("/proc/self/exe").parent_path() / "data" / name;
    ASSERT_TRUE(fs::exists(beside));
    EXPECT_EQ(property_table_path(name), beside.string());
    std::ofstream(name) << "local\n";
    EXPECT_EQ(property_table_path(name), name);
}

// A table found nowhere stops the run naming every place looked in (a moved checkout once read
// a missing file as one that "ends within its 20 header lines").
TEST(RunFiles, MissingPropertyTableSaysWhereItLooked) {
    test::InRunFolder here("zirta_run_files");
    try {
        property_table_path("NO_SUCH_TABLE.inp");
        FAIL() << "no stop";
    } catch (const FatalStop& s) {
        ASSERT_EQ(s.lines.size(), 3u);
        const std::string& m = s.lines[1];
        EXPECT_EQ(m.rfind("!!! Property table NO_SUCH_TABLE.inp not found (looked in " + fs::current_path().string() + ", ", 0), 0u) << m;
        for (const std::string& place : property_table_places()) {
            if (place != ".") { EXPECT_NE(m.find(place), std::string::npos) << place; }
        }
        EXPECT_NE(m.find("/share/zirta"), std::string::npos);
        EXPECT_NE(m.find(ZIRTA_DATA_DIR), std::string::npos);
    }
}

TEST(RunFiles, ClosedFilesDropWhatIsWritten) {
    OutFile f;
    f.line("nothing");
    f.stream() << "nothing either\n";
    EXPECT_TRUE(f.ok());
    EXPECT_TRUE(f.close());
    f.open_in_memory();
    f.stream() << "a\n";
    f.line("b");
    EXPECT_EQ(f.memory(), "a\nb\n");
}
