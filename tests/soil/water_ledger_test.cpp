#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/constants.hpp"
#include "material/properties.hpp"
#include "site/soil_classes.hpp"
#include "state/forcing_slots.hpp"
#include "state/soil_columns.hpp"
#include "soil/record_end.hpp"
#include "soil/record_harness.hpp"
#include "soil/water_ledger_support.hpp"
#include "support/run_process.hpp"
#include "support/season_run.hpp"

using namespace zirta;
using namespace zirta::testing;

namespace {

// A week of Col de Porte from 18 October 2005: 97 mm of rain in four storms, no snow.
const std::string week_file = std::string(ZIRTA_TEST_DATA) + "/column/cdp_2005_10_18.met";

}  // namespace

class WaterLedgerOfTheColumn : public ::testing::TestWithParam<LedgerCase> {};

TEST_P(WaterLedgerOfTheColumn, ClosesOnEveryRecordOfRealForcing) {
    const LedgerCase& c = GetParam();
    const Totals t = run_ledger(week_file, c.usda_layers);
    t.print(c.name);
    // Every record closes to round-off: the passes end each sub-step with every node's balance closed.
    EXPECT_LT(t.worst, c.per_record);
    // The dry days of the week evaporate millimetres, and the water that leaves the column is the
    // water whose latent heat the surface spends (its rate taken at the record's first evaluation).
    EXPECT_GT(t.evap, 2e-3);
    EXPECT_NEAR(t.evap, t.latent, 0.03 * t.latent);
    // Every millimetre of rain is found: infiltrated, run off or ponded.
    EXPECT_NEAR(t.rain + t.melt, t.runoff + t.pond + t.evap + t.roots + t.drainage + t.liquid + t.ice + t.vapour,
                c.total);
    EXPECT_GT(t.rain, 0.09);
}

INSTANTIATE_TEST_SUITE_P(Soils, WaterLedgerOfTheColumn,
                         ::testing::Values(LedgerCase{"sandy loam 2 m", {{3, 2.0}}, 1e-13, 1e-12},
                                           LedgerCase{"clay loam 0.5 m over 1.5 m", {{9, 0.5}, {9, 1.5}}, 1e-13, 1e-12}),
                         [](const auto& info) { return std::string(info.index == 0 ? "SandyLoam" : "ClayLoam"); });

// A sandy loam wetted by the rain of 3 October 2005, then a dry, sunny week: its top node dries to
// its lowest content, and the surface evaporates only the water the column gives, so the latent
// heat the surface spends is the water that leaves, and no evaporation is refused.
// (Before, the surface kept evaporating near its potential rate from the dried node: half of the
// 4.9 mm whose latent heat it spent was refused by the node and never left.)
TEST(WaterLedgerOfTheColumn, DriedTopNodeSpendsTheLatentHeatOfWhatLeavesOnly) {
    const std::string month_file = std::string(ZIRTA_TEST_DATA) + "/column/cdp_2005_10_03.met";
    const Totals t = run_ledger(month_file, {{3, 2.0}}, 24 * 8);
    t.print("sandy loam 2 m, dry week");
    EXPECT_LT(t.worst, 1e-13);
    EXPECT_GT(t.evap, 2e-3);
    // No record's surface spends the latent heat of more water than its top node holds.
    EXPECT_LT(t.over_limit, 1e-9);
    EXPECT_LT(t.refused, 0.01 * t.evap);
    // What remains between the two is the water passes' evaporation rate, taken once at the start of
    // each record, lagging the surface balance on the mornings the node dries out.
    EXPECT_NEAR(t.evap, t.latent, 0.08 * t.latent);
}


// Short grass over the sandy loam through the real driver, from the rain of 3 October 2005 into the
// dry, sunny days after it: the roots take what the grass transpires from the nodes above their
// wilting point, and the top face never turns round to feed the roots from the air (water that
// would come with no latent heat); the ground evaporates what the top node's roots leave it; the
// ledger closes on every record.
TEST(WaterLedgerOfTheColumn, DriedRootZoneDrawsLessAndTakesNothingFromTheAir) {
    constexpr int records = 24 * 5;
    test::InRunFolder dir("zirta_grass_ledger");
    test::write_october_days(dir, records);
    Totals t;
    double refused_roots = 0.0, dew = 0.0;
    test::run_records(dir, test::short_grass_input(), [&](zirta_global& g, const std::function<void()>& land) {
        land();
        const WaterLedger& l = g.water_ledger;
        t.add(l);
        ++t.records;
        refused_roots += l.refused_roots;
        double latent = 0.0;
        if (std::fabs(g.lhes(g.iw)) > 0.0) latent = -g.lheat(g.iw) / (g.lhes(g.iw) * 1000.0) * g.timstep * 3600.0;
        t.latent += latent;
        dew += std::min(0.0, latent);
        EXPECT_LT(l.missing, 1e-15) << "record " << g.iw;  // round-off at most
        // Refused evaporation is at most the evaporation: what the top face carries stays outward.
        EXPECT_GE(l.evaporation, std::min(0.0, l.evaporation + l.refused) - 1e-15) << "record " << g.iw;
        // The roots took what the nodes held: none drawn below its lowest content, and no uptake
        // turned round.
        for (int i = 1; i <= g.nnodes; ++i) {
            EXPECT_GE(g.soil_moist(i), g.nsoilp(i, soil_col::theta_low)) << "record " << g.iw << " node " << i;
            EXPECT_GE(g.sinkr(i), 0.0) << "record " << g.iw << " node " << i;
        }
    });
    t.print("short grass over sandy loam, wet then dry");
    std::printf("  root uptake the dried nodes refused %.4f mm, dew of the surface balance %.4f mm\n",
                1e3 * refused_roots, 1e3 * dew);
    EXPECT_EQ(t.records, records);
    EXPECT_LT(t.worst, 1e-13);
    EXPECT_LT(std::fabs(t.made), 1e-12);
    // The roots took what the foliage transpired, from the nodes above their wilting point: a node
    // they reach stands above its lowest content, so none refuses them.
    EXPECT_GT(t.roots, 3e-4);
    EXPECT_LT(refused_roots, 1e-12);
    // Net, the column gives water to the air, not beyond the dew the surface balance made.
    EXPECT_GE(t.evap, dew);
    EXPECT_GT(t.evap, 0.0);
    // The dried top node's roots draw first and the ground evaporates what they leave, so next to
    // nothing is refused and the latent heat the surface spends is that of the water that leaves
    // (before, the roots' share was refused: the surface spent the latent heat of twice the water).
    // What parts the two is the water passes' rate, taken at each record's start, lagging the
    // surface balance on the last morning, when the node dries out.
    EXPECT_LT(t.refused, 0.01 * t.evap);
    EXPECT_NEAR(t.evap, t.latent, 0.2 * t.latent);
}

// The bare sandy loam of the week's test above with its top half metre dried to its lowest content, as
// a summer's roots leave it, under the week's 97 mm of rain, no hour of which reaches a quarter of the
// soil's saturated conductivity (44 mm/h): the dried soil takes the rain, nothing runs off, and every
// record closes. (A face between two nodes conducted as the harmonic mean of their conductivities,
// which vanishes beside a dried node: the rain filled the top node and the rest ran off.)
TEST(WaterLedgerOfTheColumn, DriedSandyLoamTakesARainBelowItsSaturatedConductivity) {
    LandPoint p;
    zirta_global& g = p.g;
    read_met(g, week_file);
    init_bare_column(g, map_usda_soiltype_to_uscs(3), 2.0);
    int dried = 0;
    for (int i = 1; i <= g.nnodes; ++i) {
        if (g.elev - g.nz(i) > 0.5) continue;
        ++dried;
        g.soil_moist(i) = g.nsoilp(i, soil_col::theta_low);
        g.phead(i) = head(g, i, g.soil_moist(i));
    }
    const double ks = 0.01 * g.nsoilp(g.nnodes, soil_col::ksat) * 3600.0 * 1e3;  // mm/h
    double rain_max = 0.0;
    for (int iw = 1; iw <= g.iend; ++iw) rain_max = std::max(rain_max, g.met(iw, met_col::precip));
    Totals t;
    for (int iw = 1; iw <= g.iend; ++iw) {
        g.iw = iw;
        bare_record(p);
        t.add(g.water_ledger);
    }
    t.records = g.iend;
    t.print("dried sandy loam 2 m, rain week");
    ASSERT_GE(dried, 5);
    ASSERT_LT(rain_max, 0.25 * ks);
    EXPECT_GT(t.rain, 0.09);
    EXPECT_LT(t.runoff, 1e-4);
    EXPECT_LT(t.worst, 1e-13);
}

// Short grass over the sandy loam through the real driver over a week of October 2005 (the rain of the
// 3rd, then sunny days), its root zone moist: record by record, the vapour the foliage's latent heat
// exchanges (as the heat passes book it, centred in time) is what its roots give (the transpiration,
// shared among the root nodes above their wilting point) less what its held water takes from the air
// (dew) or plus what it gives (evaporation): no water made or lost, and no condensation where no water
// settles. The foliage transpires by day and little in the dark, when its stomata close. (The water flow took a full root system's
// rate times the cover from every unfrozen node, day and night, whatever the foliage transpired: 173
// mm over the example's season under grass, while its foliage transpired 96. With the leaf's flux
// proportional to qaf - r'' qs, the dry foliage's stomata closing in the dark turned its flux into
// condensation that no store took.)
TEST(WaterLedgerOfTheColumn, GrassVapourLedgerClosesOnEveryRecord) {
    constexpr int records = 24 * 7;
    test::InRunFolder dir("zirta_grass_transpiration");
    test::write_october_days(dir, records);
    double roots = 0.0, dark_roots = 0.0, stores = 0.0, exchanged = 0.0, worst = 0.0, refused = 0.0;
    double dew = 0.0;
    int exposed = 0, wilting = 0;
    test::run_records(dir, test::short_grass_input(), [&](zirta_global& g, const std::function<void()>& land) {
        land();
        const int t = g.iw;
        const WaterLedger& l = g.water_ledger;
        refused += l.refused_roots;
        // The vapour the foliage's latent heat took from it over the record (m of water; negative: it
        // gained), and what its stores took from the air (per unit of ground).
        const double rhow = dense(g.ft(t), 0.0, material::water);
        const double loss = g.heat_ledger.foliage_vapour / rhow;
        const double taken = g.lowveg.held_cover * g.lowveg.air_gain;
        const double given = l.root_uptake - taken;
        worst = std::max(worst, std::fabs(loss - given));
        EXPECT_NEAR(loss, given, 1e-3 * (std::fabs(loss) + l.root_uptake + std::fabs(taken)) + 1e-13) << "record " << t;
        if (std::fabs(loss - given) > 1e-3 * (std::fabs(loss) + l.root_uptake + std::fabs(taken)) + 1e-13)
            std::printf("DBG record %d step %d loss %.6e roots %.6e taken %.6e stll %.3e rate_o %.3e rain %.3e\n", t, g.step, loss,
                        l.root_uptake, taken, g.stll, g.lowveg.air_rate_o, g.met(t, met_col::precip));
        roots += l.root_uptake;
        if (!(g.met(t, met_col::solar) > 0.0)) dark_roots += l.root_uptake;
        stores += taken;
        dew += std::max(0.0, taken);
        exchanged += loss;
        exposed += g.icase == 2 ? 1 : 0;
        for (int i = 1; i <= g.nnodes; ++i) {
            if (g.soil_moist(i) <= g.nsoilp(i, soil_col::wilting)) {
                ++wilting;
                EXPECT_EQ(g.sinkr(i), 0.0) << "record " << t;
            }
        }
    });
    std::printf("grass week: the foliage's latent heat took %.4f mm; the roots gave %.4f mm (%.4f mm in the "
                "dark), its stores took %.4f mm from the air (dew %.4f mm); worst record %.3g m; refused %.3g mm\n",
                1e3 * exchanged, 1e3 * roots, 1e3 * dark_roots, 1e3 * stores, 1e3 * dew, worst,
                1e3 * refused);
    EXPECT_EQ(exposed, records);
    EXPECT_GT(roots, 5e-4);
    EXPECT_LT(dark_roots, 0.1 * roots);
    EXPECT_LT(stores, 0.0);  // the rain the foliage caught evaporates
    EXPECT_GT(dew, 0.0);     // and clear nights bring dew
    EXPECT_LT(refused, 1e-9);
}

// The forest example's stand over its sandy loam, started at 0.1 C through the column, under the
// first snow of the winter (23-27 November 2005) and its frosty nights: nodes with roots freeze
// within records whose transpiration the canopy set at their start, with their factors. Record by
// record the roots give what the canopy transpires (eth over the record; the first sub-step's old
// level draws at the previous record's rate): a node that froze passes its share to the nodes that
// can give, or where none can, the nodes with roots give it from their liquid water. (Its share
// passed to none: 5 of the 120 records took less than the canopy transpired, 4.3 um in all; over
// the example's season under the forest, 4.1 mm in 1759 records.)
TEST(WaterLedgerOfTheColumn, RootsGiveTheCanopysTranspirationWhileTheirNodesFreeze) {
    test::InRunFolder dir("zirta_forest_freezing_roots");
    dir.write("col_de_porte.met", test::data_text("snow/cdp_first_pack.met"));
    std::string input = test::forest_input();
    const std::string measured = "n                                ! measured initial temperatures\n";
    const std::size_t at = input.find(measured);
    ASSERT_NE(at, std::string::npos);
    input.replace(at, measured.size(), "y\n2\n0.0 0.1\n2.0 0.1\n");
    double before = 0.0, transpired = 0.0, taken = 0.0, worst = 0.0;
    int froze = 0;
    test::run_records(dir, input, [&](zirta_global& g, const std::function<void()>& land) {
        land();
        const int t = g.iw;
        for (int i = 1; i <= g.nnodes; ++i) {
            if (g.frh(i) > 0.0 && g.stt(i) <= tfreeze) {  // unfrozen at the canopy step, frozen now
                ++froze;
                break;
            }
        }
        const double asked = g.eth * 3600.0 * g.timstep - 0.5 * g.deltat * (g.eth - before);
        before = g.eth;
        const WaterLedger& l = g.water_ledger;
        transpired += asked;
        taken += l.root_uptake + l.refused_roots;
        worst = std::max(worst, std::fabs(l.root_uptake + l.refused_roots - asked));
        // (To a part in 10^4: the old level's draw is kept as a share of its node's thickness, which
        // the record's start may change by a little.)
        EXPECT_NEAR(l.root_uptake + l.refused_roots, asked, 1e-4 * asked + 1e-18) << "record " << t;
    });
    std::printf("forest over freezing nodes: the canopy transpired %.4f mm, the roots took %.4f mm (worst record "
                "%.3g m); %d records froze a node with roots\n",
                1e3 * transpired, 1e3 * taken, worst, froze);
    EXPECT_GE(froze, 3);
    // The stand transpires by day, with stomata that close in the dark: 0.51 mm over the four days.
    EXPECT_GT(transpired, 2e-4);
}

// The bare sandy loam at the melting point throughout, as a snowpack's melt finds it in spring: a
// wet top node over a node 1.5 cm down that froze dry in autumn (ice 0.08, its liquid at its lowest
// content), under 23 hours of calm, saturated air at 0 °C with 2 mm of rain an hour, less than a
// twentieth of the soil's saturated conductivity (44 mm/h). The frozen node, whose ice fills a fifth
// of its pores and does not grow, takes the water and passes it to the soil below as its ice thaws:
// nothing runs off, water and ice stay within its pores, and every record closes. (A face into a node holding ice conducted as the harmonic mean,
// which vanishes beside the dry node: the top filled and 44 of the 46 mm ran off; in the example's
// spring all the melt of March and April ran off so.)
TEST(WaterLedgerOfTheColumn, ThawingDryFrozenNodeLetsRainThrough) {
    LandPoint p;
    zirta_global& g = p.g;
    const int nrec = 24;
    calm_met(g, nrec, tfreeze, [&](int) { return g.mflag; });
    for (int i = 2; i <= nrec; ++i) {  // the first record settles the state set below
        g.met(i, met_col::precip) = 2.0;
        g.met(i, met_col::precip_type) = precip_code::rain;
    }
    init_bare_column(g, map_usda_soiltype_to_uscs(3), 2.0);
    uniform_column(g, tfreeze, -1.0);
    const int n = g.nnodes, f = n - 1;
    g.soil_moist(n) = 0.30;
    g.phead(n) = head(g, n, g.soil_moist(n));
    g.soil_moist(f) = g.nsoilp(f, soil_col::theta_low);
    g.ice(f) = 0.08;
    g.phead(f) = head(g, f, g.soil_moist(f));
    const double ks = 0.01 * g.nsoilp(n, soil_col::ksat) * 3600.0 * 1e3;  // mm/h
    Totals t;
    double most_filled = 0.0;  // water and ice of the frozen node against its pores
    for (int iw = 1; iw <= nrec; ++iw) {
        g.iw = iw;
        bare_record(p);
        if (iw == 1) continue;
        t.add(g.water_ledger);
        most_filled = std::max(most_filled, (g.soil_moist(f) + g.ice(f)) / g.nsoilp(f, soil_col::theta_s));
    }
    t.records = nrec - 1;
    t.print("sandy loam at 0 C over a dry frozen node, 2 mm/h of rain");
    ASSERT_LT(2.0, 0.05 * ks);
    EXPECT_GT(g.ice(f), 0.04);                                         // still frozen, the water passing by its ice
    EXPECT_GT(g.soil_moist(f), g.nsoilp(f, soil_col::theta_low) + 0.1);  // and wets it
    EXPECT_NEAR(t.rain, 0.046, 1e-9);
    EXPECT_LT(t.runoff, 1e-4);
    EXPECT_LT(most_filled, 1.0);
    EXPECT_LT(t.worst, 1e-13);
}

// The bare sandy loam at the melting point the night after its snow melted out: its top three nodes
// still hold some ice (0.025 to 0.068) in wet soil (0.25), the nodes below are wet and unfrozen, and
// the calm, saturated air is 5 K warmer; no rain, no melt. The column drains and its ice thaws: no
// water leaves it beyond full nodes, and every record closes. (The water passes moved a node holding
// ice along its retention slope, against the sign of what its fluxes delivered: the nodes swung
// between dry and full from one sub-step to the next, and 29 mm left as water beyond full nodes.)
TEST(WaterLedgerOfTheColumn, WetThawingNodesDrainWithoutPushingWaterOut) {
    LandPoint p;
    zirta_global& g = p.g;
    const int nrec = 24;
    calm_met(g, nrec, tfreeze + 5.0, [&](int) { return g.mflag; });
    init_bare_column(g, map_usda_soiltype_to_uscs(3), 2.0);
    uniform_column(g, tfreeze, 0.21);
    const int n = g.nnodes;
    const double ice[] = {0.025, 0.068, 0.065};  // from the top down
    for (int k = 0; k < 3; ++k) {
        g.ice(n - k) = ice[k];
        g.soil_moist(n - k) = 0.25;
        g.phead(n - k) = head(g, n - k, g.soil_moist(n - k));
    }
    Totals t;
    for (int iw = 1; iw <= nrec; ++iw) {
        g.iw = iw;
        bare_record(p);
        if (iw == 1) continue;  // the first record settles the state set above
        t.add(g.water_ledger);
    }
    t.records = nrec - 1;
    t.print("sandy loam at 0 C, its top thawing, 5 K warmer air, no supply");
    EXPECT_EQ(t.rain + t.melt, 0.0);
    EXPECT_GT(t.drainage, 0.02);  // it drains
    EXPECT_LT(g.ice(n - 1), ice[1]);  // and thaws
    EXPECT_LT(t.runoff, 1e-9);
    EXPECT_LT(t.worst, 1e-13);
}

// Rain on frozen ground: the bare sandy loam under saturated air at -10 C, 20 mm or 200 mm of rain in
// its second hour (the first settles the column the air laid). The top node takes only what its pores
// have room for beside its ice, and freezes it; the rest runs off. Every node holds at most its highest
// content of water (liquid, and ice as liquid), and no more liquid and ice than its pores, as far as
// the heave of its ice widened them; every record closes. (Filled each sub-step up to its highest
// liquid content whatever its ice, the top node froze what it took and took more: 0.25 of liquid
// beside 0.42 of ice in 0.41 of pores after the 20 mm, ice 1.44 after 200 mm.)
TEST(WaterLedgerOfTheColumn, RainOnFrozenGroundFillsThePoresOnly) {
    for (const double rain_mm : {20.0, 200.0}) {
        SCOPED_TRACE(rain_mm);
        LandPoint p;
        zirta_global& g = p.g;
        const int nrec = 4;
        calm_met(g, nrec, tfreeze - 10.0, [&](int) { return g.mflag; });
        g.met(2, met_col::precip) = rain_mm;
        g.met(2, met_col::precip_type) = precip_code::rain;
        init_bare_column(g, map_usda_soiltype_to_uscs(3), 2.0);
        const int n = g.nnodes;
        Totals t;
        BeyondPores beyond;
        for (int iw = 1; iw <= nrec; ++iw) {
            g.iw = iw;
            bare_record(p);
            if (iw > 1) t.add(g.water_ledger);
            beyond.scan(g);
        }
        t.records = nrec - 1;
        t.print("frozen sandy loam under rain at -10 C");
        EXPECT_GT(g.ice(n), 0.3);  // the top node froze what it took
        EXPECT_LT(beyond.water, 1e-9);
        EXPECT_LT(beyond.volume, 1e-12);
        EXPECT_NEAR(t.rain, 1e-3 * rain_mm, 1e-9);
        EXPECT_GT(t.runoff, 0.7e-3 * rain_mm);  // most of it found no room
        EXPECT_LT(t.worst, 1e-13);
    }
}

// Rain on frozen ground that thaws: bare clay, sand and peat (USDA 12, 1, 13) set up under air at +2 C,
// then a day under saturated air at -10 C, which freezes their top and heaves it, then air at +5 C and
// 50 mm of rain in the seventh hour. The heaved top node takes rain beside its ice into the pores its
// heave widened, and thaws: settling back to its ice-free thickness it holds the liquid its pores take,
// no more, and the rest runs off, in the ledger. (Its contents spread over the narrower node, the clay's
// top node held 0.473 liquid and no ice where its pores take 0.459.)
TEST(WaterLedgerOfTheColumn, ThawingHeavedNodeHoldsNoMoreLiquidThanItsPores) {
    for (const int usda : {12, 1, 13}) {
        SCOPED_TRACE(usda);
        LandPoint p;
        zirta_global& g = p.g;
        const int nrec = 36, warm_from = 26, rain_at = 31;
        calm_met(g, nrec, tfreeze + 2.0, [&](int) { return g.mflag; });
        for (int i = 2; i <= nrec; ++i) {
            const double t = i < warm_from ? -10.0 : 5.0;
            test::set_weather(g, i, {.air_c = t, .rel_humidity = 100.0, .wind = 1.0,
                                     .ir_down = 5.669e-08 * std::pow(t + tfreeze, 4.0)});
        }
        g.met(rain_at, met_col::precip) = 50.0;
        g.met(rain_at, met_col::precip_type) = precip_code::rain;
        init_bare_column(g, map_usda_soiltype_to_uscs(usda), 2.0);
        const int n = g.nnodes;
        Totals t;
        BeyondPores beyond;
        double over = -1.0, heaved = 0.0;
        for (int iw = 1; iw <= nrec; ++iw) {
            g.iw = iw;
            bare_record(p);
            t.add(g.water_ledger);
            beyond.scan(g);
            heaved = std::max(heaved, g.delzs(n) - g.delzsi(n));
            for (int i = 1; i <= n; ++i) over = std::max(over, g.soil_moist(i) - g.nsoilp(i, soil_col::theta_high));
        }
        t.records = nrec;
        t.print("heaved top under rain, thawing");
        std::printf("  heave of the top node up to %.3f mm; liquid beyond the highest content at most %.2e\n",
                    1e3 * heaved, over);
        EXPECT_GT(heaved, 1e-4);  // the top froze and heaved
        EXPECT_EQ(g.ice(n), 0.0);  // and thawed
        EXPECT_LT(over, 1e-12);
        EXPECT_LT(beyond.water, 1e-9);  // nor liquid and ice together, the ice as liquid
        EXPECT_NEAR(t.rain, 0.05, 1e-9);
        EXPECT_GT(t.runoff, 0.0);
        EXPECT_NEAR(t.rain + t.melt, t.runoff + t.pond + t.evap + t.roots + t.drainage + t.liquid + t.ice + t.vapour,
                    1e-12);
        EXPECT_LT(t.worst, 1e-13);
    }
}
