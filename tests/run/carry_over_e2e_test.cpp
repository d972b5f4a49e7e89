// Carry-over files a user may hand a continuation of the real zirta: a file damaged in one value of
// the saved record it goes on from (each outside the domain the program holds it to, or a hand-over
// cut short), a continuation of another run (another header of its meteorological file, another
// position), and multi-point continuations whose points start at other times or come in another
// order. A damaged or mismatched file stops naming the file, the point, the saved record and the
// value; a continuation that can go on goes on as the run it continues.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/run_folder.hpp"

namespace {

using zirta::test::lines_of;
using zirta::test::RunFolder;

std::int32_t get32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + k])) << (8 * k);
    return static_cast<std::int32_t>(v);
}
template <class T>
void put(std::string& b, std::size_t at, T v) {
    std::memcpy(&b[at], &v, sizeof v);
}

// Where the items of the last saved block of a one-point soil-state stream lie (bytes from the start
// of the stream): its record's fixed items, then its hand-over (a 32-bit byte count and its items),
// then the end marker.
struct LastBlock {
    std::size_t start = 0, nnodes = 0, ntot = 0;
    std::size_t fixed() const { return 1292 + 294 * nnodes + 136 * ntot; }
    std::size_t vsmelt() const { return start + 148; }           // after hi, hsaccum, ..., iheightn
    std::size_t snow_stat(int k) const { return start + 204 + 8 * (k - 1); }
    std::size_t snow_count(int k) const { return start + 324 + 4 * (k - 1); }
    std::size_t forcing(int slot) const { return start + 896 + 294 * nnodes + 136 * ntot + 8 * (slot - 1); }
    std::size_t count() const { return start + fixed() - 4; }
    std::size_t handover() const { return start + fixed(); }  // its items: the melt water's ice first
    // The snowpack's own state in the hand-over, after the ice of the melt water, the time steps'
    // flags and configurations, four values of the cover and the air, the record step's node count,
    // its 23 values and its 11 arrays over the column's nodes.
    std::size_t pack() const { return handover() + 8 + 4 + 5 * 4 + 4 * 8 + 4 + 23 * 8 + 11 * 8 * ntot; }
    std::size_t pack_depth() const { return pack(); }
    std::size_t pack_density() const { return pack() + 8; }
    std::size_t pack_water() const { return pack() + 16; }
    std::size_t freezing_steps() const { return pack() + 22 * 8; }
    std::size_t waves() const { return pack() + 22 * 8 + 8; }
};

LastBlock last_block(const std::string& soil) {
    LastBlock b;
    std::size_t at = 4;  // after the point's freq_id
    for (;;) {
        b.start = at;
        b.nnodes = static_cast<std::size_t>(get32(soil, at + 24));
        b.ntot = static_cast<std::size_t>(get32(soil, at + 28));
        at += b.fixed() + static_cast<std::size_t>(get32(soil, b.count())) + 4;
        if (soil.compare(at - 4, 4, "endr") == 0) return b;
    }
}

// The hand-over of the last block with only its first `kept` bytes of items.
std::string cut_handover(const std::string& soil, std::size_t kept) {
    const LastBlock b = last_block(soil);
    std::string out = soil.substr(0, b.handover() + kept) + "endr";
    put(out, b.count(), static_cast<std::int32_t>(kept));
    return out;
}

// A bare sandy-loam point (its snow table on) on the meteorological file `met`: a fresh start
// (infer 0) or a continuation (infer 1), mgap 1 day.
std::string input(const std::string& met, int infer) {
    return met + " !\n" + std::to_string(infer) + " 0 1.0 -1\n-1.0 0.0 0 0 1 50 0\n1\nmain.out !\nnodes.out !\n" +
           "flux.out !\nveg.out !\nsnow.out !\n0 0\n0.0\n0\n0.0 999.0\n0\n0\n0\n1\n103 2.0\nn\nn\n";
}

// The meteorological file `met` with field `field` (0-based) of its header line set to `value`.
std::string with_header(const std::string& met, std::size_t field, const std::string& value) {
    std::vector<std::string> lines = lines_of(met);
    std::vector<std::string> items;
    for (std::size_t a = 0, b; a < lines[0].size(); a = b) {
        a = lines[0].find_first_not_of(' ', a);
        if (a == std::string::npos) break;
        b = std::min(lines[0].find(' ', a), lines[0].size());
        items.push_back(lines[0].substr(a, b - a));
    }
    items[field] = value;
    std::string out;
    for (const std::string& s : items) out += (out.empty() ? "" : " ") + s;
    for (std::size_t k = 1; k < lines.size(); ++k) out += "\n" + lines[k];
    return out + "\n";
}

const std::string damaged = "!!! Carry-over file zirta_ro_soil.dat is damaged or truncated (";
const std::string where = ", freq_id         1, saved record 15), stopping. !!!";

}  // namespace

// Five days of snow onto bare autumn ground, then the next day as a continuation from the last saved
// record, under the 13 cm pack the first run left: its carry-over file damaged in one value, each
// outside the domain the program holds it to. Every one of them ran (status 0): a hand-over cut short
// after its flags lost the pack at the first continued record, a depth of 3000 cm in the pack's own
// memory made a 30 m pack, a wave count of -1 stopped on a physics message naming no file, a freezing
// count of 2147483647 overflowed in the snow step, a metre of melt-water ice took its latent heat from
// the ground, air at 0 K in the forcing row the first record interpolates from cooled the ground to
// 247 K. Each now stops naming the file, the point, the saved record and the value; the file as
// saved, and the hand-overs of earlier versions of the program, go on.
TEST(CarryOverEndToEnd, DamagedSavedRecordStops) {
    RunFolder dir("zirta_carry_damaged");
    dir.copy_data("snow/cdp_first_pack.met", "cut.met");         // 23-27 November 2005
    dir.copy_data("snow/cdp_first_pack_next.met", "next.met");   // 28 November
    dir.write("fresh.inp", input("cut.met", 0));
    dir.write("next.inp", input("next.met", 1));
    ASSERT_EQ(dir.run({"fresh.inp"}).status, 0);
    const std::string soil = dir.read("zirta_ro_soil.dat"), times = dir.read("zirta_ro_times.dat");
    const LastBlock b = last_block(soil);
    const std::size_t handover = static_cast<std::size_t>(get32(soil, b.count()));
    // The pack the continuation goes on from (cm), as the snow statistics of the record hold it.
    double depth = 0.0;
    std::memcpy(&depth, &soil[b.snow_stat(2)], 8);
    ASSERT_GT(depth, 10.0);
    ASSERT_EQ(std::memcmp(&soil[b.pack_depth()], &depth, 8), 0);  // the pack's own depth

    struct Case {
        const char* what;
        std::function<std::string(std::string)> spoil;
        std::string message;  // "" where the continuation goes on
    };
    const Case cases[] = {
        {"as saved", [](std::string s) { return s; }, ""},
        // Hand-overs of earlier versions: the melt water's ice alone, and without the run it was saved
        // by and the pack's water ledger (8 + 5 + 13 values).
        {"the first hand-over", [](std::string s) { return cut_handover(s, 8); }, ""},
        {"the hand-over before the run's values",
         [&](std::string s) { return cut_handover(s, handover - 8 * 18); }, ""},
        {"hand-over cut after its flags", [](std::string s) { return cut_handover(s, 28); },
         "hand-over of 28 bytes cut short inside its items"},
        {"hand-over cut inside the pack's ledger", [&](std::string s) { return cut_handover(s, handover - 8); },
         "hand-over of " + std::to_string(handover - 8) + " bytes cut short inside its items"},
        {"pack of 3000 cm",
         [&](std::string s) { put(s, b.pack_depth(), 3000.0); return s; },
         "depth of the snowpack 3000 cm is not the record's snow depth "},
        {"pack at 5 g/cm3", [&](std::string s) { put(s, b.pack_density(), 5.0); return s; },
         "density of the snowpack (g/cm3) 5 is outside 0 to 0.9165"},
        {"pack without water", [&](std::string s) { put(s, b.pack_water(), 0.0); return s; },
         "g/cm3 and a water equivalent of 0 cm: a pack holds snow"},  // (after its depth and density)
        {"wave count -1", [&](std::string s) { put(s, b.waves(), std::int32_t{-1}); return s; },
         "melt-water waves of the snowpack -1 is outside 0 to 100"},
        {"freezing steps 2147483647",  // in the pack's memory and its saved count alike
         [&](std::string s) {
             put(s, b.freezing_steps(), std::int32_t{INT_MAX});
             put(s, b.snow_count(1), std::int32_t{INT_MAX});
             return s;
         },
         "freezing steps of the snowpack 2147483647 is outside 0 to "},
        {"saved snow statistics beside the pack's", [&](std::string s) { put(s, b.snow_stat(2), 3000.0); return s; },
         "saved snow statistic  2 3000 is not the pack's own "},
        {"a metre of melt-water ice",
         [&](std::string s) { put(s, b.vsmelt(), 1.0); put(s, b.handover(), 1.0); return s; },
         "ice of the melt water (m) 1 is outside 0 to 0.0009165"},
        {"a metre of melt water", [&](std::string s) { put(s, b.vsmelt(), 1.0); return s; },
         "melt water of the snow 1 m (of it ice 0 m) is not what the snowpack's water ledger of the record let "
         "out, 0 cm (of it ice 0 cm)"},
        {"air at 0 K in the forcing row", [&](std::string s) { put(s, b.forcing(4), 0.0); return s; },
         "forcing row value ATemp -273.15 is outside -90 to 60 C"},
        {"pressure 0 in the forcing row", [&](std::string s) { put(s, b.forcing(11), 0.0); return s; },
         "forcing row value APres 0 is outside 300 to 1100 hPa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("zirta_ro_soil.dat", c.spoil(soil));
        dir.write("zirta_ro_times.dat", times);
        const auto r = dir.run({"next.inp"});
        if (c.message.empty()) {
            EXPECT_EQ(r.status, 0) << r.out;
            EXPECT_TRUE(zirta::test::finite_text(dir.read("snow.out")));
            continue;
        }
        EXPECT_EQ(r.status, 1);
        const std::size_t at = r.out.find(damaged), value = r.out.find(c.message, at);
        EXPECT_TRUE(at != std::string::npos && value != std::string::npos &&
                    r.out.find('\n', at) == r.out.find(where, value) + where.size())
            << r.out;
    }
}

// A continuation whose meteorological file is not that of the run it continues: its missing-value
// flag or its record length changed (it stopped calling the carry-over file "damaged or truncated"),
// or its point moved (at 30 S it ran on silently under another sun). Each stops naming the header
// value or the position, the saved run's and this run's.
TEST(CarryOverEndToEnd, ContinuationOfAnotherRunStops) {
    RunFolder dir("zirta_carry_other_run");
    dir.copy_data("runloop/autumn24.met", "day.met");  // saved records to 2005 day 276 11:00, hourly
    dir.write("fresh.inp", input("day.met", 0));
    ASSERT_EQ(dir.run({"fresh.inp"}).status, 0);
    const std::string soil = dir.read("zirta_ro_soil.dat"), times = dir.read("zirta_ro_times.dat");
    const std::string next = zirta::test::data_text("runloop/autumn_next.met");  // 12:00 to 21:00
    // The same hours every 3 h from 14:00.
    const std::vector<std::string> lines = lines_of(next);
    std::string three_hourly;
    for (const std::size_t k : {0, 1, 2, 5, 8, 11}) three_hourly += lines[k] + "\n";
    three_hourly = with_header(three_hourly, 0, "3");
    const std::string head = "!!! Carry-over file zirta_ro_soil.dat, saved record 15 of freq_id         1: ";
    struct Case {
        const char* what;
        std::string met, message;
    };
    for (const Case& c : {
             Case{"missing-value flag -999", with_header(next, 9, "-999.0"),
                  head + "the run it saved had the missing-value flag -9999, this run's meteorological file "
                         "next.met has -999: a continuation goes on with the header values of the run it continues, "
                         "stopping. !!!"},
             Case{"records of 3 h", with_header(three_hourly, 8, "3.0"),
                  head + "the run it saved had the record length (timstep) 1 h, this run's meteorological file "
                         "next.met has 3 h: a continuation goes on with the header values of the run it continues, "
                         "stopping. !!!"},
             Case{"time offset of 1 h", with_header(next, 7, "1.0"),
                  head + "the run it saved had the time offset 0 h, this run's meteorological file next.met has 1 h: a "
                         "continuation goes on with the header values of the run it continues, stopping. !!!"},
             Case{"at 30 S", with_header(next, 2, "-30.0"),
                  head + "the run it saved lay at latitude 45.3, longitude 5.77, this run's block of point id 1 in "
                         "next.met at latitude -30, longitude 5.77: a continuation goes on under the sun of the run it "
                         "continues, stopping. !!!"},
             Case{"the same run", next, ""},
         }) {
        SCOPED_TRACE(c.what);
        dir.write("next.met", c.met);
        dir.write("next.inp", input("next.met", 1));
        dir.write("zirta_ro_soil.dat", soil);
        dir.write("zirta_ro_times.dat", times);
        const auto r = dir.run({"next.inp"});
        if (c.message.empty()) {
            EXPECT_EQ(r.status, 0) << r.out;
            continue;
        }
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.out.find(c.message + "\n"), std::string::npos) << r.out;
    }
}

namespace {

// The site records of three bare points of the autumn day (case ids 101, 202, 303 on the blocks of
// point ids 11, 22, 33), in the order `order` gives them (case id, block's point id).
std::string sites(const std::vector<std::pair<int, int>>& order) {
    std::string out = "site records\n";
    for (const auto& [id, block] : order)
        out += std::to_string(id) + " " + std::to_string(block) + " 0 0 1325 0 -1 -1 0 0 0 0 0 0 0 0 2 999 0 0\n";
    return out;
}

std::string multi_input(const std::string& met, int infer, const std::string& site_file) {
    return met + " !\n" + std::to_string(infer) + " 1 1.0 -1\n-1.0 0.0 0 0 0 50 0\n" + site_file + " !\nusers.inp !\n";
}

// The main table's lines of the case `id` (its header line and its rows) in a multi-point main table.
std::vector<std::string> case_lines(const std::string& table, int id) {
    std::vector<std::string> out;
    bool in = false;
    for (const std::string& l : lines_of(table)) {
        if (l.size() > 10 && l.compare(0, 4, "    ") == 0 && l.find_first_not_of(' ') < 10)
            in = std::stoi(l.substr(0, 10)) == id;
        if (in) out.push_back(l);
    }
    return out;
}

// Block k (0-based) of a file of blocks of n records each.
std::vector<std::string> block_of(const std::string& met, std::size_t k, std::size_t n) {
    const std::vector<std::string> lines = lines_of(met);
    return {lines.begin() + static_cast<std::ptrdiff_t>(k * (3 + n)),
            lines.begin() + static_cast<std::ptrdiff_t>((k + 1) * (3 + n))};
}

std::string joined(const std::vector<std::vector<std::string>>& parts) {
    std::string out;
    for (const auto& p : parts)
        for (const std::string& l : p) out += l + "\n";
    return out;
}

}  // namespace

// A multi-point continuation goes on for each point from the saved record before its own first
// record. The block of point 22 starts at 07:00, inside the saved records, where the others start at
// 12:00, after them: it was restored from the saved record of the last block (11:00) and stepped from
// 07:00 (its inserted rows without sunlight by day, its ground at 269-273 K under +3 C air). Its rows
// of 07:00 to 11:00 are now those of the run it continues; a block that starts at or before the first
// saved record stops, naming the block.
TEST(CarryOverEndToEnd, EachPointOfAMultiPointContinuationGoesOnFromItsOwnSavedRecord) {
    RunFolder dir("zirta_carry_own_record");
    const std::string day = zirta::test::data_text("runloop/three_points.met");  // 24 records from 12:00
    const std::string next = zirta::test::data_text("runloop/three_points_next.met");  // 10 from 12:00 next day
    dir.write("day.met", day);
    dir.write("sites.txt", sites({{101, 11}, {202, 22}, {303, 33}}));
    dir.write("fresh.inp", multi_input("day.met", 0, "sites.txt"));
    ASSERT_EQ(dir.run({"fresh.inp"}).status, 0);
    const std::string soil = dir.read("zirta_ro_soil.dat"), times = dir.read("zirta_ro_times.dat");
    const std::vector<std::string> run = case_lines(dir.read("day.zrt"), 202);
    ASSERT_EQ(run.size(), 3u + 24u);

    // Point 22 from 07:00 of the next day: the day's last five records, then five of the next.
    const std::vector<std::string> d22 = block_of(day, 1, 24), n22 = block_of(next, 1, 10);
    std::vector<std::string> early(n22.begin(), n22.begin() + 3);
    early.insert(early.end(), d22.end() - 5, d22.end());
    early.insert(early.end(), n22.begin() + 3, n22.begin() + 8);
    dir.write("next.met", joined({block_of(next, 0, 10), early, block_of(next, 2, 10)}));
    dir.write("next.inp", multi_input("next.met", 1, "sites.txt"));
    const auto r = dir.run({"next.inp"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> cont = case_lines(dir.read("next.zrt"), 202);
    ASSERT_EQ(cont.size(), 3u + 10u);
    EXPECT_EQ(cont[3].substr(0, 16), "2005 276   7   0");
    for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(cont[3 + k], run[3 + 19 + k]) << "record " << k + 1;

    // Point 22 from 20:00 of the first day, before the first of its saved records (21:00).
    dir.write("zirta_ro_soil.dat", soil);
    dir.write("zirta_ro_times.dat", times);
    std::vector<std::string> before(n22.begin(), n22.begin() + 3);
    before.insert(before.end(), d22.begin() + 3 + 8, d22.begin() + 3 + 18);
    dir.write("next.met", joined({block_of(next, 0, 10), before, block_of(next, 2, 10)}));
    const auto stop = dir.run({"next.inp"});
    EXPECT_EQ(stop.status, 1);
    EXPECT_NE(stop.out.find("!!! The continuation's meteorological file next.met starts its block of point id 22 "
                            "(block 2) at year 2005, day 275, hour 20, minute 0, not after the first of the 15 saved "
                            "records of freq_id 202 (the first at year 2005, day 275, hour 21, minute 0, the last at "
                            "year 2005, day 276, hour 11, minute 0): a continuation must start after the first saved "
                            "record, stopping. !!!"),
              std::string::npos)
        << stop.out;
}

// The points of a multi-point continuation may come in another order than they were saved in (it
// stopped with "No saved state for freq_id 202" though that state is in the file): each finds its own
// saved state and goes on as in the order saved. A point without one stops, naming those the file
// holds; a point moved to a block at another position stops, naming both positions.
TEST(CarryOverEndToEnd, MultiPointContinuationFindsEachPointsSavedState) {
    RunFolder dir("zirta_carry_order");
    dir.copy_data("runloop/three_points.met", "day.met");
    const std::string next = zirta::test::data_text("runloop/three_points_next.met");
    dir.write("next.met", next);
    dir.write("sites.txt", sites({{101, 11}, {202, 22}, {303, 33}}));
    dir.write("fresh.inp", multi_input("day.met", 0, "sites.txt"));
    ASSERT_EQ(dir.run({"fresh.inp"}).status, 0);
    const std::string soil = dir.read("zirta_ro_soil.dat"), times = dir.read("zirta_ro_times.dat");
    const auto continued = [&](const std::string& site_records) {
        dir.write("zirta_ro_soil.dat", soil);
        dir.write("zirta_ro_times.dat", times);
        dir.write("next_sites.txt", site_records);
        dir.write("next.inp", multi_input("next.met", 1, "next_sites.txt"));
        return dir.run({"next.inp"});
    };
    ASSERT_EQ(continued(sites({{101, 11}, {202, 22}, {303, 33}})).status, 0);
    const std::string in_order = dir.read("next.zrt");
    const auto r = continued(sites({{303, 33}, {202, 22}, {101, 11}}));
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string reordered = dir.read("next.zrt");
    for (const int id : {101, 202, 303}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(case_lines(reordered, id).size(), 3u + 10u);
        EXPECT_EQ(case_lines(reordered, id), case_lines(in_order, id));
    }

    auto stop = continued(sites({{101, 11}, {404, 22}}));
    EXPECT_EQ(stop.status, 1);
    EXPECT_NE(stop.out.find("!!! No saved state for freq_id       404 in zirta_ro_times.dat (it holds the saved states "
                            "of freq_id 101, 202, 303), stopping. !!!"),
              std::string::npos)
        << stop.out;

    // Point 101 moved to the block of point 22, which lies at 30 S.
    std::vector<std::string> moved = block_of(next, 1, 10);
    moved[0] = lines_of(with_header(moved[0], 2, "-30.0")).front();
    dir.write("next.met", joined({block_of(next, 0, 10), moved, block_of(next, 2, 10)}));
    stop = continued(sites({{101, 22}, {202, 11}}));
    EXPECT_EQ(stop.status, 1);
    EXPECT_NE(stop.out.find("!!! Carry-over file zirta_ro_soil.dat, saved record 15 of freq_id       101: the run "
                            "it saved lay at latitude 45.3, longitude 5.77, this run's block of point id 22 in "
                            "next.met at latitude -30, longitude 5.77: a continuation goes on under the sun of the run "
                            "it continues, stopping. !!!"),
              std::string::npos)
        << stop.out;
}
