#include "run/record_guard.hpp"

#include <cmath>
#include <string>

#include "common/fatal.hpp"
#include "state/met_columns.hpp"

namespace zirta {

namespace {

[[noreturn]] void not_finite(const zirta_global& g, const std::string& what) {
    const int32 i = g.iw;
    const auto whole = [](double x) {
        return std::isfinite(x) && std::fabs(x) < 1e9 ? std::to_string(std::llround(x)) : std::string("?");
    };
    const std::string when = "year " + whole(g.met(i, met_col::year)) + ", day " + whole(g.met(i, met_col::day)) +
                             ", hour " + whole(g.met(i, met_col::hour)) + ", minute " +
                             whole(g.met(i, met_col::minute));
    fatal({"", "!!! Record " + std::to_string(i) + " (" + when + "): " + what +
                   " is not a finite number; the model cannot go on from it, stopping. !!!",
           ""});
}

}  // namespace

void check_record_finite(const zirta_global& g, bool land) {
    const int32 i = g.iw;
    struct Series {
        const RecReal& v;
        const char* name;
    };
    const Series series[] = {
        {g.sdown, "the incoming shortwave"},   {g.sup, "the reflected shortwave"},
        {g.irdown, "the downwelling longwave"}, {g.irup, "the upwelling longwave"},
        {g.sheat, "the sensible heat flux"},    {g.lheat, "the latent heat flux"},
        {g.pheat1, "the precipitation heat"},   {g.cheat, "the ground heat flux"},
        {g.evap_heat, "the evaporation heat"},  {g.melt, "the melt energy"},
        {g.tot_moist, "the column water"},      {g.surfmoist, "the surface water content"},
        {g.surfice, "the surface ice content"}, {g.tt, "the surface temperature series"},
    };
    for (const Series& s : series)
        if (i <= s.v.size() && !std::isfinite(s.v(i))) not_finite(g, s.name);
    if (!std::isfinite(g.met(i, met_col::surface_temp))) not_finite(g, "the surface temperature");
    if (!land) return;
    for (int32 n = 1; n <= g.nnodes; ++n) {
        const auto at = [&](const char* what) { return std::string(what) + " of node " + std::to_string(n); };
        if (!std::isfinite(g.stt(n))) not_finite(g, at("the temperature"));
        if (!std::isfinite(g.soil_moist(n))) not_finite(g, at("the liquid water content"));
        if (!std::isfinite(g.ice(n))) not_finite(g, at("the ice content"));
        if (!std::isfinite(g.wvc(n))) not_finite(g, at("the vapour content"));
    }
}

}  // namespace zirta
