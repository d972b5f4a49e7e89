#include "site/user_soil.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/fatal.hpp"
#include "common/line_writer.hpp"
#include "common/numeric.hpp"
#include "site/soil_classes.hpp"
#include "soil/th_param.hpp"
#include "state/soil_columns.hpp"

namespace zirta {

namespace {

constexpr double not_given = 999.0;
constexpr double min_density = 0.1, max_density = 3.0;  // g/cm³
constexpr double min_solids = 0.001;                     // solids fraction of the bulk volume
constexpr double max_vg_n = 20.0;                        // van Genuchten n of real soils: 1 to about 10
// Dry thermal conductivity (W/(m K)): at most that of quartz, 7.7, the most conductive mineral of
// soils and rocks (Johansen 1975), with room; specific heat of the solids (J/(kg K)): at least half
// that of the soil minerals and rocks (quartz 800, de Vries 1963).
constexpr double max_k_dry = 10.0;
constexpr double min_solids_heat = 400.0;
// Values given twice over (densities and solids fraction and porosity; sand, silt and clay) agree
// to within this.
constexpr double agreement = 0.05;
bool given(double x) { return !is_equal(x, not_given); }

// The values of a user soil that depend on one another must agree: a block whose lines have
// shifted (a line left out or doubled) gives each value its neighbour's, which the range of each
// value alone may not reveal. v(k): values 2..22 as read, each within its range.
template <class Fail, class Place>
void check_agreement(const Fixed1<double, 22>& v, bool material, Fail fail, Place place) {
    const double rb = v(2), rs = v(3), s = v(4), phi = v(5);
    const auto disagree = [&](double x, double want) { return std::fabs(x - want) > agreement; };
    if (given(rb) && given(rs) && rb > rs)
        fail(" bulk dry density " + message_real(rb) + " " + place(2) + " above the intrinsic dry density " +
             message_real(rs) + " " + place(3));
    else if (given(rb) && given(rs) && given(s) && disagree(s, rb / rs))
        fail(" solids fraction " + message_real(s) + " " + place(4) + " does not agree with the densities " +
             message_real(rb) + "/" + message_real(rs));
    if (given(s) && given(phi) && disagree(phi, 1.0 - s))
        fail(" porosity " + message_real(phi) + " " + place(5) + " does not agree with the solids fraction " +
             message_real(s) + " " + place(4));
    else if (!given(s) && given(rb) && given(rs) && given(phi) && rb <= rs && disagree(phi, 1.0 - rb / rs))
        fail(" porosity " + message_real(phi) + " " + place(5) + " does not agree with the densities " +
             message_real(rb) + "/" + message_real(rs));
    if (!material && given(v(13)) && given(v(14)) && v(13) >= v(14))
        fail(" min water content " + message_real(v(13)) + " " + place(13) + " not below the max water content " +
             message_real(v(14)) + " " + place(14));
    if (given(v(17)) && given(v(18)) && given(v(19)) && disagree(v(17) + v(18) + v(19), 1.0))
        fail(" sand, silt and clay " + message_real(v(17)) + ", " + message_real(v(18)) + ", " + message_real(v(19)) + " " +
             place(17) + " do not add up to 1");
}

// First value of one line of the file, or `fallback` when the line is missing or unreadable.
template <class T>
T line_value(RecordReader& in, T fallback) {
    std::string line;
    if (!in.read_line(line)) return fallback;
    T v = fallback;
    RecordReader one = reader_from_text(line, in.name());
    if (!one.read({v})) return fallback;
    return v;
}

// Moves the file to the line after the name line of `name` (the first four characters of a block's
// first line, in either case). False when no block has the name.
bool find_user_soil(RecordReader& user_file, const Text<4>& name) {
    user_file.rewind();
    std::string line;
    while (user_file.read_line(line)) {
        Text<4> block(line.substr(0, 4));
        upr_case(4, block);
        if (block == name) return true;
        if (!user_file.skip_lines(user_soil_block_lines - 1)) return false;
    }
    return false;
}

// The built-in sand of a name the file lacks: silty sand of USCS class SM.
// Writes: sclass, soiltype, c (its given values).
void default_sand(Text<4>& sclass, std::int32_t& soiltype, Fixed1<double, n_soil_props>& c) {
    sclass = "USCS";
    soiltype = soil_class::silty_sand;
    c(soil_col::density) = 1.49;
    c(soil_col::porosity) = 1.0 - 1.49 / 2.73;
    c(soil_col::albedo) = 0.35;
    c(soil_col::emissivity) = 0.92;
    c(soil_col::quartz) = 0.8;
    c(soil_col::k_dry) = 0.831;
    c(soil_col::ksat) = 0.000533;
    c(soil_col::theta_r) = 0.001;
    c(soil_col::theta_s) = 1.0 - 1.49 / 2.73;
    c(soil_col::vg_alpha) = 0.04246753357058529;
    c(soil_col::vg_n) = 1.5;
    c(soil_col::vg_m) = 1.0 - 1.0 / 1.5;
    c(soil_col::solids_heat) = 830.0;
    c(soil_col::organic) = 0.0;
}

// Values 2..22 of a block as read (999 for a missing or unreadable line), with the line each was
// read from, and the checks of each against its range.
struct UserValues {
    Fixed1<double, 22> v{};
    Fixed1<std::int64_t, 22> at{};
    bool material = false;  // a building material, rock or water: its hydraulic values are not checked
    std::string file;

    // Where value k was read: "(FILE, line N, value k)".
    std::string place(std::int32_t k) const {
        return "(" + file + ", line " + std::to_string(at(k)) + ", value " + std::to_string(k) + ")";
    }
};

UserValues read_user_values(RecordReader& user_file, std::int32_t soiltype) {
    UserValues u;
    u.file = user_file.name();
    u.material = soiltype == soil_class::material_20 || soiltype == soil_class::material_21 ||
                 soiltype == soil_class::rock || soiltype == soil_class::water;
    for (std::int32_t k = 2; k <= 22; ++k) {
        u.v(k) = line_value<double>(user_file, not_given);
        u.at(k) = user_file.line_number();
    }
    return u;
}

// Each given value within its range, then the values that depend on one another in agreement; a
// message per fault through `fail`.
template <class Fail>
void check_user_values(const UserValues& u, Fail fail) {
    const auto& v = u.v;
    bool any = false;
    const auto out_of_range = [&](std::int32_t k, bool bad, bool soils_only, const std::string& message) {
        // (a value that is not a number is out of every range)
        if (given(v(k)) && (bad || !std::isfinite(v(k))) && !(soils_only && u.material)) {
            fail(message + ": " + message_real(v(k)) + " " + u.place(k));
            any = true;
        }
    };
    const double phi_cap = given(v(5)) ? v(5) : HUGE_VAL;  // upper bound of theta_r, theta_s
    // Densities of soils and building materials lie within 0.1 to 3 g/cm³; a solids fraction below
    // 0.001 would leave pores no soil holds.
    out_of_range(2, v(2) < min_density || v(2) > max_density, false, " bulk dry density out of range");
    out_of_range(3, v(3) < min_density || v(3) > max_density, false, " intrinsic dry density out of range");
    out_of_range(4, v(4) < min_solids || v(4) > 1.0, false, " solids fraction out of range");
    out_of_range(5, v(5) <= 0.0 || v(5) > 1.0, false, " porosity out of range");
    out_of_range(6, v(6) <= 0.0 || v(6) > 1.0, false, " albedo out of range");
    out_of_range(7, v(7) <= 0.0 || v(7) > 1.0, false, " emissivity out of range");
    out_of_range(8, v(8) < 0.0 || v(8) > 1.0, false, " quartz content out of range");
    out_of_range(9, v(9) < 0.0 || v(9) > 1.0, false, " organic fraction out of range");
    out_of_range(10, v(10) <= 0.0 || v(10) > max_k_dry, false, " dry thermal conductivity out of range");
    out_of_range(11, v(11) < min_solids_heat || v(11) > 2200.0, false, " specific heat out of range");
    out_of_range(12, v(12) <= 0.0, true, std::string(" saturated hydraulic conductivity out ") + "of range");
    out_of_range(13, v(13) <= 0.0 || v(13) > phi_cap, true, " min water content out of range");
    out_of_range(14, v(14) <= 0.0 || v(14) > phi_cap, true, " max water content out of range");
    out_of_range(15, v(15) <= 0.0, true, std::string(" van Genuchten pressure head out of ") + "range");
    out_of_range(16, std::fabs(v(16) - 1.0) <= eps, false, " van Genuchten exponent can not equal 1");
    out_of_range(16, v(16) < 1.0 || v(16) > max_vg_n, true, " van Genuchten exponent out of range");
    out_of_range(17, v(17) < 0.0 || v(17) > 1.0, false, " percent sand out of range");
    out_of_range(18, v(18) < 0.0 || v(18) > 1.0, false, " percent silt out of range");
    out_of_range(19, v(19) < 0.0 || v(19) > 1.0, false, " percent clay out of range");
    out_of_range(20, v(20) < 0.0 || v(20) > 1.0, false, " percent carbon out of range");
    out_of_range(21, v(21) < 0.0 || v(21) > 200.0, false, " plastic limit out of range");
    out_of_range(22, v(22) < 0.0 || v(22) > 100.0, false, " percent passing #200 sieve out of range");
    if (!any) check_agreement(v, u.material, fail, [&](std::int32_t k) { return u.place(k); });
}

// The given values into the property columns, and those not given completed from the others: the
// densities, solids fraction and porosity from one another, theta_s from the porosity, organic
// matter from the organic carbon, quartz from the sand.
// Writes: c (the columns of the user values).
template <class Fail>
void set_user_values(const UserValues& u, Fixed1<double, n_soil_props>& c, Fail fail) {
    const auto& v = u.v;
    c(soil_col::density) = v(2);
    c(soil_col::porosity) = v(5);
    c(soil_col::albedo) = v(6);
    c(soil_col::emissivity) = v(7);
    c(soil_col::quartz) = v(8);
    c(soil_col::organic) = v(9);
    c(soil_col::k_dry) = v(10);
    c(soil_col::solids_heat) = v(11);
    c(soil_col::ksat) = v(12);
    c(soil_col::theta_r) = v(13);
    c(soil_col::theta_s) = v(14);
    // alpha = 1/h and m = 1 - 1/n only from given values: a 999 stays "not given".
    c(soil_col::vg_alpha) = (given(v(15)) && v(15) > eps) ? 1.0 / v(15) : v(15);
    c(soil_col::vg_n) = v(16);
    if (given(v(16)) && v(16) > eps) c(soil_col::vg_m) = 1.0 - 1.0 / v(16);
    c(soil_col::sand) = v(17);
    c(soil_col::silt) = v(18);
    c(soil_col::clay) = v(19);
    c(soil_col::organic_carbon) = v(20);
    c(soil_col::plastic_limit) = v(21);
    c(soil_col::fines) = given(v(22)) ? v(22) / 100.0 : not_given;

    double rhos = v(3), s = v(4);
    if (!given(c(soil_col::density)) && given(rhos) && given(s)) c(soil_col::density) = rhos * s;
    if (!given(rhos) && given(c(soil_col::density)) && given(s)) rhos = c(soil_col::density) / s;
    if (!given(s) && given(c(soil_col::density)) && given(rhos)) s = c(soil_col::density) / rhos;
    if (!given(c(soil_col::porosity)) && given(s)) {
        c(soil_col::porosity) = 1.0 - s;
        if (c(soil_col::porosity) <= 0.0 || c(soil_col::porosity) > 1.0)
            fail(" porosity out of range: " + message_real(c(soil_col::porosity)) + " from the solids fraction " +
                 message_real(s) + " " + (given(v(4)) ? u.place(4) : u.place(2) + " " + u.place(3)));
    }
    if (given(c(soil_col::porosity))) {
        if (!given(c(soil_col::density)) && given(rhos)) c(soil_col::density) = (1.0 - c(soil_col::porosity)) * rhos;
        if (!given(c(soil_col::theta_s))) c(soil_col::theta_s) = c(soil_col::porosity);
    }
    if (!given(c(soil_col::organic)) && given(c(soil_col::organic_carbon)))
        c(soil_col::organic) = std::min(1.0, 2.0 * c(soil_col::organic_carbon));
    if (!given(c(soil_col::quartz)) && given(c(soil_col::sand))) c(soil_col::quartz) = c(soil_col::sand);
}

// Pedotransfer relations of Vereecken et al. (1989) from sand, clay, organic carbon and density,
// evaluated with fractions, for soils (not materials, rock, water or ice). Those that need the bulk
// density are left out without one.
// Writes: c (silt, theta_r, theta_s, vg_alpha, vg_n, vg_m where not given).
void pedotransfer(std::int32_t soiltype, Fixed1<double, n_soil_props>& c) {
    const bool ptf_type =
        !(soiltype == soil_class::material_20 || soiltype == soil_class::material_21 || soiltype == soil_class::rock ||
          soiltype == soil_class::water || soiltype == soil_class::ice);
    if (!ptf_type || !given(c(soil_col::sand)) || !given(c(soil_col::clay)) || !given(c(soil_col::organic_carbon)))
        return;
    const double S = c(soil_col::sand), C = c(soil_col::clay), OC = c(soil_col::organic_carbon),
                 rhob = c(soil_col::density), phi = c(soil_col::porosity);
    const bool density = given(rhob);
    if (!given(c(soil_col::silt))) c(soil_col::silt) = 1.0 - S - C;
    if (!given(c(soil_col::theta_r))) c(soil_col::theta_r) = 0.015 + 0.005 * C + 0.014 * OC;
    if (given(c(soil_col::theta_s)) || density)
        c(soil_col::theta_s) =
            std::min(given(c(soil_col::theta_s)) ? c(soil_col::theta_s) : 0.81 - 0.283 * rhob + 0.001 * C, phi);
    if (!given(c(soil_col::vg_alpha)) && density) {
        const double x = -2.486 - 2.617 * rhob + 0.025 * S - 0.023 * C - 0.351 * OC;
        if (std::fabs(x) < 50.0) c(soil_col::vg_alpha) = std::exp(x);
    }
    if (!given(c(soil_col::vg_n))) {
        const double y = 0.053 - 0.009 * S + 0.00015 * (S * S) - 0.013 * C;
        if (std::fabs(y) > eps && std::fabs(y) < 50.0) {
            c(soil_col::vg_n) = std::exp(y);
            c(soil_col::vg_m) = 1.0 - 1.0 / c(soil_col::vg_n);
        }
    }
}

}  // namespace

void get_user_soil_params(RecordReader& user_file, Text<4>& name, Text<4>& sclass, std::int32_t& soiltype,
                          Fixed1<double, n_soil_props>& c, std::ostream& out) {
    soiltype = 0;
    for (std::int32_t j = soil_col::density; j <= soil_col::organic; ++j) c(j) = not_given;
    for (std::int32_t j = soil_col::sand; j <= soil_col::fines; ++j) c(j) = not_given;
    sclass = "    ";
    upr_case(4, name);
    out << "User soil name  " << name.str() << '\n';
    if (!find_user_soil(user_file, name)) {
        out << " !! Can not find your soil, defaulting to sand !! " << '\n';
        default_sand(sclass, soiltype, c);
        return;
    }

    // A code that cannot be read stays 0: the soil then has no class of its own.
    const std::int32_t code = line_value<std::int32_t>(user_file, 0);
    if (code != 0 && !class_soil_code(code))
        fatal({"", "!!! User soil file " + user_file.name() + ", line " + std::to_string(user_file.line_number()) +
                       " (soil " + name.str() + "): soil code " + std::to_string(code) +
                       " is none of the codes of a user soil, 1 to 30 (the program's soil classes) and 101 to 115 "
                       "(USDA texture classes), stopping. !!!",
               ""});
    const SoilCodeClass cc = soil_code_class(code);
    soiltype = cc.soiltype;
    sclass = cc.sclass;
    const UserValues u = read_user_values(user_file, soiltype);
    std::vector<std::string> failed;
    auto fail = [&](const std::string& message) { failed.push_back(name.str() + message); };
    check_user_values(u, fail);
    // A material without a conductivity law of its own conducts by the dry conductivity given here.
    if (conducts_by_dry_conductivity_only(soiltype) && !given(u.v(10)))
        fail(" soil class " + std::to_string(soiltype) +
             " is a material without a thermal conductivity of its own: its dry thermal conductivity must be given " +
             u.place(10));
    set_user_values(u, c, fail);
    pedotransfer(soiltype, c);
    if (!failed.empty()) {
        failed.push_back(" Soil Input Parameters out of range, STOPPING");
        fatal(std::move(failed));
    }
}

void get_user_soil_params(zirta_global& g, std::int32_t L, RecordReader& user_file, Text<4>& name,
                          std::ostream& out) {
    Fixed1<double, n_soil_props> c{};
    for (std::int32_t j = 1; j <= n_soil_props; ++j) c(j) = g.isoilp(L, j);
    get_user_soil_params(user_file, name, g.sclass(L), g.soiltype(L), c, out);
    for (std::int32_t j = 1; j <= n_soil_props; ++j) g.isoilp(L, j) = c(j);
    user_file.rewind();
}

}  // namespace zirta
