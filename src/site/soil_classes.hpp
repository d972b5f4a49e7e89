// Soil codes of the input files: the program's soil classes 1..30, USDA texture classes given as
// 100 + class, and the requests (0, -1 user soil, -2, -3, -4) that the point set-up resolves.
#pragma once

#include <cstdint>

#include "common/array.hpp"

namespace zirta {

// Program class of each USDA texture class 1..15 (sand .. bedrock).
inline constexpr Fixed1<std::int32_t, 15> CONVERT{{6, 7, 7, 9, 9, 9, 8, 10, 10, 8, 12, 12, 15, 26, 25}};

// Program class of USDA texture class n (CONVERT(n)); n itself when n <= 0. A class above 15 has
// no program class and stops the run.
std::int32_t map_usda_soiltype_to_uscs(std::int32_t n);

// A layer's soil type number and classification text ("USCS" or "USDA") from its soil code:
// |code| < 100 is the program's own number, code >= 100 a USDA class + 100, code <= -100 a
// request + (-100) (-101: user soil).
struct SoilCodeClass {
    std::int32_t soiltype = 0;
    Text<4> sclass;
};
SoilCodeClass soil_code_class(std::int32_t code);

}  // namespace zirta
