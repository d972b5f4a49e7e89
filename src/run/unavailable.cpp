#include "run/unavailable.hpp"

#include "common/fatal.hpp"
#include "common/numeric.hpp"

namespace zirta {

namespace {
// "record 37 (2005, day 275, 12:00)"
std::string record_name(const zirta_global& g) {
    const auto whole = [](double x) { return std::to_string(static_cast<long long>(aint(x))); };
    const int32 t = g.iw;
    std::string minute = whole(g.met(t, 4));
    if (minute.size() < 2) minute.insert(0, 2 - minute.size(), '0');
    return "record " + std::to_string(t) + " (" + whole(g.met(t, 1)) + ", day " + whole(g.met(t, 2)) + ", " +
           whole(g.met(t, 3)) + ":" + minute + ")";
}
}  // namespace

void vegetation_unavailable(const zirta_global& g, bool canopy) {
    const std::string what = canopy ? "a vegetation canopy (class " + std::to_string(g.vegh_type) + ")"
                                    : "low vegetation (class " + std::to_string(g.vegl_type) + ")";
    fatal({"", std::string("!!! ") + (canopy ? "The vegetation canopy" : "Low vegetation") +
                   " is not available yet in this version of zirta: the point has " + what + " at " + record_name(g) +
                   ", stopping. !!!",
           ""});
}

}  // namespace zirta
