#include "run/input_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <utility>

#include "common/constants.hpp"
#include "common/fatal.hpp"
#include "common/line_writer.hpp"
#include "common/numeric.hpp"
#include "run/sort2.hpp"
#include "site/node_grid.hpp"
#include "site/soil_classes.hpp"
#include "soil/th_param.hpp"
#include "state/zero_vars.hpp"
#include "state/soil_columns.hpp"
#include "vegetation/veg_tables.hpp"

namespace zirta {

namespace {

// The stop of a failed input check: blank line, the message, blank line.
[[noreturn]] void stop(const std::string& text) { fatal({"", text, ""}); }

// The same with a line after the message naming where and what: the file, its line and the value.
[[noreturn]] void stop(const std::string& text, const std::string& naming) { fatal({"", text, naming, ""}); }

// The stop of a value out of its range, naming the file and line where it stands ("Input file NAME,
// line N") and what is wrong with it.
[[noreturn]] void stop_at(const std::string& place, const std::string& what) {
    stop("!!! " + place + ": " + what + ", stopping. !!!");
}

// Reads the records of the input file in order; a record that is missing or cannot be read as its
// kind stops the run with the file, the line and what was expected.
class InputRecords {
public:
    explicit InputRecords(RecordReader& in) : in_(in) {}

    void values(const std::string& what, std::initializer_list<ReadTarget> targets) {
        const ReadResult r = in_.read(targets);
        if (r) return;
        if (r.status == ReadStatus::end_of_file)
            stop("!!! Input file " + in_.name() + " ends after line " + std::to_string(r.line) + ": " + what +
                 " expected, stopping. !!!");
        stop("!!! Input file " + in_.name() + ", line " + std::to_string(r.line) + ": " + what + " expected, found '" +
             r.bad_text + "', stopping. !!!");
    }

    std::string line(const std::string& what) {
        std::string l;
        if (!in_.read_line(l))
            stop("!!! Input file " + in_.name() + " ends after line " + std::to_string(in_.line_number()) + ": " +
                 what + " expected, stopping. !!!");
        return l;
    }

    // A file-name record. A name the run will open (`opened`) must not be empty.
    std::string file_name(const std::string& what, bool opened) {
        std::string n = file_name_from_line(line(what));
        if (opened && n.empty())
            stop("!!! Input file " + in_.name() + ", line " + std::to_string(in_.line_number()) + ": no " + what +
                 " (a file name must be followed by '!'), stopping. !!!");
        return n;
    }

    // "Input file NAME, line N" of the last line read.
    std::string place() const { return "Input file " + in_.name() + ", line " + std::to_string(in_.line_number()); }

private:
    RecordReader& in_;
};

bool is_yes(const Text<1>& t) { return t == "y" || t == "Y"; }

// A yes/no record: its first letter must be y or n, in either case.
void yes_or_no(InputRecords& rec, const std::string& question, Text<1>& answer) {
    rec.values(question + " (y or n)", {answer});
    if (!is_yes(answer) && answer != "n" && answer != "N")
        stop("!!! " + rec.place() + ": the answer '" + answer.str() + "' to \"" + question +
             "\" is neither y nor n, stopping. !!!");
}

// A layer of a layer list being built: soil type, thickness (m), classification and user soil name.
struct Layer {
    int32 type = 0;
    double thick = 0.0;
    Text<4> sclass;
    Text<4> sname;
};

// Initial snow and ice on the ground (m): at most 30 m each, more than the deepest snow measured
// (11.8 m on Mount Ibuki, Japan, in 1927) and the thickest lake ice known (19 to 27 m on Lake Vida,
// Antarctica), as the meteorological file's snow depth. A snow water equivalent given alone lays
// three times its depth of snow, so it is at most 10 m; given with a depth, it is at most what that
// depth holds as ice (917 kg/m³), the densest snow can be (a depth of 0 may yet come from the
// first record's measured depth).
constexpr double max_initial_swe = max_initial_cover / 3.0;
constexpr double ice_density_ratio = 0.917;  // density of ice over that of water

void check_initial_cover(const InputRecords& rec, double hsaccum, double iswe) {
    const bool depth = !is_999(hsaccum), swe = !is_999(iswe);
    if (depth && hsaccum > max_initial_cover)
        stop_at(rec.place(), "initial snow depth " + message_real(hsaccum) + " m is outside 0 to 30 m (999: not given)");
    if (swe && iswe > max_initial_swe)
        stop_at(rec.place(),
                "initial snow water equivalent " + message_real(iswe) + " m is outside 0 to 10 m (999: not given)");
    if (depth && swe && hsaccum > eps && iswe > ice_density_ratio * hsaccum)
        stop_at(rec.place(), "initial snow water equivalent " + message_real(iswe) + " m is more than the " +
                                 message_real(ice_density_ratio * hsaccum) + " m of water the initial snow depth of " +
                                 message_real(hsaccum) + " m holds as ice");
}

// A fractional cover (of low vegetation or of a canopy) is a fraction of the ground, 0 to 1; 999
// takes the class's. Site records give covers in percent: a percentage here (90 for 0.9) was taken
// as full cover.
void check_cover(const InputRecords& rec, const std::string& what, double cover) {
    if (is_999(cover) || (cover >= 0.0 && cover <= 1.0)) return;
    stop("!!! " + rec.place() + ": " + what + " fractional cover " + message_real(cover) +
         " is outside 0 to 1 (a fraction of the ground here, not a percentage as in site records; 999: the "
         "class default), stopping. !!!");
}

void check_water_depth(const InputRecords& rec, double depth, const std::string& what) {
    if (depth <= 0.02) stop_at(rec.place(), what + " " + free_real(depth) + " m must be greater than 0.02 m");
}

// Vegetation codes: 0 none, 1-18 the program's classes, 1000 + MODIS IGBP class, 2000 + UMD class.
void check_vegetation_code(const InputRecords& rec, int32 c, const std::string& what) {
    const bool ok = (c >= 1 && c <= 18) || (c >= 1001 && c <= 1020) || (c >= 2001 && c <= 2014);
    if (!ok)
        stop_at(rec.place(), what + " code " + std::to_string(c) + " is not 0, 1 to 18, 1001 to 1020 or 2001 to 2014");
}

// The canopy codes whose class has a layered canopy, as "3 to 6, 18, 1001 to 1005, ...": the
// program's classes and the MODIS IGBP and UMD classes that convert to them.
std::string layered_canopy_codes() {
    std::vector<int32> codes;
    for (int32 k = 1; k <= n_veg_classes; ++k)
        if (cinfo_column(k) != 0) codes.push_back(k);
    for (int32 k = 1; k <= MODIS_TYPE.size(); ++k)
        if (cinfo_column(MODIS_TYPE(k)) != 0) codes.push_back(1000 + k);
    for (int32 k = 1; k <= UMD_TYPE.size(); ++k)
        if (cinfo_column(UMD_TYPE(k)) != 0) codes.push_back(2000 + k);
    std::string text;
    for (std::size_t i = 0; i < codes.size();) {
        std::size_t j = i;
        while (j + 1 < codes.size() && codes[j + 1] == codes[j] + 1) ++j;
        text += (text.empty() ? "" : ", ") + std::to_string(codes[i]) +
                (j > i ? (j == i + 1 ? ", " : " to ") + std::to_string(codes[j]) : "");
        i = j + 1;
    }
    return text;
}

// Class and presence flag of a non-zero vegetation code; sets biome_source and the number in the
// outside scheme (new_vtl or new_vth).
void convert_vegetation_code(zirta_global& g, int32 c, bool canopy, int32& cls, int32& flag) {
    if (c >= 1000 && c <= 1999) g.biome_source = 1000;
    if (c >= 2000 && c <= 2999) g.biome_source = 2000;
    int32 number;
    if (canopy) {
        g.new_vth = std::max(0, c - g.biome_source);
        number = g.new_vth;
    } else {
        g.new_vtl = c - g.biome_source;
        number = g.new_vtl;
    }
    cls = 0;
    flag = 0;
    if (number < 1) return;
    if (g.biome_source == 0) {
        cls = number;
    } else if (g.biome_source == 1000) {
        if (!canopy && (number == 13 || number == 16)) return;
        cls = MODIS_TYPE(number);
    } else {
        if (!canopy && number == 13) return;
        cls = UMD_TYPE(number);
    }
    if (cls == 0) return;
    flag = 1;
}

// Orders one group of layers by depth (the bottom of each layer in its own list) with sort2;
// a layer ending at the same depth as an earlier one of the group is the same interface given
// twice and is dropped.
void sorted_group(const std::vector<Layer>& pool, const std::vector<double>& bottom, bool water,
                  std::vector<Layer>& out) {
    Depths100 depths{}, sdepths{};
    Types100 index{}, sindex{};
    int32 n = 0;
    for (std::size_t k = 0; k < pool.size(); ++k) {
        if ((pool[k].type == soil_class::water) != water) continue;
        ++n;
        depths(n) = bottom[k];
        index(n) = static_cast<int32>(k);
    }
    if (n == 0) return;
    int32 nout = 0;
    sort2(n, depths, index, nout, sdepths, sindex);
    for (int32 j = 1; j <= nout; ++j) out.push_back(pool[static_cast<std::size_t>(sindex(j))]);
}

// Merges the forced water layers of a water-body vegetation class with the layers of record 17:
// water layers of both lists first, then the others, each group ordered by depth.
void merge_forced_layers(zirta_global& g, RunSettings& rs, const InputRecords& rec, const std::vector<Layer>& forced) {
    std::vector<Layer> pool;
    std::vector<double> bottom;
    double z = 0.0;
    for (int32 i = 1; i <= g.nlayers; ++i) {
        z += g.lthick(i);
        pool.push_back({g.soiltype(i), g.lthick(i), g.sclass(i), rs.SNAME(i)});
        bottom.push_back(z);
    }
    z = 0.0;
    for (const Layer& l : forced) {
        z += l.thick;
        pool.push_back(l);
        bottom.push_back(z);
    }
    std::vector<Layer> merged;
    sorted_group(pool, bottom, true, merged);
    sorted_group(pool, bottom, false, merged);
    if (merged.size() > static_cast<std::size_t>(max_layers))
        stop_at(rec.place(), "the soil layers and the water layers of the low vegetation make " +
                                 std::to_string(merged.size()) + " layers, more than 10");
    g.nlayers = static_cast<int32>(merged.size());
    rs.user_soil_flag = 0;
    for (int32 i = 1; i <= max_layers; ++i) {
        const Layer l = i <= g.nlayers ? merged[static_cast<std::size_t>(i - 1)] : Layer{};
        g.soiltype(i) = l.type;
        g.lthick(i) = l.thick;
        g.sclass(i) = l.sclass;
        rs.SNAME(i) = l.sname;
        if (l.type == -1 && i <= g.nlayers) rs.user_soil_flag = i;
    }
}

// Record 15, the low vegetation: its class, cover, emissivity, absorptivity and height, each within
// its domain. Returns the water layers a water-body class lays over the soil (none for other
// classes).
// Writes: vegl_type, veg_flagl, isigfl, iepf, ifola, ihfol, water_flag (water-body classes).
std::vector<Layer> read_low_vegetation(zirta_global& g, InputRecords& rec) {
    std::vector<Layer> forced;
    int32 code = 0;
    rec.values("low-vegetation code", {code});
    if (code == 0) return forced;
    check_vegetation_code(rec, code, "low-vegetation");
    convert_vegetation_code(g, code, false, g.vegl_type, g.veg_flagl);
    if (g.vegl_type == veg_class_bog_marsh) {  // a water body with low vegetation
        g.water_flag = 1;
        forced = {{soil_class::water, 0.02, {}, {}}, {soil_class::water, 1.48, {}, {}},
                  {soil_class::silty_sand, 1.0, {}, {}}};
    } else if (g.vegl_type == veg_class_inland_water) {  // water layers, no vegetation
        g.water_flag = 1;
        g.vegl_type = 0;
        g.veg_flagl = 0;
        forced = {{soil_class::water, 0.02, {}, {}}, {soil_class::water, 9.98, {}, {}},
                  {soil_class::silty_sand, 1.0, {}, {}}};
    } else if (g.vegl_type == veg_class_ocean) {  // open water
        g.water_flag = 3;
        g.vegl_type = 0;
        g.veg_flagl = 0;
    }
    // Each value within its domain, 999 the class default.
    const auto check = [&](const ValueDomain& d, double x) {
        if (const std::string fault = domain_fault(d, x); !fault.empty())
            stop("!!! " + rec.place() + " (low vegetation): " + fault + ", stopping. !!!");
    };
    rec.values("low-vegetation fractional cover", {g.isigfl});
    check_cover(rec, "low-vegetation", g.isigfl);
    // A cover that is 999 to five decimals is not given in every later use either.
    if (is_999(g.isigfl)) g.isigfl = 999.0;
    if (g.isigfl > 0.98 && !is_999(g.isigfl)) g.isigfl = 0.98;
    rec.values("low-vegetation emissivity", {g.iepf});
    check(lowveg_emissivity, g.iepf);
    rec.values("low-vegetation foliage absorptivity", {g.ifola});
    check(lowveg_absorptivity, g.ifola);
    rec.values("low-vegetation height (m)", {g.ihfol});
    check(lowveg_height, g.ihfol);
    if (!is_zero(g.isigfl)) {
        if (g.vegl_type == veg_class_ice) g.veg_flagl = 0;
    } else {
        g.vegl_type = 0;
        g.veg_flagl = 0;
    }
    return forced;
}

// Record 16, the canopy: its class, then its height and cover and one record per layer, each
// value within its domain.
// Writes: vegh_type, veg_flagh, izh, isigfh, the layers' ifoliage_type, ilai, iclump, idzveg, irho,
// itau, ialp, ieps, water_flag (open-water classes).
void read_canopy(zirta_global& g, InputRecords& rec) {
    int32 code = 0;
    rec.values("canopy code", {code});
    if (code == 0) return;
    const std::string code_place = rec.place();
    check_vegetation_code(rec, code, "canopy");
    convert_vegetation_code(g, code, true, g.vegh_type, g.veg_flagh);
    if (g.vegh_type == veg_class_inland_water || g.vegh_type == veg_class_ocean) {  // open water
        g.vegh_type = 0;
        g.veg_flagh = 0;
        g.water_flag = 3;
    }
    rec.values("canopy height (m) and fractional cover", {g.izh, g.isigfh});
    if (!is_999(g.izh) && !(g.izh >= 0.0 && g.izh <= max_canopy_height))
        stop("!!! " + rec.place() + ": canopy height " + message_real(g.izh) +
             " m is outside 0 to 116 m (999: the class default), stopping. !!!");
    check_cover(rec, "canopy", g.isigfh);
    if (g.isigfh > 0.98 && !is_999(g.isigfh)) g.isigfh = 0.98;
    for (int32 k = 1; k <= n_canopy_layers; ++k) {
        rec.values("canopy layer " + std::to_string(k) +
                       ": foliage type, leaf area index, clumping, thickness (m), reflectance, transmittance, "
                       "absorptivity, emissivity",
                   {g.ifoliage_type(k), g.ilai(k), g.iclump(k), g.idzveg(k), g.irho(k), g.itau(k), g.ialp(k),
                    g.ieps(k)});
        if (is_zero(g.ilai(k))) g.ilai(k) = 0.5;
        if (is_zero(g.iclump(k))) g.iclump(k) = 0.01;
        if (const std::string fault = canopy_layer_fault(g, k); !fault.empty())
            stop("!!! " + rec.place() + " (canopy layer " + std::to_string(k) + "): " + fault + ", stopping. !!!");
    }
    if (!is_zero(g.isigfh)) {
        if (g.vegh_type == veg_class_ice) g.veg_flagh = 0;
    } else {
        g.vegh_type = 0;
        g.veg_flagh = 0;
    }
    // The canopy step lays its light and heat exchange out over the class's three layers.
    if (g.veg_flagh == 1 && cinfo_column(g.vegh_type) == 0)
        stop_at(code_place, "canopy code " + std::to_string(code) + ": the canopy class " +
                                std::to_string(g.vegh_type) +
                                " has no layered canopy (the codes of the layered classes 3, 4, 5, 6 and 18 are " +
                                layered_canopy_codes() + "; 0: no canopy)");
}

// Records 17 and 18: the soil layers, top first (a user soil layer followed by its name), laid
// under the water layers `forced` of the low vegetation; then the user soil file when a layer
// names a user soil.
// Writes: nlayers, soiltype, sclass, lthick, water_flag (a water layer); rs.user_soil_flag, SNAME,
// user_soil_file.
void read_soil_layers(zirta_global& g, RunSettings& rs, InputRecords& rec, const std::vector<Layer>& forced) {
    int32 n = 0;
    rec.values("number of soil layers", {n});
    if (n < 0 || n > max_layers)
        stop_at(rec.place(), "the number of soil layers must be 0 to 10, not " + std::to_string(n));
    g.nlayers = n;
    double depth = 0.0;  // of the layers read so far (m)
    for (int32 i = 1; i <= n; ++i) {
        int32 c = 0;
        double d = 0.0;
        rec.values("soil code and thickness (m) of soil layer " + std::to_string(i), {c, d});
        if (!known_soil_code(c))
            stop("!!! " + rec.place() + ": soil code " + std::to_string(c) + " of soil layer " + std::to_string(i) +
                 " is none of the soil codes, " + soil_codes_text + ", stopping. !!!");
        const SoilCodeClass sc = soil_code_class(c);
        // A material that conducts heat only by the dry conductivity a user soil gives it.
        if (conducts_by_dry_conductivity_only(sc.soiltype))
            stop_at(rec.place(), "soil code " + std::to_string(c) + " of soil layer " + std::to_string(i) +
                                     " is a material without a thermal conductivity of its own: give it as a user "
                                     "soil (-1) with its dry thermal conductivity, or one of the soil codes " +
                                     soil_codes_text);
        // Within a column of a few hundred metres (a thickness beyond that is a fault of the file: the
        // node grid would never end).
        if (!(d >= 0.0 && d <= max_column_depth))
            stop_at(rec.place(), "thickness " + message_real(d) + " m of soil layer " + std::to_string(i) +
                                     " is outside 0 to " + message_real(max_column_depth) + " m");
        depth += d;
        if (depth > max_column_depth)
            stop_at(rec.place(), "soil layers 1 to " + std::to_string(i) + " reach " + message_real(depth) +
                                     " m, deeper than " + message_real(max_column_depth) + " m");
        g.sclass(i) = sc.sclass;
        g.soiltype(i) = sc.soiltype;
        g.lthick(i) = d;
        if (g.soiltype(i) == -1) {
            rs.user_soil_flag = i;
            rs.SNAME(i) = std::string_view(rec.line("user soil name of soil layer " + std::to_string(i))).substr(0, 4);
        }
        if (g.soiltype(i) == soil_class::water) g.water_flag = 1;
    }
    const bool user_soils = rs.user_soil_flag > 0;
    if (n == 1 && g.soiltype(1) == soil_class::water) {
        check_water_depth(rec, g.lthick(1), "the thickness of a single water layer");
        set_water_column(g, g.lthick(1) - 0.02);
    } else if (!forced.empty() && n == 0) {
        g.nlayers = static_cast<int32>(forced.size());
        for (int32 i = 1; i <= g.nlayers; ++i) {
            g.soiltype(i) = forced[static_cast<std::size_t>(i - 1)].type;
            g.lthick(i) = forced[static_cast<std::size_t>(i - 1)].thick;
        }
    } else if (!forced.empty()) {
        merge_forced_layers(g, rs, rec, forced);
    }
    if (user_soils) rs.user_soil_file = rec.file_name("user soil file name", true);
}

// The depth (m) of measurement k lies within the deepest column.
void check_measured_depth(const InputRecords& rec, double z, const std::string& what, int32 k) {
    if (!(z >= 0.0 && z <= max_column_depth))
        stop_at(rec.place(), "depth " + message_real(z) + " m of " + what + " " + std::to_string(k) + " is outside 0 to " +
                                 message_real(max_column_depth) + " m");
}

// Records 19 and 20: the measured soil temperatures (C in the file, K in the state) and moistures
// of the initial profile, each list after its yes/no answer.
// Writes: zti, tm, zm, sm; rs.TTEST, ntemps, MTEST, nmoist.
void read_measured_profiles(zirta_global& g, RunSettings& rs, InputRecords& rec) {
    yes_or_no(rec, "measured soil temperatures follow?", rs.TTEST);
    if (is_yes(rs.TTEST)) {
        rec.values("number of measured soil temperatures", {rs.ntemps});
        if (rs.ntemps < 0 || rs.ntemps > 99)
            stop_at(rec.place(), "the number of measured soil temperatures must be 0 to 99, not " +
                                     std::to_string(rs.ntemps));
        for (int32 k = 1; k <= rs.ntemps; ++k) {
            rec.values("depth (m) and temperature (C) of measured soil temperature " + std::to_string(k),
                       {g.zti(k), g.tm(k)});
            if (std::fabs(g.tm(k)) > max_measured_temperature_c)
                stop("!!! Measured soil temperatures out of range, stopping. !!!",
                     rec.place() + ": measured soil temperature " + std::to_string(k) + " is " +
                         message_real(g.tm(k)) + " C at " + message_real(g.zti(k)) + " m; the range is -100 to 100 C");
            g.tm(k) = g.tm(k) + tfreeze;
            check_measured_depth(rec, g.zti(k), "measured soil temperature", k);
            // The initial profile interpolates between neighbouring depths.
            if (k > 1 && g.zti(k) <= g.zti(k - 1))
                stop_at(rec.place(), "measured soil temperature depths must increase: depth " + std::to_string(k) +
                                         " is " + free_real(g.zti(k)) + " m after " + free_real(g.zti(k - 1)) + " m");
        }
    }
    yes_or_no(rec, "measured soil moistures follow?", rs.MTEST);
    if (is_yes(rs.MTEST)) {
        rec.values("number of measured soil moistures", {rs.nmoist});
        if (rs.nmoist < 0 || rs.nmoist > 99)
            stop_at(rec.place(),
                    "the number of measured soil moistures must be 0 to 99, not " + std::to_string(rs.nmoist));
        for (int32 k = 1; k <= rs.nmoist; ++k) {
            rec.values("depth (m) and moisture of measured soil moisture " + std::to_string(k), {g.zm(k), g.sm(k)});
            if (g.sm(k) > 1.0)
                stop("!!! Measured soil moistures out of range, stopping. !!!",
                     rec.place() + ": measured soil moisture " + std::to_string(k) + " is " + message_real(g.sm(k)) +
                         " at " + message_real(g.zm(k)) + " m; it is at most 1");
            check_measured_depth(rec, g.zm(k), "measured soil moisture", k);
        }
    }
}

// Records 15 to 20 of a single land point: low vegetation, canopy, soil layers and user soil file,
// measured profiles.
void read_point_records(zirta_global& g, RunSettings& rs, InputRecords& rec) {
    const std::vector<Layer> forced = read_low_vegetation(g, rec);
    read_canopy(g, rec);
    read_soil_layers(g, rs, rec, forced);
    read_measured_profiles(g, rs, rec);
}

// Records 4 to 20 of a single-point input file.
void read_single_point(zirta_global& g, RunSettings& rs, InputRecords& rec) {
    zero_parameters(g, rs.met_found, rs.ntemps, rs.nmoist, rs.ran_flag, rs.user_soil_flag, rs.water_type,
                    rs.water_param, rs.water_depth, rs.TTEST, rs.MTEST, rs.SNAME);
    rec.values("point id of the meteorological block (vitd_index)", {g.vitd_index});
    rs.main_out = rec.file_name("main output file name", true);
    rs.node_out = rec.file_name("node-profile output file name", rs.NPRINT == 1);
    rs.flux_out = rec.file_name("surface flux output file name", rs.FLPRINT == 1);
    rs.veg_out = rec.file_name("vegetation output file name", rs.veg_print > eps);
    rs.snow_out = rec.file_name("snow output file name", rs.SPRINT == 1);

    rec.values("slope and aspect (degrees)", {g.slope, g.aspect});
    g.sloper = slope_radians(g.slope);
    if (g.slope > 90.0)
        stop("!!! Slope can not be greater than 90, stopping. !!!",
             rec.place() + ": slope " + message_real(g.slope) + " degrees");
    if (std::fabs(g.aspect) > 360.0)
        stop("!!! Aspect can not be greater than +/-360, stopping. !!!",
             rec.place() + ": aspect " + message_real(g.aspect) + " degrees");

    rec.values("roughness length (m)", {g.rough});

    rec.values("water flag (0 or 1)", {g.water_flag});
    if (g.water_flag == 1) {
        rec.values("water type", {rs.water_type});
        if (rs.water_type == 2) g.water_flag = 2;
        rec.values("water depth (m)", {rs.water_depth});
        rec.values("water parameter", {rs.water_param});
        double second;
        if (is_999(rs.water_depth)) {
            second = rs.water_type == 1 ? 9.98 : 2.98;
        } else {
            check_water_depth(rec, rs.water_depth, "water depth");
            second = rs.water_depth - 0.02;
        }
        set_water_column(g, second);
    } else if (g.water_flag != 0) {
        stop("!!! Open water flag must be 0 or 1, stopping. !!!",
             rec.place() + ": water flag " + std::to_string(g.water_flag));
    }
    if (g.infer_test != 0) return;  // a continuation takes the rest from the carry-over files

    rec.values("initial snow depth and snow water equivalent (m)", {g.hsaccum, g.iswe});
    if (g.hsaccum < 0.0)
        stop("!!! Initial snow depth can not be less than 0, stopping. !!!",
             rec.place() + ": initial snow depth " + message_real(g.hsaccum) + " m");
    if (g.iswe < 0.0)
        stop("!!! Initial snow water equivalent can not be less than 0, stopping. !!!",
             rec.place() + ": initial snow water equivalent " + message_real(g.iswe) + " m");
    check_initial_cover(rec, g.hsaccum, g.iswe);
    rec.values("initial ice thickness (m)", {g.hi});
    if (g.hi < 0.0)
        stop("!!! Initial ice thickness can not be less than 0, stopping. !!!",
             rec.place() + ": initial ice thickness " + message_real(g.hi) + " m");
    if (g.hi > max_initial_cover)
        stop_at(rec.place(), "initial ice thickness " + message_real(g.hi) + " m is outside 0 to 30 m");

    if (g.water_flag == 0) read_point_records(g, rs, rec);
}

}  // namespace

// The three layers of a water body over soil: a thin surface water layer, the rest of the water
// depth, and one metre of silty sand below.
void set_water_column(zirta_global& g, double second_water_layer) {
    g.nlayers = 3;
    g.soiltype(1) = soil_class::water;
    g.soiltype(2) = soil_class::water;
    g.soiltype(3) = soil_class::silty_sand;
    g.lthick(1) = 0.02;
    g.lthick(2) = second_water_layer;
    g.lthick(3) = 1.0;
}

std::string domain_fault(const ValueDomain& d, double x) {
    if (x == 999.0) return "";  // the class default
    const bool inside = (d.lo_open ? x > d.lo : x >= d.lo) && x <= d.hi && (!d.whole || x == aint(x));
    if (inside) return "";
    return std::string(d.name) + " " + message_real(x) + " is outside " + (d.whole ? "the whole numbers " : "") +
           message_real(d.lo) + (d.lo_open ? " (excluded)" : "") + " to " + message_real(d.hi) +
           " (999: the class default)";
}

std::string canopy_layer_fault(const zirta_global& g, int32 k) {
    // Domains: the leaf-angle codes with a law (1-2 planophile, 3-4 plagiophile, 5 uniform, 6
    // spherical); a layer's leaf area index up to the largest measured, 18 (Asner et al. 2003,
    // Global synthesis of leaf area index observations); the clumping index of clumped to randomly
    // placed leaves; a layer no thicker than the tallest tree; the leaf's optical fractions (an
    // absorptivity of 0 would leave the layer's balance without its solar term); the emissivity of
    // leaves (leaf_emissivity).
    const std::pair<ValueDomain, double> values[] = {
        {{"foliage type", 1.0, 6.0, false, true}, g.ifoliage_type(k)},
        {{"leaf area index", 0.0, 18.0, true, false}, g.ilai(k)},
        {{"clumping index", 0.0, 1.0, true, false}, g.iclump(k)},
        {{"thickness (m)", 0.0, max_canopy_height, false, false}, g.idzveg(k)},
        {{"reflectance", 0.0, 1.0, false, false}, g.irho(k)},
        {{"transmittance", 0.0, 1.0, false, false}, g.itau(k)},
        {{"absorptivity", 0.0, 1.0, true, false}, g.ialp(k)},
        {leaf_emissivity, g.ieps(k)},
    };
    for (const auto& [d, x] : values)
        if (std::string f = domain_fault(d, x); !f.empty()) return f;
    return "";
}

std::string low_vegetation_fault(const zirta_global& g) {
    const std::pair<ValueDomain, double> values[] = {
        {lowveg_cover, g.isigfl},
        {lowveg_emissivity, g.iepf},
        {lowveg_absorptivity, g.ifola},
        {lowveg_height, g.ihfol},
    };
    for (const auto& [d, x] : values)
        if (std::string f = domain_fault(d, x); !f.empty()) return f;
    return "";
}

double slope_radians(double slope) {
    constexpr double pi = 3.141592654;
    const double s = slope * pi / 180.0;
    return round(std::min(std::max(s, 0.0), 1.57), 20);
}

std::string open_failure_reason(int status, bool writing) {
    if (status == ENOENT)
        return writing ? "its folder does not exist" : "no such file (a relative name is taken from the working directory)";
    if (status == EISDIR) return "it is a directory";
    if (status == EACCES) return "permission denied";
    return std::generic_category().message(status);
}

int open_status(const std::string& path) {
    if (path.empty()) return ENOENT;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return EISDIR;
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return errno != 0 ? errno : EIO;
    std::fclose(f);
    return 0;
}

void clear_run_flags(zirta_global& g, RunSettings& rs) {
    g.infer_test = g.single_multi_flag = g.istart = g.iend = g.oldpos = g.mpos = 0;
    g.biome_source = g.new_vtl = g.new_vth = g.ncols = g.met_count = g.mstflag = 0;
    g.lat = g.mlong = g.mflag = g.timeoffset = g.timstep = g.elev = g.iheight = 0.0;
    rs.user_soil_file = "zirtausersoil.inp";
}

void read_input_file(zirta_global& g, RunSettings& rs) {
    if (const int status = open_status(rs.input_path); status != 0)
        fatal({" Error opening ZIRTA input file = " + rs.input_path + " error=" + fmt_i(status, 3),
               "!!! The input file " + rs.input_path + " cannot be read: " + open_failure_reason(status) +
                   ", stopping. !!!"});
    RecordReader in(rs.input_path);
    read_input_records(g, rs, in);
}

void read_input_records(zirta_global& g, RunSettings& rs, RecordReader& in) {
    InputRecords rec(in);
    rs.met_file = rec.file_name("meteorological file name", true);

    rec.values("infer_test, single_multi_flag, mgap (days), output_window",
               {g.infer_test, g.single_multi_flag, g.mgap, rs.output_window});
    if (g.infer_test != 0 && g.infer_test != 1)
        stop("!!! The infer test flag must be 0 or 1,           stopping. !!!",
             rec.place() + ": infer_test " + std::to_string(g.infer_test));
    g.oldpos = 1;
    g.istart = g.infer_test == 0 ? 1 : 2;

    rec.values("gwl (m), veg_print (minutes), NPRINT, FLPRINT, SPRINT, FROZEN (%), mstflag",
               {g.gwl, rs.veg_print, rs.NPRINT, rs.FLPRINT, rs.SPRINT, rs.FROZEN, g.mstflag});

    if (g.single_multi_flag == 0) {
        read_single_point(g, rs, rec);
    } else if (g.single_multi_flag == 1) {
        rs.complex_file = rec.file_name("complex file name", true);
        rs.user_soil_file = rec.file_name("user soil file name", true);
    } else {
        std::cout << " Model does not recognize single_multi_flag input of = " << fmt_i(g.single_multi_flag, 3)
                  << '\n';
    }
}

}  // namespace zirta
