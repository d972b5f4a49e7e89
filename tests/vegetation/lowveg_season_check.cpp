// Whole-season check under short grass (`make season-checks`, a release build; not part of `make test`).
// The example's sandy-loam column carries low vegetation of class 2; every record is checked as the
// time loop leaves it, and the vegetation table at the end.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <sstream>

#include "common/numeric.hpp"
#include "material/properties.hpp"
#include "soil/surfenergy.hpp"
#include "state/forcing_slots.hpp"
#include "state/met_columns.hpp"
#include "support/season_run.hpp"
#include "vegetation/season.hpp"
#include "vegetation/veg_tables.hpp"

namespace zirta {
namespace {

TEST(LowvegSeason, ShortGrassOverTheExampleSoil) {
    test::InRunFolder dir("zirta_lowveg_season");
    int records = 0, exposed = 0, buried = 0, exposed_again = 0, over = 0;
    double max_departure = 0.0;
    double min_cover = 1e300, max_cover = -1e300;  // cover sigfl over the season
    bool was_buried = false;
    // The column's water ledger over the season (m): its terms, its worst record, and the ground
    // surface's latent heat as water.
    double rain = 0, melt = 0, storage = 0, made = 0, refused = 0, refused_roots = 0, missing = 0, evap = 0, latent = 0, roots = 0, runoff = 0, drainage = 0, worst = 0;
    // The foliage's own water (m per unit of ground): precipitation above it and below it, the change
    // of the water its stores hold and what they took from the air, the worst record's imbalance;
    // records that end with water or snow held, the largest store (m per unit of covered ground).
    double above = 0, below = 0, held_change = 0, from_air = 0, foliage_worst = 0, most_held = 0;
    int holding = 0, holding_exposed = 0;
    // Sunlight arriving and taken by the ground (or its cover) and the foliage over the season (J/m²).
    double sun = 0, sun_taken = 0;
    // Leaf area over May and June: the grass's, and the class's at the growth factor of each record.
    struct Month { int first_day, last_day, records = 0; double lail = 0, lai_class = 0; };
    Month may{121, 151}, june{152, 181};
    // The foliage's vapour ledger (m of water per unit of ground): what its latent heat took from it,
    // what its roots gave (transpiration, and that of records without sunlight) and what its stores gave
    // to the air (their evaporation less dew, and that without sunlight); the worst record's imbalance.
    double vapour = 0, transpired = 0, transpired_dark = 0, evaporated = 0, evaporated_dark = 0, vapour_worst = 0;
    // The foliage above the air on June nights (21-03 h): its sum and records.
    double june_nights = 0.0;
    int june_night_records = 0;
    test::run_season_records(dir, test::short_grass_input(), [&](zirta_global& s, const std::function<void()>& land) {
        const int t = s.iw;
        // Water the foliage holds per unit of ground: its stores over the cover they lie on.
        auto held = [&] { return s.lowveg.held_cover * (s.storll + s.storls); };
        const double held0 = held();
        s.lowveg.air_gain = 0.0;  // set anew by the record's interception pass, when the foliage has one
        const double f = round(growth_factor(s), 20);  // as the record's vegetation step takes it
        land();
        for (Month* m : {&may, &june}) {
            const int day = static_cast<int>(s.met(t, met_col::day));
            if (day < m->first_day || day > m->last_day) continue;
            const double p5 = s.veg_prp(veg_class_short_grass, vegp::lai_max);
            const double p6 = s.veg_prp(veg_class_short_grass, vegp::lai_min);
            ++m->records;
            m->lail += s.lail;
            m->lai_class += std::max(p6, std::min(p5, p6 + f * (p5 - p6)));
        }
        {
            auto amount = [&](int col) { return s.met(t, col) > eps ? round(s.met(t, col) * 0.001, 15) : 0.0; };
            const double top = amount(met_col::precip) + amount(met_col::precip2);
            const double ground = s.dmet1(t, forcing_slot::precip) + s.dmet1(t, forcing_slot::precip2);
            const double change = held() - held0, gained = s.lowveg.held_cover * s.lowveg.air_gain;
            above += top;
            below += ground;
            held_change += change;
            from_air += gained;
            foliage_worst = std::max(foliage_worst, std::fabs(top - ground - (change - gained)));
            // What the foliage's latent heat took from it is what its roots and its stores gave.
            const double loss = s.heat_ledger.foliage_vapour / dense(s.ftemp, 0.0, material::water);
            // The roots' uptake, and what a node at its lowest content refused them (the column's ledger
            // books it; the sub-step after a refusal draws from the old level the closing left, by up to
            // as much again).
            const double refused_now = s.water_ledger.refused_roots;
            const double roots = s.water_ledger.root_uptake + refused_now;
            const double off = loss - (roots - gained);
            vapour_worst = std::max(vapour_worst, std::fabs(off));
            // (The run's first record starts without the roots' draw of a previous one.)
            if (t > s.istart)
                EXPECT_NEAR(off, 0.0, 1e-3 * (std::fabs(loss) + roots + std::fabs(gained)) + refused_now + 1e-12)
                    << "record " << t;
            const bool dark = !(s.met(t, met_col::solar) > 0.0);
            vapour += loss;
            transpired += roots;
            evaporated -= gained;
            if (dark) {
                transpired_dark += roots;
                evaporated_dark -= gained;
            }
            holding += s.storll + s.storls > 0.0 ? 1 : 0;
            most_held = std::max(most_held, s.storll + s.storls);
        }
        ++records;
        {
            // The ground and the foliage take the sunlight and the sky's longwave that arrive, no more,
            // as the record's end evaluates them; buried foliage takes none.
            const double S = s.dmet1(t, forcing_slot::solar), L = s.dmet1(t, forcing_slot::ir_down);
            SfluxIn in;
            in.surface = 1;
            in.n = s.nnodes;
            in.refl_meas = s.mflag;
            in.s_in = S;
            in.lw_up_meas = s.mflag;
            in.lw_down = L;
            in.swfrac = 1.0;
            in.t = s.ftemp;
            SfluxOut foliage;
            sflux(s, in, foliage);
            sun += 3600.0 * s.timstep * S;
            sun_taken += 3600.0 * s.timstep * (s.sdown(t) + foliage.sw_abs);
            EXPECT_NEAR(s.sdown(t) + foliage.sw_abs, S, 1e-9) << "record " << t;
            EXPECT_NEAR(s.irdown(t) + foliage.lw_abs, L, 1e-9) << "record " << t;
            if (s.icase == 4) {
                EXPECT_EQ(foliage.sw_abs, 0.0) << "record " << t;
                EXPECT_EQ(foliage.lw_abs, 0.0) << "record " << t;
            }
        }
        const WaterLedger& l = s.water_ledger;
        rain += l.rain;
        melt += l.melt;
        storage += l.liquid_change + l.ice_change + l.vapour_change + l.pond_change;
        made += l.made;
        refused += l.refused;
        refused_roots += l.refused_roots;
        missing += l.missing;
        evap += l.evaporation;
        roots += l.root_uptake;
        runoff += l.runoff;
        drainage += l.drainage;
        worst = std::max(worst, std::fabs(l.made - l.missing));
        if (std::fabs(s.lhes(t)) > 0.0) latent -= s.lheat(t) / (s.lhes(t) * 1000.0) * s.timstep * 3600.0;
        const double ft = s.ft(t);
        ASSERT_TRUE(std::isfinite(ft)) << "record " << t;
        const double dep = std::fabs(ft - s.airt(1, t));
        max_departure = std::max(max_departure, dep);
        over += dep > 25.0 ? 1 : 0;
        const int day = static_cast<int>(s.met(t, met_col::day)), hour = static_cast<int>(s.met(t, met_col::hour));
        const bool june_night = day >= june.first_day && day <= june.last_day && (hour >= 21 || hour <= 3);
        if (june_night && (s.icase == 2 || s.icase == 3)) {
            june_nights += ft - s.airt(1, t);
            ++june_night_records;
        }
        EXPECT_LT(dep, 25.0) << "record " << t << ": foliage " << ft << " K, air " << s.airt(1, t) << " K";
        for (const double x : {s.sigfl, s.albf, s.epf}) {
            EXPECT_GE(x, 0.0) << "record " << t;
            EXPECT_LE(x, 1.0) << "record " << t;
        }
        min_cover = std::min(min_cover, s.sigfl);
        max_cover = std::max(max_cover, s.sigfl);
        EXPECT_GE(s.lail, 0.0) << "record " << t;
        EXPECT_LE(s.lail, s.veg_prp(veg_class_short_grass, vegp::lai_max) + 1e-12) << "record " << t;
        const double capacity = (s.lail + s.veg_prp(veg_class_short_grass, vegp::stem_area)) *
                                s.veg_prp(veg_class_short_grass, vegp::interception) * 0.001;
        EXPECT_GE(s.storll, 0.0);
        EXPECT_LE(s.storll, capacity + 1e-15) << "record " << t;
        EXPECT_GE(s.storls, 0.0);
        const bool now_buried = s.icase == 4;
        const bool now_exposed = s.icase == 2 || s.icase == 3;
        holding_exposed += now_exposed && s.storll + s.storls > 0.0 ? 1 : 0;
        buried += now_buried ? 1 : 0;
        exposed += now_exposed ? 1 : 0;
        if (was_buried && now_exposed) ++exposed_again;
        was_buried = now_buried || (was_buried && !now_exposed);
    });

    // The vegetation table: a full row for every record.
    std::istringstream veg(test::read_file(dir.file("cdp_veg.out")));
    int rows = 0;
    std::string line;
    for (int i = 0; std::getline(veg, line); ++i) {
        if (i < 3) continue;
        ++rows;
        EXPECT_EQ(line.size(), 191u) << line;
    }
    EXPECT_EQ(rows, records);
    EXPECT_GT(records, 6000);
    EXPECT_GT(buried, 0);
    EXPECT_GT(exposed_again, 0);
    std::cout << "short grass: " << records << " records, exposed " << exposed << ", buried " << buried
              << ", exposed again after burial " << exposed_again << ", largest |foliage - air| " << max_departure
              << " K, records over 25 K " << over << ", cover " << min_cover << " .. " << max_cover
              << "; sunlight arriving " << 1e-6 * sun << " MJ/m2, taken by the ground and the foliage "
              << 1e-6 * sun_taken << '\n';
    std::cout << "water (mm): rain " << 1e3 * rain << ", melt " << 1e3 * melt << ", storage change " << 1e3 * storage
              << ", imbalance " << 1e3 * made << ", evaporation " << 1e3 * evap << ", refused " << 1e3 * refused
              << ", ground latent heat as water " << 1e3 * latent << ", root uptake " << 1e3 * roots << " (refused "
              << 1e3 * refused_roots << "), missing " << 1e3 * missing << ", run-off "
              << 1e3 * runoff << ", drainage " << 1e3 * drainage << "; worst record imbalance (less the missing water) " << worst << " m\n";
    EXPECT_LT(worst, 1e-12);
    // The sandy loam under the grass takes most of the season's rain and melt, none of whose hours
    // reaches its saturated conductivity (44 mm/h); what runs off is the April melt onto a top that
    // froze under the first snow and stayed frozen under the pack, its pores full of ice and water
    // (before, the melt of March and April ran off a top node held full above a dry frozen node: 64 %).
    // How much of it depends on the ice the nodes below the top gather through the winter: 34 mm ran
    // off with the stomata open by night and day, 192 mm with stomata that close while the foliage
    // held the heat of 12 cm of water (the third node held 0.24 of ice in April where 0.19), 38 mm
    // with the heat of its leaves.
    EXPECT_LT(runoff, 0.1 * (rain + melt));
    std::cout << "foliage water (mm): above it " << 1e3 * above << ", below it " << 1e3 * below
              << ", held (change) " << 1e3 * held_change << ", from the air " << 1e3 * from_air
              << "; worst record imbalance " << foliage_worst << " m; water or snow held at the end of " << holding
              << " records (" << holding_exposed << " of them exposed), at most " << 1e3 * most_held << " mm\n";
    // The foliage holds water from record to record, and what it holds or gives to the air is what
    // the ground does not get.
    EXPECT_GT(holding_exposed, 100);
    EXPECT_LT(foliage_worst, 1e-11);
    // The grass started in October grows its leaves in spring and summer, as its class does at the
    // soil's temperature, though their seasons are numbered before the start's (its leaf area was
    // capped at the start's: 1.04 in May and 1.10 in June where the class gives 1.40 and 1.80).
    for (const Month* m : {&may, &june}) {
        std::cout << "leaf area, days " << m->first_day << "-" << m->last_day << ": mean " << m->lail / m->records
                  << ", the class's " << m->lai_class / m->records << '\n';
        EXPECT_NEAR(m->lail / m->records, m->lai_class / m->records, 0.01) << m->first_day;
    }
    // The foliage's vapour: its stomata close in the dark and where the root zone is dry or frozen, so
    // that it transpires by day; its held water evaporates whenever the air takes it.
    std::printf("foliage vapour (mm): its latent heat took %.3f, transpired %.3f (without sunlight %.3f, %.1f %%), "
                "its stores gave %.3f (without sunlight %.3f); of the water it lost, %.1f %% without sunlight; worst "
                "record imbalance %.3g m\n",
                1e3 * vapour, 1e3 * transpired, 1e3 * transpired_dark, 100.0 * transpired_dark / transpired,
                1e3 * evaporated, 1e3 * evaporated_dark,
                100.0 * (transpired_dark + std::max(0.0, evaporated_dark)) / (transpired + evaporated), vapour_worst);
    EXPECT_GT(transpired, 0.01);
    EXPECT_LT(transpired_dark, 0.15 * transpired);
    EXPECT_LT(transpired_dark + std::max(0.0, evaporated_dark), 0.15 * (transpired + evaporated));
    // The foliage holds the heat of its leaves: on June nights it follows the air. (With the heat of
    // 1750 (rho_w + rho_wo) J/(m3 K) over half its height it stood 9 K above it on average.)
    std::printf("June nights (21-03 h): the foliage %.2f K above the air on average, over %d records\n",
                june_nights / june_night_records, june_night_records);
    EXPECT_GT(june_night_records, 200);
    EXPECT_LT(std::fabs(june_nights / june_night_records), 3.0);
    // The grass's roots draw first from a dried top node and the ground evaporates what they leave:
    // next to nothing is refused (21 mm of 43 before).
    EXPECT_LT(refused, 0.01 * evap);
}

}  // namespace
}  // namespace zirta
