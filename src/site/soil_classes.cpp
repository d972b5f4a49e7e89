#include "site/soil_classes.hpp"

#include <string>

#include "common/fatal.hpp"
#include "state/extents.hpp"

namespace zirta {

std::int32_t map_usda_soiltype_to_uscs(std::int32_t n) {
    if (n <= 0) return n;
    if (n > CONVERT.size())
        fatal({"", "!!! USDA soil class " + std::to_string(n) + " (soil code " + std::to_string(n + 100) +
                       ") is not a USDA texture class 1 to 15, stopping. !!!",
               ""});
    return CONVERT(n);
}

bool class_soil_code(std::int32_t code) {
    return (code >= 1 && code <= n_soil_types) || (code > 100 && code - 100 <= CONVERT.size());
}

bool known_soil_code(std::int32_t code) {
    if (class_soil_code(code) || code == 100) return true;  // 100: USDA class 0, the request 0
    const std::int32_t request = code <= -100 ? code + 100 : code;
    return request <= 0 && request >= -4;
}

SoilCodeClass soil_code_class(std::int32_t code) {
    SoilCodeClass c;
    if (code > -100 && code < 100) {
        c.sclass = "USCS";
        c.soiltype = code;
    } else {
        c.sclass = "USDA";
        c.soiltype = code >= 100 ? map_usda_soiltype_to_uscs(code - 100) : code + 100;
    }
    return c;
}

}  // namespace zirta
