// Fixed extents and array types of the canopy kernels: at most 3 active layers, so 5 surfaces
// (0 the sky, 1..n the layers from the top, n+1 the floor below them), 30 direction slots and 30
// leaf-inclination slots (directions and inclinations are counted from 0).
#pragma once

#include <cstdint>

#include "common/array.hpp"

namespace zirta {

inline constexpr std::int32_t max_canopy_active = 3;    // active canopy layers of one step
inline constexpr std::int32_t max_canopy_surface = 4;   // highest surface index: the floor under 3 layers
inline constexpr std::int32_t max_direction_slot = 29;  // direction tables have slots 0..29 (NP <= 30)
inline constexpr std::int32_t max_incline_slot = 29;    // inclination tables have slots 0..29 (NL <= 29)

// The geometry's own pi and the grid constants of the angle tables.
inline constexpr double canopy_pi = 3.141592654;
inline constexpr double canopy_half_pi = 1.570796327;
inline constexpr double two_over_pi = 0.6366197722844561;          // 2/pi with the geometry's pi
inline constexpr double grid_first_angle = 0.0017453292522222224;   // 0.1 degree (rad)
inline constexpr double grid_last_angle = 1.569050997747778;        // 89.9 degrees (rad)
inline constexpr double grid_first_sin = 0.0017453283661262014;
inline constexpr double grid_first_cos = 0.9999984769132872;

using LayerReal = Fixed1<double, max_canopy_active>;        // per active layer, 1 = top
using LayerInt = Fixed1<std::int32_t, max_canopy_active>;    // per active layer (foliage codes)
using LayerMatrix = Fixed2<double, max_canopy_active, max_canopy_active>;  // DFX(row, column)
using SurfaceReal = Fixed1<double, max_canopy_surface>;      // per layer and floor: 1..n+1 (PSI, SABS)
using SurfaceMatrixSystem = Fixed2<double, max_canopy_surface, max_canopy_surface>;  // over layers and floor 1..n+1
using SurfaceTable = Range2<double, 0, max_canopy_surface, 0, max_canopy_surface>;  // SIJ(source, receiver)

using DirectionTable = Range1<double, 0, max_direction_slot>;  // THETA, SINZ, COSZ (slot j = direction j)
using InclineTable = Range1<double, 0, max_incline_slot>;      // THETAK
using KernelTable = Range2<double, 0, max_direction_slot, 0, max_incline_slot>;  // KPROJ(direction, inclination)
using LayerInclineTable = Range2<double, 1, max_canopy_active, 0, max_incline_slot>;    // FLEAF(layer, inclination)
using LayerDirectionTable = Range2<double, 1, max_canopy_active, 0, max_direction_slot>; // GPROJ, PGAP(layer, direction)
using TransferTable = Range3<double, 0, max_canopy_surface, 0, max_canopy_surface, 0, max_direction_slot>;  // FDIR(s, r, j)

// The per-layer arrays hold 3 layers: a count outside lo..3 is a fault of the caller, stopped here
// rather than written past the end of the arrays.
void require_active_layers(std::int32_t n, std::int32_t lo, const char* who);

}  // namespace zirta
