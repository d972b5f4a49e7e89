// Columns of the meteorological table met(record, column) and of the in-memory table of all points,
// and the precipitation type codes of columns precip_type and precip2_type.
#pragma once

#include <cmath>
#include <cstdint>

namespace zirta {

namespace met_col {
inline constexpr std::int32_t year = 1;
inline constexpr std::int32_t day = 2;            // day of the year
inline constexpr std::int32_t hour = 3;
inline constexpr std::int32_t minute = 4;
inline constexpr std::int32_t pressure = 5;       // air pressure (mbar)
inline constexpr std::int32_t air_temp = 6;       // air temperature (°C)
inline constexpr std::int32_t rel_humidity = 7;   // relative humidity (%)
inline constexpr std::int32_t wind_speed = 8;     // m/s
inline constexpr std::int32_t wind_dir = 9;       // degrees
inline constexpr std::int32_t precip = 10;        // amount of precipitation stream 1 (mm per record)
inline constexpr std::int32_t precip_type = 11;   // its type code
inline constexpr std::int32_t precip2 = 12;       // amount of precipitation stream 2 (mm per record)
inline constexpr std::int32_t precip2_type = 13;  // its type code
inline constexpr std::int32_t low_cloud = 14;     // low cloud: cover, base height (km), type code (14..16)
inline constexpr std::int32_t low_cloud_base = 15;
inline constexpr std::int32_t low_cloud_type = 16;
inline constexpr std::int32_t mid_cloud = 17;     // middle cloud: the same (17..19)
inline constexpr std::int32_t mid_cloud_base = 18;
inline constexpr std::int32_t mid_cloud_type = 19;
inline constexpr std::int32_t high_cloud = 20;    // high cloud: the same (20..22)
inline constexpr std::int32_t high_cloud_base = 21;
inline constexpr std::int32_t high_cloud_type = 22;
inline constexpr std::int32_t solar = 23;         // total incoming shortwave (W/m²)
inline constexpr std::int32_t solar_direct = 24;  // W/m²
inline constexpr std::int32_t solar_diffuse = 25; // W/m²
inline constexpr std::int32_t reflected = 26;     // reflected shortwave (W/m²)
inline constexpr std::int32_t ir_down = 27;       // downwelling longwave (W/m²)
inline constexpr std::int32_t ir_up = 28;         // upwelling longwave (W/m²)
inline constexpr std::int32_t zenith = 29;        // solar zenith angle (degrees)
inline constexpr std::int32_t azimuth = 30;       // solar azimuth (degrees)
inline constexpr std::int32_t snow_depth = 31;    // m
inline constexpr std::int32_t surface_temp = 32;  // measured, then the model's top temperature (K)
inline constexpr std::int32_t ice_thickness = 33; // m; written by the time steps
inline constexpr std::int32_t visibility = 34;    // km
inline constexpr std::int32_t aerosol = 35;
}  // namespace met_col

// Precipitation type codes.
namespace precip_code {
inline constexpr double none = 1.0;
inline constexpr double rain = 2.0;
inline constexpr double snow = 3.0;
inline constexpr double other_liquid = 4.0;  // a further liquid code of the file

// An amount (mm per record) of at most this is no precipitation: its type code is none.
inline constexpr double trace_mm = 0.0001;

// Whether a type code (truncated to a whole number) is liquid: rain or the further liquid code.
inline bool is_liquid(double code) {
    const double c = std::trunc(code);
    return c == rain || c == other_liquid;
}
inline bool is_snow(double code) { return std::trunc(code) == snow; }

// The liquid part of a record's two precipitation amounts (first, second, under the codes code1 and
// code2): the first under a liquid code, and the second under a liquid code on a record without snow
// (a record with snow in either stream is snow in both, but the first stream's rain).
inline double liquid_amount(double first, double code1, double second, double code2) {
    double w = is_liquid(code1) ? first : 0.0;
    if (is_liquid(code2) && !is_snow(code1)) w += second;
    return w;
}
}  // namespace precip_code

}  // namespace zirta
