// Whole-season checks of the snow cover's energy (`make season-checks`, a release build; not part of
// `make test`): the example point bare, under short grass (class 2) and under the forest example,
// through the 2005-06 season record by record. Each prints the cover's energy ledger over the season's
// snow records, the snow melted and sublimated from a cold cover, the frozen nodes of the autumn and
// when the snow came, peaked and went, and checks that the ledger closes, that the heat melt-out
// records have to spare passes down to the ground and that no cold cover melts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>

#include "common/constants.hpp"
#include "support/season_run.hpp"

namespace zirta {
namespace {

constexpr double cold_surface = tfreeze - 2.0;  // K: a cover this cold melts nothing

struct SeasonFigures {
    // The cover's ledger over the records a cover node was solved in (J/m²): the net surface energy
    // (radiation, sensible and precipitation heat) and the heat of what crossed its faces are its
    // heat change, what it conducted to the ground, the latent heat of the snow that melted and of the
    // vapour that left it, and what is left over (the imbalance).
    double net = 0.0, latent = 0.0, mass = 0.0, change = 0.0, ground = 0.0, melt = 0.0, vapour = 0.0;
    double imbalance = 0.0, worst = 0.0;  // season total (J/m²) and largest record (W/m²)
    // Heat that held the cover at the melting point beyond what the snow it had could take (J/m²): it
    // passes down to what lies under the cover.
    double beyond = 0.0;
    // Packs too thin to stay, removed with their water: how many, the ice of their snow (kg/m²) and the
    // latent heat the ground gave to melt it as it took their water (J/m²).
    int thin_packs = 0;
    double thin_ice = 0.0, thaw = 0.0;
    // The pack's water ledger: the largest step residual (cm of water) and the season's sum (mm).
    double pack_worst = 0.0, pack_left = 0.0;
    // The most a step's depth grew beyond its new snow (cm), and the water the densest pack of its depth
    // could not hold, which left it (mm, in how many steps).
    double most_growth = -1.0, squeezed = 0.0;
    int squeeze_steps = 0;
    // The most water a step left in the pack beyond what the densest pack of its depth holds (cm).
    double beyond_densest = -1.0;
    std::string worst_at;
    int cover_records = 0;
    // What the cover's balance left over when its sub-steps' passes ended below the melting point: the
    // season's total and the largest of a sub-step in magnitude (J/m², W/m²).
    double unsettled = 0.0, worst_unsettled = 0.0;
    // Snow depth (cm) melted and sublimated in records whose cover surface ended below -2 °C.
    double cold_melt = 0.0, cold_sublimation = 0.0;
    int cold_melt_hours = 0, cold_sublimation_hours = 0;
    // October-November: records with a node at 0.25 m or deeper frozen (ice, or at most 273.15 K)
    // while the surface and a shallower node are above 274.15 K, the deepest such node, and the
    // deepest node frozen at all (m).
    int inside_records = 0;
    double deepest_inside = 0.0, deepest_frozen = 0.0;
    // The snow: its longest unbroken cover (from, to) and its deepest pack (m).
    int run = 0, longest = 0, lasting_end = 0;  // lasting_end: the record the lasting cover ends at
    std::string run_from, lasting_from, lasting_to, peak_at, first_snow;
    double peak = 0.0;
};

std::string date_of(const zirta_global& g) {
    char b[48];
    std::snprintf(b, sizeof b, "%d day %03d %02d:00", static_cast<int>(g.met(g.iw, 1)), static_cast<int>(g.met(g.iw, 2)),
                  static_cast<int>(g.met(g.iw, 3)));
    return b;
}

bool frozen(const zirta_global& g, int i) { return g.ice(i) > 0.0 || g.stt(i) <= tfreeze; }

void autumn_frost(const zirta_global& g, SeasonFigures& f) {
    const int day = static_cast<int>(g.met(g.iw, 2));
    if (static_cast<int>(g.met(g.iw, 1)) != 2005 || day < 274 || day > 334) return;
    const int n = g.nnodes;
    for (int i = 1; i <= n; ++i)
        if (frozen(g, i)) f.deepest_frozen = std::max(f.deepest_frozen, g.elev - g.nz(i));
    if (!(g.stt(n) > tfreeze + 1.0)) return;
    double deepest = 0.0;
    for (int i = 1; i < n; ++i) {
        const double z = g.elev - g.nz(i);
        if (z < 0.25 || !frozen(g, i)) continue;
        bool warmer_above = false;
        for (int j = i + 1; j < n; ++j) warmer_above = warmer_above || g.stt(j) > tfreeze + 1.0;
        if (warmer_above) deepest = std::max(deepest, z);
    }
    if (deepest > 0.0) {
        ++f.inside_records;
        f.deepest_inside = std::max(f.deepest_inside, deepest);
    }
}

// The record's ledger of the cover, with the snowpack's melt and vapour of the same record.
void cover_ledger(const zirta_global& g, SeasonFigures& f) {
    const CoverLedger& c = g.heat_ledger.cover;
    if (!c.present) return;
    const SnowWaterBudget& b = g.snowpack.budget;
    const bool pack = !std::isnan(b.store_before);
    ++f.cover_records;
    const double net = c.surface - c.latent;
    const double ground = c.to_ground - c.from_foliage;
    // cm of water: 10 kg/m² each.
    const double melt = pack ? 10.0 * b.melt * lfusion : 0.0;
    const double vapour = pack ? 10.0 * b.sublimation * g.lhes(g.iw) : 0.0;
    const double imbalance = net + c.mass_heat - c.change - ground - melt - vapour;
    f.net += net;
    f.latent += c.latent;
    f.mass += c.mass_heat;
    f.change += c.change;
    f.ground += ground;
    f.melt += melt;
    f.vapour += vapour;
    f.imbalance += imbalance;
    f.unsettled += c.unsettled;
    f.worst_unsettled = std::max(f.worst_unsettled, c.worst_unsettled / g.deltat);
    if (pack) f.beyond += c.melt - melt;
    const double w = std::fabs(imbalance) / (3600.0 * g.timstep);
    if (w > f.worst) {
        f.worst = w;
        f.worst_at = date_of(g);
    }
    // Depth taken off the top as melt and as vapour, shared as their water.
    const SnowStepAmounts& a = g.snowpack.amounts;
    const double water = g.snowpack.AT + b.sublimation;
    if (pack && a.atop > 0.0 && water > 0.0 && g.tmelt(g.iw) < cold_surface) {
        if (g.snowpack.AT > 0.0) {
            f.cold_melt += a.atop * g.snowpack.AT / water;
            ++f.cold_melt_hours;
        }
        if (b.sublimation > 0.0) {
            f.cold_sublimation += a.atop * b.sublimation / water;
            ++f.cold_sublimation_hours;
        }
    }
}

void snow_season(const zirta_global& g, SeasonFigures& f) {
    if (!(g.hsaccum > 0.0)) {
        f.run = 0;
        return;
    }
    if (f.first_snow.empty()) f.first_snow = date_of(g);
    if (f.run == 0) f.run_from = date_of(g);
    if (++f.run > f.longest) {
        f.longest = f.run;
        f.lasting_from = f.run_from;
        f.lasting_to = date_of(g);
        f.lasting_end = g.iw;
    }
    if (g.hsaccum > f.peak) {
        f.peak = g.hsaccum;
        f.peak_at = date_of(g);
    }
}

SeasonFigures run_season(const std::string& name, const std::string& input) {
    test::InRunFolder dir("zirta_cover_season");
    SeasonFigures f;
    test::run_season_records(dir, input, [&](zirta_global& g, const std::function<void()>& land) {
        g.snowpack.budget.store_before = std::numeric_limits<double>::quiet_NaN();  // set by a snowpack step
        land();
        f.thaw += g.heat_ledger.thaw;
        if (const SnowWaterBudget& b = g.snowpack.budget; !std::isnan(b.store_before)) {
            f.pack_worst = std::max(f.pack_worst, std::fabs(b.residual()));
            f.pack_left += 10.0 * b.residual();
            if (b.frozen_out > 0.0) {
                ++f.thin_packs;
                f.thin_ice += 10.0 * b.frozen_out;  // 10 kg/m² a cm of water
            }
            const SnowStepAmounts& a = g.snowpack.amounts;
            f.most_growth = std::max(f.most_growth, a.sd - (a.sdold + a.add));
            if (a.squeezed > 0.0) {
                ++f.squeeze_steps;
                f.squeezed += 10.0 * a.squeezed;
            }
            f.beyond_densest = std::max(f.beyond_densest, g.snowpack.SWE - 0.55 * g.snowpack.SD);
        }
        cover_ledger(g, f);
        autumn_frost(g, f);
        snow_season(g, f);
    });
    auto mj = [](double j) { return j * 1e-6; };
    std::printf("%s, 2005-06:\n", name.c_str());
    std::printf("  cover ledger over %d records (MJ/m2): net surface energy (radiation, sensible, precipitation) %.2f "
                "+ heat of what crossed its faces %.2f = change of its heat %.2f + conduction to the ground %.2f + "
                "latent heat of melt %.2f + of vapour leaving %.2f + imbalance %.2f; latent heat flux %.2f; largest "
                "record imbalance %.2f W/m2 (%s); heat holding the cover at the melting point beyond the snow it "
                "had %.2f\n",
                f.cover_records, mj(f.net), mj(f.mass), mj(f.change), mj(f.ground), mj(f.melt), mj(f.vapour),
                mj(f.imbalance), mj(f.latent), f.worst, f.worst_at.c_str(), mj(f.beyond));
    std::printf("  left over by the passes below the melting point: %.3f MJ/m2, at most %.3f W/m2 a sub-step\n",
                mj(f.unsettled), f.worst_unsettled);
    std::printf("  packs too thin to stay: %d, their snow %.2f mm of ice (latent heat %.3f MJ/m2); the ground gave "
                "%.3f MJ/m2 to melt it\n",
                f.thin_packs, f.thin_ice, mj(f.thin_ice * lfusion), mj(f.thaw));
    std::printf("  the pack's depth grew beyond its new snow by at most %.3e cm a step; %.2f mm of water the densest "
                "pack could not hold left it in %d steps; a step left at most %.3e cm beyond it\n",
                f.most_growth, f.squeezed, f.squeeze_steps, f.beyond_densest);
    std::printf("  the pack's water ledger: %.3e mm left over the season, largest step %.3e cm\n", f.pack_left,
                f.pack_worst);
    std::printf("  cover surface below -2 C: %.2f cm of depth melted in %d hours, %.2f cm sublimated in %d hours\n",
                f.cold_melt, f.cold_melt_hours, f.cold_sublimation, f.cold_sublimation_hours);
    std::printf("  October-November: %d records with a node at 0.25 m or deeper frozen under a warm surface, deepest "
                "%.3f m; deepest node frozen at all %.3f m\n",
                f.inside_records, f.deepest_inside, f.deepest_frozen);
    std::printf("  snow: first on the ground %s; lasting cover from %s to %s (%d h); deepest %.1f cm on %s\n",
                f.first_snow.c_str(), f.lasting_from.c_str(), f.lasting_to.c_str(), f.longest, 100.0 * f.peak,
                f.peak_at.c_str());
    return f;
}

std::string forest_input() {
    return test::read_file(std::string(ZIRTA_SOURCE_DIR) + "/examples/forest/input.txt");
}

// What a season of the cover must show: the pack comes, peaks and lies through the winter; the cover's
// ledger closes to a per cent of the heat that melted its snow, besides the heat that melt-out
// records had to spare; that heat passes down to the ground, all of it (0.01 MJ/m² is the latent heat
// of 0.03 mm of water: the rounding of the pack's water to 1e-10 m does not come near it, a melt-out
// record's lost heat was 0.05-0.8 MJ/m², and the water the density cap deleted left the heat held for
// it unspent, 0.14-0.20 MJ/m² a season); the ground gives the latent heat of the ice of the packs too
// thin to stay (up to 0.17 MJ/m² each, given by none before); the pack's water ledger closes at every
// step, and its depth grows by its new snow only (a wet pack at its densest grew by up to 0.24 cm an
// hour, 8.3 cm over the bare season) and holds after each step no more water than the densest pack of
// its depth (17 snow-table rows of the bare season over 560 kg/m3, up to 1559, held their melt water
// until the next step); a cover below -2 °C melts nothing; and the passes of no sub-step leave more of a
// cold cover's balance over than they may.
void expect_sound(const SeasonFigures& f) {
    EXPECT_GT(f.peak, 0.5);
    EXPECT_GT(f.longest, 24 * 90);
    EXPECT_GT(f.melt, 1.5e8);  // J/m²: the season's snow melts
    EXPECT_LT(std::fabs(f.imbalance - f.beyond), 0.01 * f.melt);
    EXPECT_LT(std::fabs(f.beyond), 1e4);             // J/m²
    EXPECT_NEAR(f.thaw, f.thin_ice * lfusion, 1e3);  // J/m²: a season's last thin pack may be owed
    EXPECT_LT(f.pack_worst, 1e-10);                  // cm of water
    EXPECT_LT(f.most_growth, 1e-12);                 // cm: no depth without snowfall
    EXPECT_LT(f.beyond_densest, 1e-9);               // cm: no step leaves water its depth cannot hold
    EXPECT_EQ(f.cold_melt_hours, 0);
    EXPECT_LE(f.worst_unsettled, 0.5 + 1e-9);  // W/m²: no sub-step ends with more of a cold cover's balance
}

TEST(CoverSeason, Bare) {
    expect_sound(run_season("bare example point",
                            test::read_file(std::string(ZIRTA_SOURCE_DIR) + "/examples/col-de-porte/input.txt")));
}

TEST(CoverSeason, ShortGrass) { expect_sound(run_season("example soil under short grass", test::short_grass_input())); }

TEST(CoverSeason, Forest) { expect_sound(run_season("forest example", forest_input())); }

// Short grass buried by the winter's snow leaves the pack as the bare ground does: the cover node holds
// the heat of the snow and of the grass's leaves (a few kJ/(m2 K)). It melts out on 28 April 22:00,
// the bare point at 20:00. (With 1750 (sigma rho_w + sigma_o rho_wo) J/(m3 K) for the buried grass,
// the heat of 7-19 cm of water, the cover warmed slowly in spring and lay until 2 May 11:00, 3.6 days
// after the bare ground's, its peak 1.455 m where 1.359.)
TEST(CoverSeason, BuriedShortGrassMeltsOutWithTheBareGround) {
    const SeasonFigures bare = run_season(
        "bare example point", test::read_file(std::string(ZIRTA_SOURCE_DIR) + "/examples/col-de-porte/input.txt"));
    const SeasonFigures grass = run_season("example soil under short grass", test::short_grass_input());
    std::printf("  lasting cover ends: bare %s, short grass %s (%d records apart); deepest %.3f and %.3f m\n",
                bare.lasting_to.c_str(), grass.lasting_to.c_str(), grass.lasting_end - bare.lasting_end, bare.peak,
                grass.peak);
    EXPECT_LE(std::abs(grass.lasting_end - bare.lasting_end), 24);  // hourly records: within a day
    EXPECT_LT(grass.peak, bare.peak + 0.05);                        // m
}

}  // namespace
}  // namespace zirta
