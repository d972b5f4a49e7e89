#include "vegetation/season.hpp"

#include <algorithm>

#include "common/numeric.hpp"

namespace zirta {

std::int32_t season_of_day(std::int32_t d, double lat) {
    std::int32_t north = 4;
    if (d >= 335 || d <= 80) north = 1;
    else if (d <= 151) north = 2;
    else if (d <= 243) north = 3;
    if (lat >= 0.0) return north;
    return north <= 2 ? north + 2 : north - 2;
}

std::int32_t record_season(const zirta_global& g) {
    return season_of_day(static_cast<std::int32_t>(aint(g.met(g.iw, met_col::day))), g.lat);
}

double growth_temperature(const zirta_global& g) {
    if (g.nnodes < 1) return g.dmet1(g.iw, forcing_slot::surface_temp);
    return g.stt(g.refn >= 1 ? g.refn : g.nnodes);
}

double growth_factor(const zirta_global& g) {
    const double d = 298.0 - growth_temperature(g);
    return 1.0 - 0.0016 * (d * d);
}

double seasonal_cover(double grown, double dormant, double f) {
    const double c = grown - (1.0 - f) * (grown - dormant);
    return std::min(std::max(grown, dormant), std::max(std::min(grown, dormant), c));
}

double above_soil_temperature(const zirta_global& g) {
    if (g.nnodes < 1) return g.dmet1(g.iw, forcing_slot::surface_temp);
    return g.stt(g.nnodes + 1);
}

}  // namespace zirta
