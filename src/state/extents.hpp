// The extents of the state's fixed arrays and of the per-record series' rows, each written once: the
// state's structs and the procedures size their arrays from these.
#pragma once

#include <cstdint>

namespace zirta {

inline constexpr std::int32_t max_soil_nodes = 100;    // soil nodes
inline constexpr std::int32_t max_column_nodes = 102;  // soil nodes plus two surface nodes
inline constexpr std::int32_t max_layers = 10;         // soil layers of a point
inline constexpr std::int32_t n_soil_props = 25;       // columns of soilp, isoilp, nsoilp
inline constexpr std::int32_t n_soil_types = 30;       // soil and material classes 1..30
inline constexpr std::int32_t n_canopy_layers = 3;     // 1 = top
inline constexpr std::int32_t n_canopy_levels = n_canopy_layers + 1;  // the canopy layers and the ground under them
inline constexpr std::int32_t n_veg_classes = 18;
inline constexpr std::int32_t n_veg_props = 17;
inline constexpr std::int32_t n_met_cols = 35;         // columns of a met row
inline constexpr std::int32_t n_forcing = 13;          // slots of a dmet1 row and of the sub-step forcing
inline constexpr std::int32_t n_stepped_forcing = 12;  // forcing slots stepped through a record: all but the surface temperature
inline constexpr std::int32_t max_saved_times = 15;    // time stamps of a point kept with the carry-over files
inline constexpr std::int32_t n_time_fields = 4;       // year, day of year, hour, minute

}  // namespace zirta
