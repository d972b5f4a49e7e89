#include "run/point_step.hpp"

#include <algorithm>
#include <cmath>

#include "common/constants.hpp"
#include "common/line_writer.hpp"
#include "common/numeric.hpp"
#include "material/properties.hpp"
#include "run/carry_over.hpp"
#include "run/output_tables.hpp"
#include "snow/snow_model.hpp"
#include "soil/albedo_emis.hpp"
#include "vegetation/canopy_met.hpp"
#include "vegetation/lowveg.hpp"

namespace zirta {

namespace {

constexpr double new_snow_grain = 0.0004570781;  // m, grain diameter of new snow
constexpr double least_new_snow = 0.002;         // m, least fall taken where no snow lies

bool is_code(double c, double code) { return aint(c) == code; }

}  // namespace

void forcing_row(zirta_global& g, double surface_temp, PointKind kind) {
    const int32 t = g.iw;
    auto missing = [&](double x) { return is_missing(x, g.mflag); };
    const double solar = g.met(t, met_col::solar);
    g.dmet1(t, forcing_slot::solar) = missing(solar) ? solar : (solar >= 0.01 ? solar : 0.0);
    g.dmet1(t, forcing_slot::ir_down) = g.met(t, met_col::ir_down);
    g.dmet1(t, forcing_slot::wind_speed) = g.met(t, met_col::wind_speed);
    g.dmet1(t, forcing_slot::air_temp) = g.met(t, met_col::air_temp) + tfreeze;
    g.dmet1(t, forcing_slot::rel_humidity) = missing(g.met(t, met_col::rel_humidity))
                                                 ? g.met(t, met_col::rel_humidity)
                                                 : std::max(g.met(t, met_col::rel_humidity), 0.1);
    // Two precipitation streams: amount (mm per record, then m) and type code.
    for (const int32 s : {forcing_slot::precip, forcing_slot::precip2}) {
        const int32 amount = s == forcing_slot::precip ? met_col::precip : met_col::precip2;
        const int32 code = s == forcing_slot::precip ? met_col::precip_type : met_col::precip2_type;
        if (!(g.met(t, amount) > eps)) {
            g.met(t, amount) = 0.0;
            g.met(t, code) = precip_code::none;
        }
        g.dmet1(t, s) = missing(g.met(t, amount)) ? g.met(t, amount) : g.met(t, amount) * 0.001;
        if (kind == PointKind::land && !(g.dmet1(t, s) > eps)) g.met(t, code) = precip_code::none;
    }
    g.dmet1(t, forcing_slot::reflected) = is_zero(g.dmet1(t, forcing_slot::solar)) ? 0.0 : g.met(t, met_col::reflected);
    g.dmet1(t, forcing_slot::solar_direct) = g.met(t, met_col::solar_direct);
    g.dmet1(t, forcing_slot::solar_diffuse) = g.met(t, met_col::solar_diffuse);
    g.dmet1(t, forcing_slot::pressure) = g.met(t, met_col::pressure);
    g.dmet1(t, forcing_slot::ir_up) = g.met(t, met_col::ir_up);
    g.dmet1(t, forcing_slot::surface_temp) = surface_temp;
    if (kind == PointKind::land)
        for (int32 s = 1; s <= n_forcing; ++s) g.dmet1(t, s) = round(g.dmet1(t, s), 15);
}

void new_snow(zirta_global& g, PointKind kind, double& snow_porosity, double& new_snow_density) {
    const int32 t = g.iw;
    new_snow_density = 0.0;
    g.newsd = 0.0;
    const bool first_is_snow = is_code(g.met(t, met_col::precip_type), precip_code::snow);
    if (!((first_is_snow || is_code(g.met(t, met_col::precip2_type), precip_code::snow)) &&
          g.dmet1(t, forcing_slot::precip) + g.dmet1(t, forcing_slot::precip2) > 0.0))
        return;
    const double density = dense(g.dmet1(t, forcing_slot::air_temp), g.dmet1(t, forcing_slot::wind_speed),
                                 material::new_snow);  // kg/m³, from air temperature and wind
    const double amount = first_is_snow ? g.dmet1(t, forcing_slot::precip) : g.dmet1(t, forcing_slot::precip2);
    const double candidate = round(kind == PointKind::land ? amount : amount * (density * 0.001), 10);
    if (std::fabs(g.hsaccum) > eps || candidate >= least_new_snow) {
        snow_porosity = round((1.0 - 0.001 * density) * 0.95, 10);
        g.dsnow = new_snow_grain;
        new_snow_density = density;
        g.newsd = candidate;
    } else {  // a trace where no snow lies is ignored
        g.dsnow = 0.0;
        snow_porosity = 0.0;
        g.newsd = 0.0;
        new_snow_density = 0.0;
    }
}

std::string empty_snow_row(const zirta_global& g, PointKind kind) {
    if (kind == PointKind::land) return snow_table_row(g);
    LineWriter w;
    w.f(snow_table_day(g), 10, 2);
    for (int k = 0; k < 6; ++k) w.f(0.0, 15, 8);
    w.f(g.hsaccum, 15, 8).f(0.0, 15, 8).a(g.meltfl.view(), 5).f(0.0, 15, 8);
    return w.take();
}

double snowpack_step(zirta_global& g, RunFiles& files, int32 SPRINT, int32& FIRST_SNOW, double initial_snow_density,
                     double& snow_porosity, int32& err_snow, FailedRecords& snow_failed) {
    // The pack's count of failures; a pack that starts in this call counts from 0.
    const std::int64_t failures_before = FIRST_SNOW == 0 ? 0 : g.snowpack.failures;
    snow_model(g, SPRINT, g.water_flag, FIRST_SNOW, initial_snow_density, g.hsaccum, snow_porosity,
               files.snow_out.is_open() ? &files.snow_out.stream() : nullptr);
    if (g.error_type == 4) err_snow = 1;
    if (g.snowpack.failures > failures_before) snow_failed.note(g);
    return g.hsaccum;
}

void no_snowpack_row(zirta_global& g, RunFiles& files, int32 SPRINT, PointKind kind) {
    if (SPRINT == 1) {
        g.meltfl = "0";
        files.snow_out.line(empty_snow_row(g, kind));
    }
}

void canopy_step(zirta_global& g, PointKind kind, double prev_snow_depth, int32& err_canopy) {
    const int32 t = g.iw;
    // (A flag without a class of the tables, which no input gives, counts as no canopy.)
    if (g.veg_flagh == 1 && g.vegh_type >= 1 && g.vegh_type <= n_veg_classes) {
        // Albedo and emissivity of the ground below the canopy, with the surface temperature rounded
        // as the canopy takes it.
        const double kept_top = g.toptemp;
        g.toptemp = round(kept_top, 20);
        albedo_emis(g, prev_snow_depth, g.dmet1(t, forcing_slot::solar), g.dmet1(t, forcing_slot::reflected));
        g.toptemp = kept_top;
        canopy_met(g);
        // Type codes of what reaches the ground: a second amount below the canopy is snow.
        if (g.dmet1(t, forcing_slot::precip2) > 0.0) g.met(t, met_col::precip2_type) = precip_code::snow;
        if (kind == PointKind::land) {
            if (!(g.dmet1(t, forcing_slot::precip) > eps)) g.met(t, met_col::precip_type) = precip_code::none;
            if (!(g.dmet1(t, forcing_slot::precip2) > eps)) g.met(t, met_col::precip2_type) = precip_code::none;
        }
    } else {
        for (int32 layer = 1; layer <= n_canopy_layers; ++layer) g.canopy_temp(layer, t) = g.mflag;
        g.surfemisc(t) = g.mflag;
    }
    if (g.error_type == 2) err_canopy = 1;
}

void low_vegetation_step(zirta_global& g) {
    if (g.veg_flagl == 1)
        low_veg_prop(g, g.dmet1(g.iw, forcing_slot::air_temp));
    else g.sigfl = 0.0;
}

void air_temperatures(zirta_global& g) {
    g.airt(1, g.iw) = g.met(g.iw, met_col::air_temp) + tfreeze;
    g.airt(2, g.iw) = g.dmet1(g.iw, forcing_slot::air_temp);
}

int32 first_saved_record(const zirta_global& g) { return std::max(g.istart, g.iend - (max_saved_times - 1)); }

void save_carry_over(zirta_global& g, RunFiles& files, double initial_snow_density, double snow_porosity,
                     SavedTimes& TIMEO) {
    // The main table's snow-cover type of the record, which the carry-over hands on.
    g.steps.cover_type = shown_cover_type(g, g.istart, g.iw, g.steps.cover_type);
    const int32 first = first_saved_record(g);
    if (g.iw < first) return;
    double snow_density = initial_snow_density;
    read_old_data(g, files, 2, g.iw, first, snow_density, snow_porosity, TIMEO);
}

}  // namespace zirta
