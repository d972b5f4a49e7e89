// The snowpack: one record of new snow, compaction, grain growth, melt, sublimation, wind erosion,
// refreezing and the travel of melt water through the pack to its base. Depths in cm, water in cm of
// water and densities in g/cm³ inside the pack; the shared state gets metres and kg/m³.
#pragma once

#include <ostream>
#include <string>

#include "state/zirta_global.hpp"

namespace zirta {

// Temperatures the pack sees at its top and at its base (K), and whether ground heat can melt it.
struct SnowBounds {
    double top = 0.0;     // surface of the pack
    double ground = 0.0;  // top soil node, or the water under the ice
};

// Advances the pack by record g.iw. FIRST_SNOW 0 starts the case's pack (from hsaccum and iswe, or
// from sn_stat/sn_istat in a continuation run) and is set to 1. Returns the depth in hsaccum (m), the
// water leaving the pack in g.vsmelt (m), of it the ice of a pack too thin to stay in g.vsfrozen (m),
// and the porosity in snow_porosity; writes its snow-table row to table when SPRINT is 1 and table is
// given. Writes snowpack, vsmelt, vsfrozen, dsnow, atopf, refreeze, sdens(iw), slushy(iw), sn_stat and
// sn_istat; error_type and error_code when a wave fails.
// The pack takes the ground's heat only through the soil column's cover node, on land and on water
// alike: water_flag changes nothing. Rain the soil column's bare surface took in the record
// (ground_rain) is not the pack's: of a record that also snows, the pack takes the snow alone.
void snow_model(zirta_global& g, int32 SPRINT, int32 water_flag, int32& FIRST_SNOW, double initial_snow_density,
                double& hsaccum, double& snow_porosity, std::ostream* table);

// What the pack holds its own state to, so that a pack handed on from elsewhere can be checked.
struct SnowpackLimits {
    int32 steps_per_record = 0;     // its step in its own time unit (TIMESTP) for records of timstep hours
    double most_irreducible = 0.0;  // the largest irreducible water saturation it takes
    double thin_pack_ice = 0.0;     // m of water: the most ice a pack too thin to stay leaves (its depth
                                    // below the thinnest pack kept, at the density of ice)
};
SnowpackLimits snowpack_limits(double timstep);

// Water of the snow of a pack of depth SD (cm) and water equivalent SWE (cm of water): its water
// equivalent, at most what the densest pack of its depth holds (the rest, of a pack laid denser, is
// water in it, which its first step lets out).
double pack_snow_water(double SD, double SWE);

// Snow water (cm) record g.iw brings the pack when its row holds the amounts precip and precip2 (m of
// water on the level): both amounts when either type code is snow (the second alone when the bare
// ground took the first as rain), else none.
double record_snowfall(const zirta_global& g, double precip, double precip2, bool ground_took_rain);

// A pack lying on water without ice: all its water goes into the water (g.vsmelt, m), the pack is
// emptied and hsaccum becomes 0. Starts the case's pack first when FIRST_SNOW is 0. Writes snowpack,
// vsmelt (vsfrozen 0), sdens(iw), slushy(iw), sn_stat and sn_istat.
void snowpack_into_water(zirta_global& g, int32& FIRST_SNOW, double initial_snow_density, double& hsaccum);

// What the snow table shows of the pack after a step besides its depth changes: the mean grain
// diameter (cm), the water equivalent (cm of water) and the wetted share of the depth.
struct SnowRowPack {
    double grain = 0.0, swe = 0.0, wet_share = 0.0;
};
// The snow table's row of record g.iw, without its end of line: year, day of year, the step's depths
// and depth changes (cm), the surface phase letter meltfl and the pack. Without the amounts and the
// pack: the row of a record that has no pack.
std::string snow_table_row(const zirta_global& g, const SnowStepAmounts& am = {}, const SnowRowPack& p = {});
// The snow table's time of record g.iw: day of year with its fraction.
double snow_table_day(const zirta_global& g);

// The water of the snow (cm of water, pack_snow_water) of the pack a case starts with when its first
// snowpack step finds the depth hsaccum (m): the saved pack's in a continuation run, else the one
// snow_start lays.
double starting_pack_water(const zirta_global& g, double hsaccum);

// Pieces of the step, for the tests.
// The case's fresh pack from the initial depth hsaccum (m) and iswe (m; 999 = not given): its depth and
// water equivalent (cm) and density (g/cm³: initial_snow_density × 0.001 where the two give no ratio).
struct StartingPack {
    double SD = 0.0, SWE = 0.0, RHO = 0.0;
};
StartingPack starting_pack(const zirta_global& g, double initial_snow_density, double hsaccum);
// The case's pack at its first call: from the initial depth hsaccum and iswe (999 = not given),
// or the saved state of a continuation run.
void snow_start(zirta_global& g, double initial_snow_density, double hsaccum);
// Mass balance of one step; returns the five depth changes.
SnowStepAmounts getwave(zirta_global& g, const SnowBounds& b, SnowWaterBudget& budget);
// Liquid water A reaching the pack: refreezing in a cold top layer, holding, or left to travel.
void satvolume(zirta_global& g);
// Height (m) of the wind measurement above the pack, from the measurement height less snow, ice and
// new snow (z): a z at or below 0 (the pack above the instrument) is raised by the half metres that
// make it positive.
double wind_height_above_snow(double z);
// Grain volumes, diameter, permeability, dendricity and sphericity for the step.
void grain_state(zirta_global& g, const SnowBounds& b, bool snowfall);

}  // namespace zirta
