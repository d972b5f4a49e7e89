// The user guide's commands (docs/USAGE.md) run as they stand on tables of the real zirta: the two
// readers of the main table ("Reading the main table") give every row as the point's case id and its
// 48 fields, a cloud cover apart from the missing base height it touches; the lines that split a
// site-record file into parts and put the parts' tables together ("Thousands of sites") give one run's.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/guide_text.hpp"
#include "support/run_folder.hpp"

namespace {

using zirta::test::block;
using zirta::test::guide_text;
using zirta::test::lines_of;
using zirta::test::RunFolder;

zirta::test::ProcessResult shell(const std::string& lines, const std::filesystem::path& dir) {
    return zirta::test::run_process("/bin/sh", {"-c", lines}, dir);
}

std::vector<std::string> split_commas(const std::string& line) {
    std::vector<std::string> out(1);
    for (const char c : line) {
        if (c == ',') out.emplace_back();
        else out.back() += c;
    }
    return out;
}

// Runs the guide's awk line and its Python script on the table `name` in `dir`; both give the same
// lines, which are returned.
std::vector<std::string> read_table(const RunFolder& dir, const std::string& name) {
    const std::string text = guide_text("main-table readers");
    std::string awk = block(text, "sh");
    const std::string python = block(text, "python");
    EXPECT_FALSE(awk.empty());
    EXPECT_FALSE(python.empty());
    const std::string redirect = " cdp_main.out > cdp_main.csv";
    const std::size_t at = awk.find(redirect);
    EXPECT_NE(at, std::string::npos);
    if (at == std::string::npos) return {};
    awk.replace(at, redirect.size(), " " + name);
    dir.write("main_table.py", python);
    const auto by_awk = shell(awk, dir.path());
    const auto by_python = shell("python3 main_table.py " + name, dir.path());
    EXPECT_EQ(by_awk.status, 0) << by_awk.err;
    EXPECT_EQ(by_python.status, 0) << by_python.err;
    EXPECT_EQ(by_awk.out, by_python.out);
    return lines_of(by_awk.out);
}

}  // namespace

// A multi-point run of two sites on a day of autumn: 24 rows a point, each read whole, the first
// field naming the point, the low cloud's cover apart from the missing base height it touches.
TEST(MainTableReader, TheGuidesReadersGiveEveryFieldOfEveryRow) {
    RunFolder dir("zirta_main_reader");
    dir.copy_data("runloop/three_points.met", "site.met");
    dir.write("sites.txt", "title\n"
                           "101 11 0 0 1325 0 -1 -1 0 0 0 0 0 0 0 0 2 999 0 1 7 100 NA__\n"
                           "102 22 0 0 1325 0 -1 -1 0 0 0 0 0 0 0 0 2 999 0 1 7 100 NA__\n");
    dir.write("in.inp", "site.met !\n0 1 2.0 -1\n-1.0 0 0 0 0 50 0\nsites.txt !\nusers.inp !\n");
    ASSERT_EQ(dir.run().status, 0);
    const std::vector<std::string> table = dir.lines("site.zrt");
    const std::vector<std::string> rows = read_table(dir, "site.zrt");
    ASSERT_EQ(rows.size(), 2u * 24u);
    bool touching = false;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(rows[k]);
        const std::vector<std::string> f = split_commas(rows[k]);
        ASSERT_EQ(f.size(), 1u + 48u);
        EXPECT_EQ(f[0], k < 24 ? "101" : "102");
        EXPECT_EQ(f[1], "2005");  // Year
        // The low cloud's cover (characters 83-90) and its missing base height (91-98) touch.
        const std::string& raw = table[k < 24 ? 3 + k : 3 + 27 + (k - 24)];
        if (raw.substr(90, 8) == "-9999.00" && raw[89] != ' ') {
            touching = true;
            std::string cover = raw.substr(82, 8);
            cover.erase(0, cover.find_first_not_of(' '));
            EXPECT_EQ(f[14], cover);       // LCAmt
            EXPECT_EQ(f[15], "-9999.00");  // LCHt
            std::size_t words = 0;
            for (std::size_t i = 0; i < raw.size(); ++i) words += raw[i] != ' ' && (i == 0 || raw[i - 1] == ' ');
            EXPECT_LT(words, 48u);  // split at blanks, the row does not give its 48 fields
        }
        EXPECT_EQ(f[48], "****");  // Aer: the missing -9999 is too wide for its 4 characters
    }
    EXPECT_TRUE(touching);
}

// Five sites (bare ground, tall and short grass, two evergreen stands) with every table on, from 27
// November 2005 20:00 through a night's snowfall to 09:00, split by the guide's lines into parts of
// two sites, each part run in its own folder, and the parts' tables and messages put together by the
// guide's lines: byte for byte those of one run, where the short grass follows the tall grass and the
// second stand the first (each starts a part).
TEST(SplitRuns, TheGuidesPartsPutTogetherAreOneRun) {
    const std::string text = guide_text("split runs");
    std::string split = block(text, "sh", 0);
    const std::string merge = block(text, "sh", 1);
    const std::string by_500 = "split -l 500 ";
    const std::size_t at = split.find(by_500);
    ASSERT_NE(at, std::string::npos) << text;
    ASSERT_FALSE(merge.empty()) << text;
    split.replace(at, by_500.size(), "split -l 2 ");
    // Every table on: node profiles, surface fluxes, vegetation every 60 min, snow.
    const std::string input = "site.met !\n0 1 2.0 -1\n-1.0 60.0 1 1 1 50 0\nsites.txt !\nusers.inp !\n";
    const std::string sites = "site records\n"
                              "501 1 0 0 1325 0 -1 -1 0 0 0 0 0 0 0 0 2 999 0 1 7 100 NA__\n"
                              "502 1 25 90 1325 0 -1 -1 7 40 1 0 0 0 0 0 2 999 0 1 3 200 UNK_\n"
                              "503 1 0 0 1325 0 -1 -1 2 80 0 0 0 0 0 0 2 999 0 1 3 200 UNK_\n"
                              "504 1 0 0 1325 0 -1 -1 0 0 0 3 70 20 0 0 2 999 0 2 3 30 UNK_ 4 170 UNK_\n"
                              "505 1 5 270 1325 0 -1 -1 0 0 0 3 50 10 0 0 2 999 0 1 4 200 UNK_\n";
    RunFolder whole("zirta_split_whole"), parts("zirta_split_parts");
    for (const RunFolder* dir : {&whole, &parts}) {
        ASSERT_TRUE(zirta::test::write_col_de_porte_met(*dir, "site.met", 1317, 1330));
        dir->write("in.inp", input);
        dir->write("sites.txt", sites);
    }
    // One run on one worker: each site starts on the state the site before it leaves.
    ASSERT_EQ(whole.run({"in.inp"}, {{"ZIRTA_THREADS", "1"}}).status, 0);
    ASSERT_EQ(shell(split, parts.path()).status, 0);
    for (const char* part : {"run_part_0000", "run_part_0001", "run_part_0002"}) {
        const std::filesystem::path dir = parts.path() / part;
        ASSERT_TRUE(std::filesystem::exists(dir / "sites.txt")) << part;
        for (const char* name : {"site.met", "in.inp"}) std::filesystem::copy_file(parts.file(name), dir / name);
        EXPECT_EQ(zirta::test::run_process(ZIRTA_EXE, {"in.inp"}, dir).status, 0) << part;
    }
    EXPECT_FALSE(std::filesystem::exists(parts.path() / "run_part_0003"));
    ASSERT_EQ(shell(merge, parts.path()).status, 0);
    EXPECT_GT(whole.lines("site.snw").size(), 5u * 14u);
    EXPECT_GT(whole.lines("site.vgt").size(), 4u * 14u);  // every site but the bare one has vegetation
    for (const char* name : {"site.zrt", "site.grd", "site.flx", "site.vgt", "site.snw", "inferred.out"})
        EXPECT_TRUE(parts.read(name) == whole.read(name)) << name << " of the parts differs from one run's";
}
