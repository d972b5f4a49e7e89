// Test support: the water ledger of the bare soil column summed over a run of real forcing, shared by
// the tests of `make test` and the whole-season checks.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "material/properties.hpp"
#include "site/soil_classes.hpp"
#include "state/soil_columns.hpp"
#include "soil/record_end.hpp"
#include "soil/record_harness.hpp"

namespace zirta::testing {

struct LedgerCase {
    const char* name;
    std::vector<std::pair<int, double>> usda_layers;  // USDA texture class, thickness (m)
    double per_record;  // largest imbalance of a record (m)
    double total;       // largest imbalance of the whole run (m)
};

// The ledger's terms summed over a run of records (m).
struct Totals {
    double rain = 0, melt = 0, runoff = 0, pond = 0, evap = 0, roots = 0, drainage = 0, liquid = 0, ice = 0,
           vapour = 0, made = 0, worst = 0, latent = 0, refused = 0, missing = 0;
    double over_limit = 0;  // most latent heat of a record, as water, beyond what its top node could give (m)
    double surface = 0, water_pass = 0, phase = 0, air = 0, roll_back = 0, record_end = 0;
    void add(const WaterLedger& l) {
        rain += l.rain;
        melt += l.melt;
        runoff += l.runoff;
        pond += l.pond_change;
        evap += l.evaporation;
        roots += l.root_uptake;
        drainage += l.drainage;
        liquid += l.liquid_change;
        ice += l.ice_change;
        vapour += l.vapour_change;
        refused += l.refused;
        missing += l.missing;
        made += l.made;
        worst = std::max(worst, std::fabs(l.made));
        surface += l.made_surface;
        water_pass += l.made_water_pass;
        phase += l.made_phase;
        air += l.made_air_state;
        roll_back += l.made_roll_back;
        record_end += l.made_record_end;
    }
    int records = 0;
    void print(const char* name) const {
        std::printf(
            "%s, %d records (mm): rain %.4f melt %.4f | runoff %.4f pond %.4f evaporation %.4f roots %.4f "
            "drainage %.4f liquid %.4f ice %.4f vapour %.6f | made %.3e (worst record %.3e m)\n"
            "  made by stage (mm): surface %.3e water passes %.3e phase split %.3e air state %.3e roll-backs %.3e "
            "record end %.3e\n"
            "  latent heat of the ground surface as water %.4f mm, of which the dried top node refused %.4f mm\n",
            name, records, 1e3 * rain, 1e3 * melt, 1e3 * runoff, 1e3 * pond, 1e3 * evap, 1e3 * roots, 1e3 * drainage,
            1e3 * liquid, 1e3 * ice, 1e3 * vapour, 1e3 * made, worst, 1e3 * surface, 1e3 * water_pass, 1e3 * phase,
            1e3 * air, 1e3 * roll_back, 1e3 * record_end, 1e3 * latent, 1e3 * refused);
    }
};

// What the soil nodes hold beyond their room: the most a node's water (liquid, and ice as liquid) exceeds
// its highest content (volume fraction), and the most its liquid and ice exceed its pores (m over its
// thickness: the heave that widened the node widened its pores). Water, air and ice nodes hold no soil
// water and are left out.
struct BeyondPores {
    double water = -1.0, volume = -1.0;
    void scan(const zirta_global& g) {
        for (std::int32_t i = 1; i <= g.nnodes; ++i) {
            if (!soil_class::holds_soil_water(g.ntype(i))) continue;
            const double liquid = g.soil_moist(i), ice = g.ice(i), dz = g.delzs(i);
            const double pores = g.nsoilp(i, soil_col::porosity) * g.delzsi(i) + (dz - g.delzsi(i));
            water = std::max(water, liquid + ice_liquid_content(ice, g.stt(i)) - g.nsoilp(i, soil_col::theta_high));
            volume = std::max(volume, (liquid + ice) * dz - pores);
        }
    }
};

// Runs the bare column of the given soil layers (USDA texture class, thickness in m, the first at
// the top) through every record of the met file, checking on each that the record step's stages
// account for the whole imbalance, and returns the ledger's totals.
inline Totals run_ledger(const std::string& met_file, const std::vector<std::pair<int, double>>& usda_layers,
                  int last_record = 0) {
    LandPoint p;
    zirta_global& g = p.g;
    read_met(g, met_file);
    std::vector<std::pair<int, double>> layers;
    for (const auto& [usda, depth] : usda_layers) layers.push_back({map_usda_soiltype_to_uscs(usda), depth});
    init_layered_column(g, layers);
    Totals t;
    const int last = last_record > 0 ? std::min(last_record, g.iend) : g.iend;
    for (int iw = g.istart; iw <= last; ++iw) {
        g.iw = iw;
        bare_record(p);
        const WaterLedger& l = g.water_ledger;
        EXPECT_NEAR(l.made,
                    l.made_surface + l.made_water_pass + l.made_phase + l.made_air_state + l.made_roll_back +
                        l.made_record_end,
                    1e-12)
            << "record " << iw;
        t.add(l);
        // The column water of the record is the ledger's storage.
        EXPECT_NEAR(g.tot_moist(iw), column_store(g).total(), 1e-10) << "record " << iw;
        // Water the surface balance's latent heat takes from (or gives to) the ground, as liquid (m).
        if (std::fabs(g.lhes(iw)) > 0.0) {
            const double latent = -g.lheat(iw) / (g.lhes(iw) * 1000.0) * g.timstep * 3600.0;
            t.latent += latent;
            const double most = g.record_step.evap_limit;
            if (most >= 0.0) t.over_limit = std::max(t.over_limit, latent - most * g.timstep * 3600.0 * 1.001);
        }
    }
    t.records = last - g.istart + 1;
    return t;
}

}  // namespace zirta::testing
