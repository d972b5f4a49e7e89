// What the land step and the open-water step of a record share: the forcing row, the new-snow
// rule, the empty snow row, the stand-ins of the vegetation, the air temperatures and the
// carry-over save. Where the two kinds of point differ, the kind says how.
#pragma once

#include <string>

#include "run/run_files.hpp"
#include "run/run_settings.hpp"
#include "state/zirta_global.hpp"

namespace zirta {

enum class PointKind { land, open_water };

// Forcing row dmet1(iw, 1..13) of record iw from met(iw, ·), with surface_temp (K) in slot 13: units
// converted, amounts in m per record; a stream without an amount in met gets the type code "none". A
// land point also gives the type code "none" to a stream whose amount in metres is not above eps, and
// rounds the slots to 15 decimals; an open-water point does neither.
// Writes dmet1(iw, ·), and met(iw, ·)'s precipitation amounts and type codes.
void forcing_row(zirta_global& g, double surface_temp, PointKind kind);

// New snow of record iw: newsd (m of the snowing stream; on open water its water equivalent, the
// amount times the new-snow density in g/cm³) and the new-snow density (kg/m³; 0 when no snow is
// taken); a fall that is taken also sets dsnow and snow_porosity. A fall below 0.002 m onto a point
// without snow lying is ignored (dsnow, snow_porosity 0). Without snowfall, snow_porosity and dsnow
// keep their values. Writes newsd and dsnow.
void new_snow(zirta_global& g, PointKind kind, double& snow_porosity, double& new_snow_density);

// Row of the snow table for a record without a snowpack (land: year, day with three decimals, zeros;
// open water: day with two decimals, zeros and the snow depth hsaccum).
std::string empty_snow_row(const zirta_global& g, PointKind kind);

// The snowpack of record iw (snow_model with the step's own first-call flag); a snow failure raises
// err_snow, and a record on which the pack raised one is noted in snow_failed. Returns the snow
// depth after it (m). Writes what snow_model writes: the pack, its melt water handed to the ground
// and its row of the per-record series.
double snowpack_step(zirta_global& g, RunFiles& files, int32 SPRINT, int32& FIRST_SNOW, double initial_snow_density,
                     double& snow_porosity, int32& err_snow, FailedRecords& snow_failed);

// A record without a snowpack: the empty snow row, when the table is on, with the phase letter "0".
// Writes meltfl (when the table is on).
void no_snowpack_row(zirta_global& g, RunFiles& files, int32 SPRINT, PointKind kind);

// The canopy of record iw: with a canopy, the forcing below it and the type codes of what reaches
// the ground (land: both streams; open water: only a second amount labelled snow); without one, the
// canopy series of the record get mflag. prev_snow_depth (m): the snow depth at the end of the
// previous record. A failed canopy solve raises err_canopy. Writes met(iw, ·)'s type codes and, with a
// canopy, what albedo_emis writes and what canopy_met writes (the forcing below the canopy in dmet1,
// the canopy's state and series); without one, canopy_temp(·, iw) and surfemisc(iw).
void canopy_step(zirta_global& g, PointKind kind, double prev_snow_depth, int32& err_canopy);

// The low-vegetation properties of record iw when the point has low vegetation (what low_veg_prop
// writes); otherwise sigfl 0.
void low_vegetation_step(zirta_global& g);

// Air temperatures of record iw (K): above any canopy (airt 1) and at the surface (airt 2). Writes
// airt(·, iw).
void air_temperatures(zirta_global& g);

// First record of the point that the carry-over files save: the last max_saved_times records, or all
// of them.
int32 first_saved_record(const zirta_global& g);

// Appends the point state of record iw to the carry-over files when it is one of the saved records.
// Writes nothing of the state.
void save_carry_over(zirta_global& g, RunFiles& files, double initial_snow_density, double snow_porosity,
                     SavedTimes& TIMEO);

}  // namespace zirta
