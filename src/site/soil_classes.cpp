#include "site/soil_classes.hpp"

#include <string>

#include "common/fatal.hpp"

namespace zirta {

std::int32_t map_usda_soiltype_to_uscs(std::int32_t n) {
    if (n <= 0) return n;
    if (n > CONVERT.size())
        fatal({"", "!!! USDA soil class " + std::to_string(n) + " (soil code " + std::to_string(n + 100) +
                       ") is not a USDA texture class 1 to 15, stopping. !!!",
               ""});
    return CONVERT(n);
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
