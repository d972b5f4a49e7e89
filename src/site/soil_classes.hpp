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

// Whether a soil code names a class: a program class 1 to 30 or a USDA class 101 to 115.
bool class_soil_code(std::int32_t code);

// Whether a soil code of the input file is one of its codes: a class, or a request 0, -1 to -4 (or
// -100 to -104).
bool known_soil_code(std::int32_t code);

// The soil codes of the input file that a layer can be given, for messages. The materials 19, 22 to
// 24, 28 and 29 conduct heat only by a dry thermal conductivity, which a user soil gives them.
inline constexpr const char* soil_codes_text =
    "1 to 18, 20, 21, 25 to 27 and 30 (the program's soil classes), 101 to 115 (USDA texture classes), 0 and -2 to "
    "-4 (default soils) and -1 (a user soil), or 100 and -100 to -104 for 0 to -4";

}  // namespace zirta
