// The pack carried over: a run under the first snow of the winter, then a continuation run of the
// next day from its carry-over files, which starts from the pack the first run left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_folder.hpp"

namespace {

using zirta::test::RunFolder;

// The snow table's depth at the start (field 3) and after the step (field 9), cm.
double sdold(const std::string& row) { return std::stod(row.substr(22, 15)); }
double sd(const std::string& row) { return std::stod(row.substr(112, 15)); }
// The row count of a table's header line (its second field).
int header_rows(const std::string& line) { return std::stoi(line.substr(10, 7)); }

}  // namespace

TEST(SnowContinuation, TheNextRunStartsFromThePackTheLastRunLeft) {
    RunFolder dir("zirta_snow_next");
    dir.copy_data("snow/cdp_first_pack.met", "cut.met");  // 23-27 November 2005
    dir.write("in.inp",
              "cut.met !\n0 0 1.0 -1\n-1.0 0.0 0 0 1 50 0\n1\nmain.out !\nnodes.out !\nflux.out !\nveg.out !\n"
              "snow.out !\n0 0\n0.0\n0\n0.0 999.0\n0\n0\n0\n1\n103 2.0\nn\nn\n");
    auto r = dir.run();
    ASSERT_EQ(r.status, 0) << r.out;
    const auto first = dir.lines("snow.out");
    ASSERT_EQ(first.size(), 2u + 120u);
    EXPECT_EQ(header_rows(first[0]), 120);
    const double left = sd(first.back());
    ASSERT_GT(left, 10.0);

    dir.copy_data("snow/cdp_first_pack_next.met", "next.met");  // 28 November
    dir.write("in2.inp", "next.met !\n1 0 1.0 100\n-1.0 0.0 0 0 1 50 0\n1\nmain2.out !\nnodes2.out !\nflux2.out !\n"
                         "veg2.out !\nsnow2.out !\n0 0\n0.0\n0\n");
    r = dir.run({"in2.inp"});
    ASSERT_EQ(r.status, 0) << r.out;
    const auto next = dir.lines("snow2.out");
    ASSERT_EQ(next.size(), 2u + 24u);
    // The header counts the rows the table holds: the continuation's records, not the restored one
    // before them (25 before).
    EXPECT_EQ(header_rows(next[0]), 24);
    EXPECT_NEAR(sdold(next[2]), left, 1e-8);  // the pack goes on where it was
    EXPECT_GT(sd(next.back()), 0.5 * left);
}
