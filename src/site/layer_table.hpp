// The soil property row of every layer of a land point: its class's record of the soil-layer
// property table ("ZIRTA_defaultlayerprop.inp"), compaction by rho_fac, the user values, and the
// completion rules of the water-content curve and the dry thermal conductivity.
#pragma once

#include <cstdint>

#include "common/record_reader.hpp"
#include "state/zirta_global.hpp"
#include "state/soil_columns.hpp"

namespace zirta {

// Header lines of the soil-layer property table, before its first record.
inline constexpr std::int32_t layer_table_header_lines = 20;

// Grain group of each class 1..30: 2 coarse, 1 fine, 0 not a soil.
inline constexpr Fixed1<std::int32_t, 30> ICS{{2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 2, 1, 2,
                                              0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
// ICS of a class number, 0 outside 1..30.
inline std::int32_t grain_group(std::int32_t cls) { return cls >= 1 && cls <= soil_class::last_class ? ICS(cls) : 0; }

// Builds soilp(L, 1..25), stype(L) and the minimum pressure head SPH(L) (m) of layers
// L = 1..nlayers from the open table `layer_file` (read from its first line for every layer),
// rho_fac(L) and the user values isoilp(L, ·); sets STR_FLAG(L) = 4 for materials (class 19 and up).
// Writes soilp and stype of layers 1..nlayers.
// Stops the run when a layer's lowest and highest water contents are equal, when a material that
// conducts only by its given dry conductivity has none, or when the table is short or malformed.
void build_layer_rows(zirta_global& g, RecordReader& layer_file, Fixed1<std::int32_t, max_layers>& STR_FLAG,
                      RealL& SPH);

}  // namespace zirta
