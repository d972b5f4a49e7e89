// The season of a record, the seasonal growth factor of the vegetation and the leaf transfer
// coefficient, shared by the canopy and the low vegetation.
#pragma once

#include <cstdint>

#include "common/numeric.hpp"
#include "state/zirta_global.hpp"

namespace zirta {

// Transfer coefficient of one face of the foliage's leaves for heat and vapour (dimensionless), taken
// times the wind factor 1 + 0.3/u (u the wind among the leaves, m/s) and the leaf area: with the air's
// density and wind it gives the foliage's exchange with the air around it. Deardorff (1978, J. Geophys.
// Res. 83, 1889-1903); its 0.01 (u + 0.3) m/s is the forced-convection conductance of one face of a
// broad leaf, 0.003 (u/w)^(1/2) m/s with w some 5-7 cm (Leuning et al. 1995, Plant Cell Environ. 18,
// 1183-1200).
inline constexpr double leaf_transfer = 0.01;
// Lightest wind among the leaves (m/s) the leaf transfer resolves: in a nearer calm the leaves
// exchange as in this wind.
inline constexpr double calm_leaf_wind = 0.2;

// Smallest stores the foliage keeps (m of water): held snow, held liquid water.
inline constexpr double least_snow_store = 0.0001;
inline constexpr double least_liquid_store = 1e-6;

// A value the input gives for the vegetation (999 when it gives none) holds in every record of the
// run; else the class's seasonal value. A run's records all come at or after its start, so no season
// is earlier than the start's (where a given value would cap the class's), and none later where the
// class's would take over: a season's number says nothing of when it comes in the run.
inline double given_for_run(double given, double seasonal) { return is_equal(given, 999.0) ? seasonal : given; }

// Season 1..4 of a whole day of year d at latitude lat (degrees): in the north 1 for days 335 and
// later or 80 and earlier, 2 for 81-151, 3 for 152-243, 4 for 244-334; the south is half a year on.
std::int32_t season_of_day(std::int32_t d, double lat);

// Season of record iw: its day of year (met column day) with the fraction cut off.
std::int32_t record_season(const zirta_global& g);

// Temperature (K) of the reference node of the vegetation's growth: node refn; the top soil node when
// no node lies 0.1-0.3 m deep (refn 0); the record's water temperature (forcing slot surface_temp) on a point
// without soil nodes.
double growth_temperature(const zirta_global& g);

// Seasonal growth factor 1 − 0.0016·(298 − T)², T the reference temperature (K); not rounded.
double growth_factor(const zirta_global& g);

// Cover (%) of a class at growth factor f: from its cover when dormant (f = 0) to its cover at full
// growth (f = 1), and never beyond the two, whichever is the larger.
double seasonal_cover(double grown, double dormant, double f);

// Temperature (K) of the node directly above the soil (the snow or ice cover node when there is one);
// the record's water temperature on a point without soil nodes.
double above_soil_temperature(const zirta_global& g);

}  // namespace zirta
