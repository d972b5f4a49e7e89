// Whole-season checks under a canopy (`make season-checks`, a release build; not part of `make test`).
// Each record of the season is checked as the time loop leaves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <vector>

#include "common/numeric.hpp"
#include "run/driver.hpp"
#include "support/season_run.hpp"
#include "vegetation/veg_tables.hpp"

namespace zirta {
namespace {

struct SeasonFigures {
    int records = 0, buried = 0, partly_buried = 0, exposed_after_burial = 0;  // records
    double max_departure = 0.0, min_cevap = 1e300, max_cevap = -1e300;
    double water_loss = 0.0, largest_hour = 0.0;    // canopy water lost to the air (mm): season, worst hour
    double min_cover = 1e300, max_cover = -1e300;   // canopy cover sigfh over the season
    int snow_held = 0;                                // records ending with snow on the foliage
    double most_snow = 0.0, snow_unloaded = 0.0, snow_melted = 0.0;  // m of water
    double snow_load = 0.0;  // largest held snow of a layer as a share of the most foliage holds
    double residual = 0.0;   // largest energy left over in a layer's balance at its solved temperature (W/m2)
    double snow_sublimated = 0.0;  // held snow's net sublimation, m of water
    // What the canopy transpired and the roots gave over the season, and the worst record's gap (m);
    // the transpiration and the stores' evaporation less condensation (m of water) in the records
    // without sunlight.
    double transpired = 0.0, roots_gave = 0.0, roots_worst = 0.0;
    double transpired_dark = 0.0, evaporated = 0.0, evaporated_dark = 0.0;
    std::int64_t solves = 0, at_limit = 0;
};

// Runs the example input `input` (text) on the season's meteorological file in a fresh folder and
// checks every record of the canopy.
SeasonFigures run_season(const std::string& input, const std::string& tag) {
    test::InRunFolder dir(tag);
    SeasonFigures f;
    bool was_buried = false;
    double eth_before = 0.0;  // the canopy's transpiration in the previous record (m/s)
    test::run_season_records(dir, input, [&](zirta_global& s, const std::function<void()>& land) {
        const int t = s.iw;
        const double incoming = s.met(t, met_col::solar);
        const double cover = std::max(s.hfol_tot, s.hsaccum + s.hi);  // before the record's snow step
        land();
        ++f.records;
        for (int k = 1; k <= 3; ++k) {
            const double ct = s.canopy_temp(k, t);
            ASSERT_TRUE(std::isfinite(ct)) << "record " << t;
            const double dep = std::fabs(ct - s.airt(1, t));
            f.max_departure = std::max(f.max_departure, dep);
            EXPECT_LT(dep, 25.0) << "record " << t << " layer " << k;
            EXPECT_GE(s.storcl(k), 0.0);
            EXPECT_GE(s.storcs(k), 0.0);
            f.residual = std::max(f.residual, std::fabs(s.canopy.balance.FX(k)));
        }
        // Liquid water within the capacity of the layer's leaf and stem area; held snow within the most
        // a conifer's foliage has been seen to hold: Hedstrom and Pomeroy (1998, Hydrol. Process. 12,
        // 1611-1625), S (0.27 + 46/rho_s) per unit of leaf and stem area, with S = 6.6 kg/m² (pine, the
        // larger of their two species) and the lightest new snow of their density law (67.92 kg/m³):
        // 6.25 mm of water.
        const CanopyWater& w = s.canopy.water;
        for (int k = 1; k <= 3; ++k) {
            const double area = s.canopy.LAI(k) + s.canopy.SAI(k);  // the layer's own leaf and stem area
            const double cap = area * s.veg_prp(s.vegh_type, vegp::interception) * 0.001;
            EXPECT_LE(s.storcl(k), cap + 1e-15) << "record " << t;
            const double most_snow = 6.6 * (0.27 + 46.0 / 67.92) * 1e-3 * area;
            EXPECT_LE(s.storcs(k), most_snow) << "record " << t << " layer " << k;
            if (most_snow > 0.0) f.snow_load = std::max(f.snow_load, s.storcs(k) / most_snow);
        }
        if (!is_missing(incoming, s.mflag)) {
            EXPECT_LE(s.dmet1(t, forcing_slot::solar), std::max(incoming, 0.0) + 1e-9) << t;
        }
        EXPECT_TRUE(std::isfinite(s.dmet1(t, forcing_slot::ir_down)) && s.dmet1(t, forcing_slot::ir_down) > 0.0)
            << "record " << t;
        // Snow held, unloaded and melted.
        double held = 0.0, unloaded = 0.0, melted = 0.0;
        for (int k = 1; k <= 3; ++k) {
            held += s.storcs(k);
            unloaded += w.DRIP1(k);
            melted += w.MELTC(k);
        }
        f.snow_held += held > 0.0 ? 1 : 0;
        f.most_snow = std::max(f.most_snow, held);
        f.snow_unloaded += unloaded;
        f.snow_melted += melted;
        if (!is_missing(incoming, s.mflag)) { EXPECT_LE(s.dmet1(t, 1), std::max(incoming, 0.0) + 1e-9) << t; }
        EXPECT_TRUE(std::isfinite(s.dmet1(t, 2)) && s.dmet1(t, 2) > 0.0) << "record " << t;
        f.min_cevap = std::min(f.min_cevap, s.cevap(t));
        f.max_cevap = std::max(f.max_cevap, s.cevap(t));
        // The canopy's vapour ledger: what the foliage exchanges with the air (cevap, kg/(m² s) of water
        // of 995-1000 kg/m³ at the layers' wet-bulb temperatures) is what its stores take and its roots
        // give, to the rounding of a record's flux; no store gives more than it holds: none ends below 0,
        // nor does the water reaching the ground.
        const double DT = 3600.0 * s.timstep, exchanged = s.cevap(t) * DT / 1000.0;
        EXPECT_NEAR(exchanged, w.air_gain - s.eth * DT, 5e-3 * std::fabs(exchanged) + 1e-9) << "record " << t;
        EXPECT_GE(std::min(w.PGROUND, w.PGROUND1), 0.0) << "record " << t;
        for (int k = 1; k <= 3; ++k) EXPECT_GE(std::min(w.STCL(k), w.STCS(k)), 0.0) << "record " << t;
        f.snow_sublimated += w.snow_sublimated - w.snow_deposited;
        // The roots give what the canopy transpires, record by record (eth over the record; the first
        // sub-step's old level draws at the previous record's rate), whichever nodes freeze.
        const double asked = s.eth * DT - 0.5 * s.deltat * (s.eth - eth_before);
        eth_before = s.eth;
        const double gave = s.water_ledger.root_uptake + s.water_ledger.refused_roots;
        f.transpired += asked;
        f.roots_gave += gave;
        f.roots_worst = std::max(f.roots_worst, std::fabs(gave - asked));
        EXPECT_NEAR(gave, asked, 1e-4 * asked + 1e-18) << "record " << t;
        const bool dark = !(incoming > 0.0);
        f.evaporated -= w.air_gain;
        if (dark) {
            f.transpired_dark += asked;
            f.evaporated_dark -= w.air_gain;
        }
        // cevap is kg/(m² s) of water, negative when the canopy loses water: mm over the record.
        const double lost = -s.cevap(t) * s.timstep * 3600.0;
        f.water_loss += lost;
        f.largest_hour = std::max(f.largest_hour, lost / s.timstep);
        f.min_cover = std::min(f.min_cover, s.sigfh);
        f.max_cover = std::max(f.max_cover, s.sigfh);
        // Burial of the record: the whole canopy, or its bottom layer at least; a record clear of the
        // snow after a buried one counts as exposed again.
        const bool buried = cover >= s.zh - eps;
        const bool partly = !buried && cover >= s.dzveg(3);
        if (buried) ++f.buried;
        if (partly) ++f.partly_buried;
        if (was_buried && !buried && !partly) ++f.exposed_after_burial;
        was_buried = buried || partly;
        f.solves = s.canopy.solves;
        f.at_limit = s.canopy.solves_at_limit;
    });

    // The vegetation table: a full row for every record, the canopy columns filled.
    std::istringstream veg(test::read_file(dir.file("forest_veg.out")));
    std::string line;
    int rows = 0;
    for (int i = 0; std::getline(veg, line); ++i) {
        if (i < 3) continue;
        ++rows;
        EXPECT_EQ(line.size(), 191u) << line;
        // Canopy class, the three layer temperatures, emissivity and evaporation.
        std::istringstream in(line);
        std::vector<std::string> v;
        for (std::string x; in >> x;) v.push_back(x);
        EXPECT_EQ(v.size(), 21u) << line;
        if (v.size() != 21u) continue;
        for (int k = 8; k <= 13; ++k) EXPECT_EQ(v[k].find("-9999"), std::string::npos) << line;
    }
    EXPECT_EQ(rows, f.records);
    // The foliage exchanges water with the air through its leaves' boundary layer: tens to a few
    // hundred millimetres over the season, never much above a millimetre in an hour; and the Newton
    // solve of the layer temperatures converges on every record.
    EXPECT_GT(f.water_loss, 10.0);
    EXPECT_LT(f.water_loss, 500.0);
    EXPECT_LT(f.largest_hour, 1.0);
    EXPECT_EQ(f.at_limit, 0);
    // Each layer's energy ledger closes at its solved temperature: the solar and longwave it takes in,
    // the sensible and latent heat and the heat of the precipitation it exchanges sum to (nearly) 0.
    EXPECT_LT(f.residual, 2.0);
    // The needleleaf class covers 70 % when dormant and 80 % in full growth: the cover moves between.
    EXPECT_GE(f.min_cover, 0.7 - eps);
    EXPECT_LE(f.max_cover, 0.8 + eps);
    EXPECT_GT(f.max_cover - f.min_cover, 0.01);
    // Snow on the foliage lasts from record to record, unloads and melts; the winter's storms (a pack of
    // over a metre on the ground) load it with millimetres of water, as conifers hold after single
    // snowfalls (Hedstrom and Pomeroy 1998: several kg/m², towards their most). (Held snow counted
    // with the density ratio inverted could hold some 0.3 mm at most.)
    EXPECT_GT(f.snow_held, 0);
    EXPECT_GT(f.snow_unloaded, 0.0);
    EXPECT_GT(f.snow_melted, 0.0);
    EXPECT_GT(f.most_snow, 1e-3);  // m of water
    // The stomata close in the dark and where the root zone is dry or frozen: the canopy transpires by
    // day. (With the root zone's water compared with the wilting points summed over every node, they
    // never closed: 37-40 % of the forest's water loss was in the dark.)
    EXPECT_GT(f.transpired, 0.01);
    EXPECT_LT(f.transpired_dark, 0.15 * f.transpired);
    // Of the water the canopy loses to the air over the season (transpiration and its stores'
    // evaporation less dew), at most 15 % leaves in records without sunlight: the wet or snowy
    // canopy's evaporation by night (the example's forest: 14.5 %).
    EXPECT_LT(f.transpired_dark + f.evaporated_dark, 0.15 * (f.transpired + f.evaporated));
    std::cout << tag << ": " << f.records << " records, buried " << f.buried << ", partly buried " << f.partly_buried
              << ", exposed again " << f.exposed_after_burial << ", largest |canopy - air| "
              << f.max_departure << " K, cevap " << f.min_cevap << " .. " << f.max_cevap << " kg/(m2 s), solves "
              << f.solves << ", at the pass limit " << f.at_limit << "; canopy water loss " << f.water_loss
              << " mm over the season, largest hour " << f.largest_hour << " mm; canopy cover " << f.min_cover << " .. "
              << f.max_cover << "; snow on the foliage at the end of " << f.snow_held << " records, at most "
              << 1e3 * f.most_snow << " mm of water, unloaded " << 1e3 * f.snow_unloaded << " mm, melted "
              << 1e3 * f.snow_melted << " mm, sublimated (net) " << 1e3 * f.snow_sublimated << " mm; largest layer load " << 100.0 * f.snow_load
              << " % of the most a conifer's foliage holds; largest layer balance residual " << f.residual
              << " W/m2; transpired " << 1e3 * f.transpired << " mm, the roots gave " << 1e3 * f.roots_gave
              << " mm (worst record " << f.roots_worst << " m)\n"
              << "  transpired without sunlight " << 1e3 * f.transpired_dark << " mm, stores evaporated "
              << 1e3 * f.evaporated << " mm (without sunlight " << 1e3 * f.evaporated_dark
              << "); of the water lost, " << 100.0 * (f.transpired_dark + f.evaporated_dark) / (f.transpired + f.evaporated)
              << " % without sunlight\n";
    return f;
}

std::string forest_input(const std::string& canopy_lines) {
    std::ifstream in(std::string(ZIRTA_SOURCE_DIR) + "/examples/forest/input.txt");
    std::ostringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    const std::string mark = "999.0 999.0                      ! canopy height";
    const std::size_t at = text.find(mark);
    if (at != std::string::npos && !canopy_lines.empty()) text.replace(at, mark.size(), canopy_lines);
    return text;
}

TEST(CanopySeason, ForestExample) {
    const SeasonFigures f = run_season(forest_input(""), "zirta_forest_season");
    EXPECT_GT(f.records, 6000);
}

TEST(CanopySeason, ShortStandBuriedAndExposedAgain) {
    const SeasonFigures f = run_season(forest_input("2.0 999.0                        ! canopy height"), "zirta_stand_season");
    EXPECT_GT(f.partly_buried + f.buried, 0);
    EXPECT_GT(f.exposed_after_burial, 0);
}

}  // namespace
}  // namespace zirta
