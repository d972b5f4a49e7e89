// Slots of the forcing row dmet1(record, slot) that the time steps build from met, and of the
// sub-step forcing vector (Forcing) of the soil column, which uses the same slots.
#pragma once

#include <cstdint>

namespace zirta {

namespace forcing_slot {
inline constexpr std::int32_t solar = 1;         // incoming shortwave (W/m²)
inline constexpr std::int32_t ir_down = 2;       // downwelling longwave (W/m²)
inline constexpr std::int32_t wind_speed = 3;    // m/s
inline constexpr std::int32_t air_temp = 4;      // K
inline constexpr std::int32_t rel_humidity = 5;  // %
inline constexpr std::int32_t precip = 6;        // first precipitation amount (m per record; per second in a sub-step)
inline constexpr std::int32_t precip2 = 7;       // second precipitation amount
inline constexpr std::int32_t reflected = 8;     // reflected shortwave (W/m²)
inline constexpr std::int32_t solar_direct = 9;  // W/m²
inline constexpr std::int32_t solar_diffuse = 10;  // W/m²
inline constexpr std::int32_t pressure = 11;     // hPa
inline constexpr std::int32_t ir_up = 12;        // upwelling longwave (W/m²)
inline constexpr std::int32_t surface_temp = 13; // K
}  // namespace forcing_slot

}  // namespace zirta
