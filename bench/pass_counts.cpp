// Pass counts of a run (release build; not a test): runs an input file through the real driver and
// counts the sub-steps of the soil column and the heat and water passes they take, all and those of
// sub-steps under a snow or ice cover, and the records stepped at the short sub-step of rain.
// The library's own sub-step, heat pass and water pass are wrapped at link time
// (-Wl,--wrap=...; bench/pass_counts.sh), so the program itself counts nothing.
//   bench/pass_counts.sh build/release INPUT_FILE...   (each run in a scratch copy of its folder)
#include <cstdint>
#include <cstdio>
#include <exception>

#include "common/numeric.hpp"
#include "run/driver.hpp"
#include "soil/soil_moisture.hpp"
#include "soil/soil_tmp.hpp"
#include "soil/sub_divide.hpp"

using namespace zirta;

namespace {

struct Counts {
    std::int64_t substeps = 0, cover_substeps = 0, rain_substeps = 0;
    std::int64_t heat = 0, cover_heat = 0, rain_heat = 0;
    std::int64_t water = 0, cover_water = 0;
    std::int64_t records = 0, rain_records = 0;
    std::int32_t last_iw = -1;
};
Counts counts;  // the harness's own tally (the wrapped calls have no other way to reach it)

bool cover(const zirta_global& g) { return g.hm > eps; }
bool short_rain(const zirta_global& g) { return !cover(g) && g.deltat < g.deltati; }

}  // namespace


extern "C" {
void __real__ZN5zirta10sub_divideERKNS_12zirta_globalEiRKNS_6Fixed1IdLm35EEERKNS3_IdLm12EEERNS3_IdLm13EEE(
    const zirta_global&, std::int32_t, const Fixed1<double, n_met_cols>&, const Fixed1<double, n_stepped_forcing>&,
    Forcing&);
void __wrap__ZN5zirta10sub_divideERKNS_12zirta_globalEiRKNS_6Fixed1IdLm35EEERKNS3_IdLm12EEERNS3_IdLm13EEE(
    const zirta_global& g, std::int32_t k, const Fixed1<double, n_met_cols>& a,
    const Fixed1<double, n_stepped_forcing>& b, Forcing& f) {
    ++counts.substeps;
    if (cover(g)) ++counts.cover_substeps;
    if (short_rain(g)) ++counts.rain_substeps;
    if (g.iw != counts.last_iw) {
        counts.last_iw = g.iw;
        ++counts.records;
        if (short_rain(g)) ++counts.rain_records;
    }
    __real__ZN5zirta10sub_divideERKNS_12zirta_globalEiRKNS_6Fixed1IdLm35EEERKNS3_IdLm12EEERNS3_IdLm13EEE(g, k, a, b, f);
}

void __real__ZN5zirta8soil_tmpERNS_12zirta_globalERNS_11SoilTmpArgsERNS_11SoilTmpWorkE(zirta_global&, SoilTmpArgs&,
                                                                                      SoilTmpWork&);
void __wrap__ZN5zirta8soil_tmpERNS_12zirta_globalERNS_11SoilTmpArgsERNS_11SoilTmpWorkE(zirta_global& g, SoilTmpArgs& a,
                                                                                      SoilTmpWork& w) {
    ++counts.heat;
    if (cover(g)) ++counts.cover_heat;
    if (short_rain(g)) ++counts.rain_heat;
    __real__ZN5zirta8soil_tmpERNS_12zirta_globalERNS_11SoilTmpArgsERNS_11SoilTmpWorkE(g, a, w);
}

void __real__ZN5zirta13soil_moistureERNS_12zirta_globalERNS_16SoilMoistureArgsERNS_16SoilMoistureWorkE(
    zirta_global&, SoilMoistureArgs&, SoilMoistureWork&);
void __wrap__ZN5zirta13soil_moistureERNS_12zirta_globalERNS_16SoilMoistureArgsERNS_16SoilMoistureWorkE(
    zirta_global& g, SoilMoistureArgs& a, SoilMoistureWork& w) {
    ++counts.water;
    if (cover(g)) ++counts.cover_water;
    __real__ZN5zirta13soil_moistureERNS_12zirta_globalERNS_16SoilMoistureArgsERNS_16SoilMoistureWorkE(g, a, w);
}
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s INPUT_FILE\n", argv[0]);
        return 2;
    }
    zirta_global g;
    RunSettings rs;
    MetTable metm;
    RunFiles files;
    try {
        start_up(g, rs, metm, {argv[1]});
        run_cases(g, rs, metm, files, model_time_steps());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "run stopped: %s\n", e.what());
        return 1;
    }
    const Counts& c = counts;
    auto per = [](std::int64_t a, std::int64_t b) { return b > 0 ? static_cast<double>(a) / b : 0.0; };
    std::printf("  records stepped:             %lld (%lld at the short sub-step of rain)\n",
                static_cast<long long>(c.records), static_cast<long long>(c.rain_records));
    std::printf("  sub-steps:                   %lld (cover %lld, rain %lld)\n", static_cast<long long>(c.substeps),
                static_cast<long long>(c.cover_substeps), static_cast<long long>(c.rain_substeps));
    std::printf("  heat passes:                 %lld (cover %lld, rain %lld)\n", static_cast<long long>(c.heat),
                static_cast<long long>(c.cover_heat), static_cast<long long>(c.rain_heat));
    std::printf("  water passes:                %lld (cover %lld)\n", static_cast<long long>(c.water),
                static_cast<long long>(c.cover_water));
    std::printf("  heat passes per sub-step:    %.2f (cover %.2f, other %.2f)\n", per(c.heat, c.substeps),
                per(c.cover_heat, c.cover_substeps), per(c.heat - c.cover_heat, c.substeps - c.cover_substeps));
    std::printf("  water passes per sub-step:   %.2f (cover %.2f); per heat pass %.2f\n", per(c.water, c.substeps),
                per(c.cover_water, c.cover_substeps), per(c.water, c.heat));
    return 0;
}
