#include "run/complex_file.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "common/constants.hpp"
#include "common/fatal.hpp"
#include "common/numeric.hpp"
#include "run/input_file.hpp"
#include "soil/th_param.hpp"
#include "state/soil_columns.hpp"
#include "vegetation/veg_tables.hpp"

namespace zirta {

namespace {

// Layer lists of a site record without layers, by profile code: soil type, thickness (m), rho_fac.
struct ProfileLayer {
    int32 type;
    double thick, rho;
};

// The soil classes a layer of a site record can be given, for messages.
constexpr const char* site_soil_classes =
    "1 to 18, 20, 21, 25 to 27 and 30 (the program's soil classes), 0 or 998 (the default soil), -1 (a user soil) "
    "and -2 to -4 (default soils)";

// The items of one site record: 20 values, then soil type, thickness (cm) and name of each layer.
struct SiteRecord {
    Fixed1<int32, 20> item{};
    Fixed1<int32, max_layers> ltype{}, lcm{};
    Fixed1<Text<4>, max_layers> lname;
    std::string where;  // "Complex file NAME, line N: " for messages
    [[noreturn]] void stop(const std::string& what) const {
        fatal({"", "!!! " + where + what + ", stopping. !!!", ""});
    }
};

// Reads the next non-blank line into rec; status as read_complex. False at the end of the file.
bool read_site_line(RecordReader& complex_file, SiteRecord& rec, int32& status) {
    std::string line;
    do {
        if (!complex_file.read_line(line)) {
            status = -1;
            return false;
        }
    } while (line.find_first_not_of(" \t") == std::string::npos);
    rec.where = "Complex file " + complex_file.name() + ", line " + std::to_string(complex_file.line_number()) + ": ";
    std::vector<ReadTarget> targets;
    for (int32 k = 1; k <= 20; ++k) targets.emplace_back(rec.item(k));
    for (int32 i = 1; i <= max_layers; ++i) {
        targets.emplace_back(rec.ltype(i));
        targets.emplace_back(rec.lcm(i));
        targets.emplace_back(rec.lname(i));
    }
    RecordReader reader = reader_from_text(line, complex_file.name());
    const ReadResult r = reader.read(targets);
    if (r.values_read >= 20 && rec.item(20) > max_layers)
        rec.stop(std::to_string(rec.item(20)) + " soil layers, more than 10");
    const int32 needed = 20 + 3 * std::clamp(rec.item(20), 0, max_layers);
    status = r.values_read >= needed ? 0 : 1;
    return true;
}

// The kind of water body of the record and its layers.
struct WaterBody {
    int32 code = 0;            // water code of the record (0: none)
    int32 k = 0;               // kind of point (water_flag)
    bool depth_given = false;  // the record gives the water depth
    bool layers_forced = false;  // the low vegetation made the water layers
    double second_water = 0.0;   // thickness of the second water layer (m)
};

WaterBody water_body(const SiteRecord& rec, double& water_param, double& water_depth) {
    WaterBody w;
    w.code = rec.item(6);
    if (w.code < 0 || w.code == 998) w.code = 0;
    w.depth_given = w.code > 0 && rec.item(7) >= 0;
    if (w.code > 0) {
        w.k = w.code == 2 ? 2 : 1;
        water_depth = rec.item(7) >= 0 ? rec.item(7) : 999.0;
        water_param = rec.item(8) >= 0 ? rec.item(8) : 999.0;
    }
    w.second_water = w.depth_given ? water_depth - 0.02 : (w.code == 1 ? 9.98 : 2.98);
    return w;
}

// The water column of a water body: surface water layer, the rest of the water, silty sand.
void water_column(zirta_global& g, const SiteRecord& rec, const WaterBody& w, double water_depth, double second) {
    if (w.depth_given && water_depth <= 0.02)
        rec.stop("water depth " + std::to_string(rec.item(7)) + " m must be greater than 0.02 m");
    set_water_column(g, second);
}

// A vegetation class of the record: the class at item `at`, then its cover (%) and height (m), 999
// where not given. False for none (a class below 1, or 998): class 0, cover and height 999. A
// height above the tallest tree's stops (low vegetation may be of a forest class too), but for 999,
// which stands for the class's height as a negative one does.
bool vegetation_class(const SiteRecord& rec, int32 at, const std::string& what, int32& flag, int32& type,
                      double& cover, double& height) {
    const int32 cls = rec.item(at);
    if (cls < 1 || cls == 998) {
        type = 0;
        cover = height = 999.0;
        return false;
    }
    if (cls > n_veg_classes)
        rec.stop(what + " class " + std::to_string(cls) + " is not 1 to 18 (or 998, or below 1: none)");
    if (rec.item(at + 2) > max_canopy_height && rec.item(at + 2) != 999)
        rec.stop(what + " height " + std::to_string(rec.item(at + 2)) + " m (item " + std::to_string(at + 2) +
                 ") is outside 0 to 116 m (negative or 999: the class's height)");
    flag = 1;
    type = cls;
    cover = std::min(0.98, rec.item(at + 1) * 0.01);
    if (cover < 0.0) cover = 999.0;
    height = rec.item(at + 2) >= 0 ? rec.item(at + 2) : 999.0;
    return true;
}

// Low vegetation and canopy of the record, class as given; classes 13 to 15 over water change the
// kind of point (14 also lays the water layers).
void vegetation(zirta_global& g, const SiteRecord& rec, WaterBody& w, double water_depth) {
    if (vegetation_class(rec, 9, "low-vegetation", g.veg_flagl, g.vegl_type, g.isigfl, g.ihfol)) {
        const int32 lowveg = g.vegl_type;
        if (lowveg == 13) {
            w.k = 1;
        } else if (lowveg == 14 && w.code > 0) {
            g.vegl_type = 0;
            g.veg_flagl = 0;
            w.k = 1;
            water_column(g, rec, w, water_depth, w.depth_given ? water_depth - 0.02 : 9.98);
            w.layers_forced = true;
        } else if (lowveg == 15 && w.code > 0) {
            g.vegl_type = 0;
            g.veg_flagl = 0;
            w.k = 3;
        }
    }
    // The canopy class is used as it stands: the canopy step lays its light and heat exchange out over
    // the class's three layers.
    if (vegetation_class(rec, 12, "canopy", g.veg_flagh, g.vegh_type, g.isigfh, g.izh) &&
        cinfo_column(g.vegh_type) == 0)
        rec.stop("canopy class " + std::to_string(g.vegh_type) +
                 " has no layered canopy (the layered classes are 3, 4, 5, 6 and 18; below 1 or 998: none)");
}

// Initial moisture (%), roughness length by class (m), surface temperature (C given, K kept) and
// the ground-water depth (m; negative: not given).
void surface_values(zirta_global& g, const SiteRecord& rec, int32& nmoist, Text<1>& MTEST) {
    const int32 mv = rec.item(16);
    const double m = (mv == 0 || mv == -998) ? 999.0 : mv * 0.01;
    if (m > 0.0 && m != 999.0) {
        MTEST = "y";
        nmoist = 1;
        g.sm(1) = m;
        g.zm(1) = 0.0;
    } else {
        nmoist = 0;
        MTEST = "n";
    }
    switch (rec.item(17)) {
        case 1: g.rough = 0.001; break;
        case 2: g.rough = 0.005; break;
        case 3: g.rough = 0.01; break;
        case 4: g.rough = 0.05; break;
        default: g.rough = 0.0; break;
    }
    const int32 t = rec.item(18);
    g.toptemp = (t >= -100 && t <= 100) ? t + tfreeze : g.mflag;
    g.gwl = rec.item(19) >= 1 ? rec.item(19) : -1.0;
}

// Layers of a record without any: the water column of a water body, else the profile code's list.
void default_layers(zirta_global& g, const SiteRecord& rec, const WaterBody& w, double water_depth, int32 profile) {
    if (w.k != 0) {
        water_column(g, rec, w, water_depth, w.second_water);
        return;
    }
    std::vector<ProfileLayer> layers;
    switch (profile) {
        case 1:
        case 4:
            layers = {{soil_class::silty_sand, 0.5, 1.2}, {soil_class::silty_sand, 1.0, 1.0}};
            break;
        case 2:
            layers = {{soil_class::material_21, 0.08, 1.0},
                      {soil_class::gravel_well_graded, 0.6, 1.2},
                      {soil_class::silty_sand, 0.4, 1.0}};
            break;
        case 3:
            layers = {{soil_class::material_20, 0.08, 1.0},
                      {soil_class::silty_sand, 0.6, 1.2},
                      {soil_class::silty_sand, 0.4, 1.0}};
            break;
        default:
            layers = {{soil_class::silty_sand, 1.0, 1.0}};
            break;
    }
    if (profile == 4 && g.vegl_type == 0) g.vegl_type = 2;
    g.nlayers = static_cast<int32>(layers.size());
    for (int32 i = 1; i <= g.nlayers; ++i) {
        const ProfileLayer& l = layers[static_cast<std::size_t>(i - 1)];
        g.soiltype(i) = l.type;
        g.lthick(i) = l.thick;
        g.rho_fac(i) = l.rho;
    }
}

// The record's own layers: type, thickness, compaction by the profile code, user soil names.
void record_layers(zirta_global& g, const SiteRecord& rec, int32 n, int32 profile, Fixed1<Text<4>, max_layers>& SNAME) {
    g.nlayers = n;
    for (int32 i = 1; i <= n; ++i) {
        const int32 lt = rec.ltype(i);
        if (!((lt >= 1 && lt <= n_soil_types) || (lt >= -4 && lt <= 0) || lt == 998))
            rec.stop("soil class " + std::to_string(lt) + " of soil layer " + std::to_string(i) +
                     " is none of the classes of a site record, " + site_soil_classes);
        // A material that conducts heat only by the dry conductivity a user soil gives it.
        if (conducts_by_dry_conductivity_only(lt))
            rec.stop("soil class " + std::to_string(lt) + " of soil layer " + std::to_string(i) +
                     " is a material without a thermal conductivity of its own: give it as a user soil (-1) with its "
                     "dry thermal conductivity, or one of the classes of a site record, " + site_soil_classes);
        const double c = rec.lcm(i) * 0.01;
        g.lthick(i) = c > 0.0 ? c : (n == 1 ? 1.0 : 0.25);
        if (lt >= 1 && lt != 998) {
            g.soiltype(i) = lt;
            if (lt == 26) g.water_flag = 1;
            if (profile >= 2) g.rho_fac(i) = 1.2;
        } else if (lt == -1) {
            const Text<4>& name = rec.lname(i);
            if (name == "    " || name == "UNK_" || name == "NA__") {
                g.soiltype(i) = 0;
            } else {
                SNAME(i) = name;
                g.soiltype(i) = -1;
            }
        } else if (lt == -2 || lt == -3) {
            g.soiltype(i) = lt;
            if (profile >= 2 && n > 1) g.rho_fac(i) = 1.2;
        } else if (lt == -4) {
            g.soiltype(i) = -4;
            g.rho_fac(i) = 0.8;
        } else if (lt == 0 || lt == 998) {
            g.soiltype(i) = 0;
            if (profile >= 2 && n > 1) g.rho_fac(i) = 1.2;
        }
    }
}

// A single layer is expanded by the profile code (the layer keeps its type and user soil).
void expand_single_layer(zirta_global& g, int32 profile, Fixed1<Text<4>, max_layers>& SNAME) {
    const int32 st = g.soiltype(1);
    const double l = g.lthick(1);
    const Text<4> name = SNAME(1);
    if (profile == 1 || profile == 4) {
        g.nlayers = 2;
        g.soiltype(2) = st;
        g.lthick(1) = l / 2.0;
        g.lthick(2) = l / 2.0;
        g.rho_fac(2) = 1.0;
        SNAME(2) = name;
        if (profile == 4 && g.vegl_type == 0) g.vegl_type = 2;
    } else {
        g.nlayers = 3;
        g.soiltype(1) = profile == 2 ? soil_class::material_21 : soil_class::material_20;
        g.lthick(1) = 0.08;
        g.rho_fac(1) = 1.0;
        g.soiltype(2) = 1;
        g.lthick(2) = 0.6;
        g.rho_fac(2) = 1.2;
        g.soiltype(3) = st;
        g.lthick(3) = l;
        g.rho_fac(3) = 1.0;
        SNAME(1) = Text<4>();
        SNAME(3) = name;
    }
}

}  // namespace

void read_complex(zirta_global& g, RecordReader& complex_file, int32& water_type, int32& status,
                  int32& user_soil_flag, int32& nmoist, double& water_param, double& water_depth, Text<1>& MTEST,
                  Fixed1<Text<4>, max_layers>& SNAME) {
    user_soil_flag = 0;
    g.freq_id = g.vitd_index = g.vegl_type = g.vegh_type = g.nlayers = 0;
    water_type = 0;
    SiteRecord rec;
    if (!read_site_line(complex_file, rec, status)) return;
    g.freq_id = rec.item(1);
    g.vitd_index = rec.item(2);

    // Terrain.
    g.slope = std::clamp(static_cast<double>(rec.item(3)), 0.0, 90.0);
    g.sloper = slope_radians(g.slope);
    g.aspect = std::clamp(static_cast<double>(rec.item(4)), 0.0, 360.0);
    // Ground elevation within that of the lowest depressions and the highest summits (m).
    if (rec.item(5) < -500 || rec.item(5) > 9000)
        rec.stop("ground elevation " + std::to_string(rec.item(5)) + " m is outside -500 to 9000 m");
    g.elev = rec.item(5);

    WaterBody w = water_body(rec, water_param, water_depth);
    water_type = w.code;
    vegetation(g, rec, w, water_depth);
    if (w.code > 0 && g.veg_flagh == 1) w.k = 1;
    g.water_flag = w.k;
    surface_values(g, rec, nmoist, MTEST);

    const int32 profile = rec.item(15) == 998 ? 0 : rec.item(15);
    if (w.layers_forced) return;
    const int32 n = rec.item(20);
    if (n < 1) {
        default_layers(g, rec, w, water_depth, profile);
        return;
    }
    record_layers(g, rec, n, profile, SNAME);
    if (n == 1 && profile >= 1 && profile <= 4) expand_single_layer(g, profile, SNAME);
}

}  // namespace zirta
