#include "site/layer_table.hpp"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>
#include <utility>

#include "common/fatal.hpp"
#include "common/numeric.hpp"
#include "soil/th_param.hpp"
#include "state/soil_columns.hpp"

namespace zirta {

namespace {

constexpr double not_given = 999.0;
bool given(double x) { return !is_equal(x, not_given); }
// A user value counts when, rounded to 10 decimals, it is not 999.
bool user_given(double x) { return std::fabs(round(x, 10) - not_given) > eps; }

// Fields of a record of the table after its class number (1) and name (2).
namespace layer_field {
constexpr std::int32_t density = 3;       // bulk dry density (g/cm³)
constexpr std::int32_t porosity = 4;
constexpr std::int32_t emissivity = 5;
constexpr std::int32_t albedo = 6;
constexpr std::int32_t ksat = 7;          // saturated hydraulic conductivity (cm/s)
constexpr std::int32_t theta_r = 8;       // residual water content
constexpr std::int32_t theta_s = 9;       // saturated water content
constexpr std::int32_t head = 10;         // characteristic head 1/alpha (cm)
constexpr std::int32_t vg_n = 11;         // van Genuchten n
constexpr std::int32_t solids_heat = 12;  // specific heat of the solids (J/(kg K))
constexpr std::int32_t organic = 13;      // organic fraction
constexpr std::int32_t sand = 14;         // percent of the solids; silt and clay follow
constexpr std::int32_t silt = 15;
constexpr std::int32_t clay = 16;
constexpr std::int32_t count = 16;
}  // namespace layer_field

// One record of the table: fields 1..16.
struct TableRecord {
    std::int32_t cls = 0;
    Text<2> name;
    Fixed1<double, layer_field::count> f{};  // f(3) .. f(16); f(1), f(2) unused
};

void header_stop(const RecordReader& in) {
    fatal({" Error reading default layerprop file " + in.name() + ": it ends within its " +
           std::to_string(layer_table_header_lines) + " header lines"});
}

// Finds the record of class `cls` from the current position; false at the end of the file. A record
// that cannot be read is passed over unless it is the class sought, which stops the run.
bool find_record(RecordReader& in, std::int32_t cls, TableRecord& rec) {
    for (;;) {
        std::int32_t c = -999999;
        auto& f = rec.f;
        using namespace layer_field;
        const ReadResult r = in.read({c, rec.name, f(density), f(porosity), f(emissivity), f(albedo), f(ksat),
                                      f(theta_r), f(theta_s), f(head), f(vg_n), f(solids_heat), f(organic), f(sand),
                                      f(silt), f(clay)});
        if (r) {
            if (c == cls) {
                rec.cls = c;
                return true;
            }
            continue;
        }
        if (r.values_read >= 1 && c == cls)
            fatal({" Error reading default layerprop file: the record of soil type " + std::to_string(cls) +
                   " is incomplete or malformed (" + r.describe() + ")"});
        if (r.status == ReadStatus::end_of_file) return false;
    }
}

// Water content at suction h (cm) on the van Genuchten curve.
double vg_theta(double h, double thr, double ths, double alpha, double n, double m) {
    return thr + (ths - thr) / std::pow(1.0 + std::pow(alpha * h, n), m);
}

// Equal water contents; when the table has no record of the class, that is the cause, and said.
[[noreturn]] void equal_contents_stop(const RecordReader& in, bool found, std::int32_t cls) {
    if (found) fatal({" minimum and maximum water contents are equal"});
    fatal({" minimum and maximum water contents are equal",
           " Error reading default layerprop file " + in.name() + ": it has no record of soil type " +
               std::to_string(cls) + ", and no user soil gives the layer's water contents"});
}

// A saturated content below the lowest one leaves the curve no range to span (its powers of a
// negative span are not numbers): the layer's values, from the table or the user, are at fault.
[[noreturn]] void inverted_contents_stop(std::int32_t L, std::int32_t cls, double lowest, double saturated) {
    std::ostringstream v;
    v << std::setprecision(12) << " soil layer " << L << " (soil type " << cls << "): its saturated water content "
      << saturated << " is below its residual water content " << lowest;
    fatal({v.str()});
}

// Physical domains of the fields of a record (999: not given, where the table may leave a value
// open); a record outside them stops the run with the field named.
void check_record(const RecordReader& in, const TableRecord& rec) {
    struct Domain {
        std::int32_t field;
        double lo, hi;
        bool may_be_open;
        const char* what;
    };
    using namespace layer_field;
    static constexpr Domain domains[] = {
        {density, 0.001, 3.0, false, "bulk dry density (g/cm3)"},
        {porosity, 0.0, 1.0, false, "porosity"},
        {emissivity, 0.0, 1.0, false, "emissivity"},
        {albedo, 0.0, 1.0, false, "albedo"},
        {ksat, 0.0, 1.0, true, "saturated hydraulic conductivity (cm/s)"},
        {theta_r, 0.0, 1.0, false, "residual water content"},
        {theta_s, 0.0, 2.0, false, "saturated water content"},  // capped by the porosity later
        {head, 1e-6, 1e6, true, "characteristic head (cm)"},
        {vg_n, 1.0, 20.0, true, "van Genuchten n"},
        {solids_heat, 1.0, 5000.0, false, "specific heat (J/(kg K))"},
        {organic, 0.0, 1.0, false, "organic fraction"},
        {sand, 0.0, 100.0, true, "sand (%)"},
        {silt, 0.0, 100.0, true, "silt (%)"},
        {clay, 0.0, 100.0, true, "clay (%)"},
    };
    for (const Domain& d : domains) {
        const double x = rec.f(d.field);
        if (d.may_be_open && !given(x)) continue;
        if (x >= d.lo && x <= d.hi) continue;  // false for NaN
        std::ostringstream v;
        v << std::setprecision(12) << x << " outside " << d.lo << " to " << d.hi;
        fatal({" Error reading default layerprop file " + in.name() + ": the record of soil type " +
               std::to_string(rec.cls) + " gives a " + d.what + " of " + v.str()});
    }
}

// Layer L's row from the table record of its class: the values the record gives, compacted or
// loosened by rho_fac(L), with the characteristic head and n turned into the curve's alpha and m and
// the texture into fractions. Writes stype(L) and soilp(L, ·).
void table_values(zirta_global& g, std::int32_t L, const TableRecord& rec) {
    using namespace layer_field;
    const std::int32_t cls = g.soiltype(L);
    auto col = [&](std::int32_t j) -> double& { return g.soilp(L, j); };
    const auto& f = rec.f;
    g.stype(L) = rec.name;
    col(soil_col::albedo) = f(albedo);
    col(soil_col::emissivity) = f(emissivity);
    col(soil_col::theta_r) = f(theta_r);
    col(soil_col::solids_heat) = f(solids_heat);
    col(soil_col::organic) = f(organic);
    const double phi = f(porosity) > eps ? f(porosity) : 0.001;
    double h = 0.0;  // characteristic head 1/alpha (cm)
    if (std::fabs(g.rho_fac(L) - 1.0) <= eps) {
        col(soil_col::density) = f(density);
        col(soil_col::porosity) = phi;
        col(soil_col::ksat) = f(ksat);
        col(soil_col::theta_s) = f(theta_s);
        col(soil_col::vg_n) = f(vg_n);
        h = f(head);
    } else {
        // Compaction (f > 1) or loosening: same solids, pore space divided by f. Values the
        // table does not give stay not given; a layer without solids keeps its density.
        const double fac = g.rho_fac(L);
        const double phi1 = phi / fac;
        col(soil_col::density) = std::fabs(1.0 - phi) > eps ? f(density) * (1.0 - phi1) / (1.0 - phi) : f(density);
        col(soil_col::porosity) = phi1;
        col(soil_col::theta_s) = phi1;
        col(soil_col::ksat) = given(f(ksat)) ? f(ksat) / fac : not_given;
        col(soil_col::vg_n) = given(f(vg_n)) ? f(vg_n) / fac : not_given;
        h = given(f(head)) ? f(head) * 0.5 * fac : not_given;
    }
    if (!given(col(soil_col::quartz))) col(soil_col::quartz) = 0.01 * f(sand);
    if (h != not_given) col(soil_col::vg_alpha) = 1.0 / h;
    if (col(soil_col::vg_n) != not_given) col(soil_col::vg_m) = 1.0 - 1.0 / col(soil_col::vg_n);
    for (const auto& [c, field] : {std::pair{soil_col::sand, sand}, std::pair{soil_col::silt, silt},
                                  std::pair{soil_col::clay, clay}})
        col(c) = f(field) != not_given ? 0.01 * f(field) : not_given;
    if (!given(col(soil_col::organic_carbon))) col(soil_col::organic_carbon) = 0.5 * f(organic);
    if (cls <= soil_class::gravel_poorly_graded || cls == soil_class::sand_well_graded ||
        cls == soil_class::sand_poorly_graded)
        col(soil_col::fines) = 0.025;
    else if (cls == soil_class::silty_gravel || cls == soil_class::clayey_gravel)
        col(soil_col::fines) = 0.30;
    else
        col(soil_col::fines) = 0.01 * (100.0 - f(sand));
}

// The user's values of layer L (isoilp) over the table's, with the porosity, density and gravel
// they imply. Writes soilp(L, ·).
void user_values(zirta_global& g, std::int32_t L) {
    auto col = [&](std::int32_t j) -> double& { return g.soilp(L, j); };
    for (std::int32_t j = 1; j < soil_col::gravel; ++j)  // the gravel follows from the others
        if (user_given(g.isoilp(L, j))) col(j) = g.isoilp(L, j);
    if (!(col(soil_col::porosity) > eps)) col(soil_col::porosity) = 0.001;
    if (!user_given(g.isoilp(L, soil_col::density)) && user_given(g.isoilp(L, soil_col::porosity)))
        col(soil_col::density) = 2.7 * (1.0 - col(soil_col::porosity));
    col(soil_col::gravel) = std::max(0.0, 1.0 - col(soil_col::fines) - col(soil_col::sand));
}

// Water-content curve of layer L: lowest and wilting contents, field capacity, highest content and
// the suction SPH(L) (m) at which the curve gives the lowest content. Stops the run on equal or
// inverted contents (found: whether the table held the class). Writes soilp(L, ·).
void water_content_curve(zirta_global& g, std::int32_t L, const RecordReader& layer_file, bool found, RealL& SPH) {
    const std::int32_t cls = g.soiltype(L);
    auto col = [&](std::int32_t j) -> double& { return g.soilp(L, j); };
    const double alpha = col(soil_col::vg_alpha), n = col(soil_col::vg_n), m = col(soil_col::vg_m),
                 thr = col(soil_col::theta_r), ths = col(soil_col::theta_s);
    if (cls == soil_class::water || cls == soil_class::air || !(alpha > eps) || !given(alpha)) {
        SPH(L) = -1e-5;
        col(soil_col::theta_low) = thr;
        col(soil_col::wilting) = thr;
        col(soil_col::field_capacity) = ths;
        col(soil_col::theta_high) = ths;
        if (std::fabs(ths - thr) <= eps) equal_contents_stop(layer_file, found, cls);
        if (ths < thr) inverted_contents_stop(L, cls, thr, ths);
        return;
    }
    double thr1 = std::max(0.001, std::min(thr + (ths - thr) / std::pow(1.0 + std::pow(alpha * 1e6, n), m), thr));
    if (std::fabs(ths - thr1) > eps) {
        col(soil_col::theta_r) = thr1;
    } else {
        thr1 = 0.1 * ths;
        col(soil_col::theta_r) = thr1;
    }
    const double d = ths - thr1;
    if (std::fabs(d) <= eps) equal_contents_stop(layer_file, found, cls);
    if (d < 0.0) inverted_contents_stop(L, cls, thr1, ths);
    col(soil_col::theta_low) = std::max(vg_theta(31000.0, thr1, ths, alpha, n, m), 1.001 * thr1);
    SPH(L) = round(-(1.0 / alpha) *
                       std::pow(std::pow((col(soil_col::theta_low) - thr1) / d, -1.0 / m) - 1.0, 1.0 / n) * 0.01,
                   10);
    col(soil_col::wilting) = std::max(vg_theta(15000.0, thr1, ths, alpha, n, m), 1.01 * col(soil_col::theta_low));
    col(soil_col::field_capacity) = std::max(
        std::max(0.75 * ths, thr1 + d * std::pow(n, -0.6 * (2.0 + std::log10(86400.0 * col(soil_col::ksat))))),
        vg_theta(340.0, thr1, ths, alpha, n, m));
    col(soil_col::theta_high) = 0.999 * ths;
}

// Dry thermal conductivity (W/(m K)) of layer L where the table and the user leave it open; stops
// the run for a material that conducts only by it and has none. Writes soilp(L, soil_col::k_dry).
void dry_conductivity(zirta_global& g, std::int32_t L) {
    const std::int32_t cls = g.soiltype(L);
    auto col = [&](std::int32_t j) -> double& { return g.soilp(L, j); };
    if (!given(col(soil_col::k_dry)) && cls != soil_class::water && cls != soil_class::air) {
        const double phi = col(soil_col::porosity);
        if (cls <= soil_class::organic_high ||
            (cls >= soil_class::sand_silty_clay && cls <= soil_class::further_coarse)) {
            col(soil_col::k_dry) = 0.51 - 0.56 * phi;
        } else if (cls == soil_class::peat) {
            const double rho = col(soil_col::density);
            col(soil_col::k_dry) = 2.0 * (135.0 * rho + 64.7) / (1000.0 * rho * (1.0 / (1.0 - phi) - 0.947));
        }
    }
    // These materials have no conductivity law of their own: without a given dry conductivity
    // their nodes would conduct no heat.
    if (conducts_by_dry_conductivity_only(cls) && !given(col(soil_col::k_dry)))
        fatal({"", "!!! Soil layer " + std::to_string(L) + " is of soil type " + std::to_string(cls) +
                       ", which needs a dry thermal conductivity (give it in a user soil), stopping. !!!",
               ""});
}

}  // namespace

void build_layer_rows(zirta_global& g, RecordReader& layer_file, Fixed1<std::int32_t, max_layers>& STR_FLAG,
                      RealL& SPH) {
    for (std::int32_t L = 1; L <= g.nlayers; ++L) {
        const std::int32_t cls = g.soiltype(L);
        auto col = [&](std::int32_t j) -> double& { return g.soilp(L, j); };

        layer_file.rewind();
        if (!layer_file.skip_lines(layer_table_header_lines)) header_stop(layer_file);
        TableRecord rec;
        const bool found = find_record(layer_file, cls, rec);
        if (found) {
            check_record(layer_file, rec);
            table_values(g, L, rec);
        }
        layer_file.rewind();

        if (cls >= soil_class::first_material) STR_FLAG(L) = 4;
        col(soil_col::theta_s) = std::min(col(soil_col::theta_s),
                                          cls == soil_class::water ? col(soil_col::density) : col(soil_col::porosity));
        user_values(g, L);
        water_content_curve(g, L, layer_file, found, SPH);
        dry_conductivity(g, L);
        for (std::int32_t j = 1; j <= n_soil_props; ++j) col(j) = round(col(j), 10);
    }
}

}  // namespace zirta
