#include "run/complex_file.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "common/constants.hpp"
#include "common/fatal.hpp"
#include "common/numeric.hpp"
#include "run/input_file.hpp"

namespace zirta {

namespace {

// Layer lists of a site record without layers, by profile code: soil type, thickness (m), rho_fac.
struct ProfileLayer {
    int32 type;
    double thick, rho;
};

}  // namespace

void read_complex(zirta_global& g, RecordReader& complex_file, int32& water_type, int32& status,
                  int32& user_soil_flag, int32& nmoist, double& water_param, double& water_depth, Text<1>& MTEST,
                  Fixed1<Text<4>, max_layers>& SNAME) {
    // 1. Clearing, then the record.
    user_soil_flag = 0;
    g.freq_id = g.vitd_index = g.vegl_type = g.vegh_type = g.nlayers = 0;
    water_type = 0;
    Fixed1<int32, 20> item{};
    Fixed1<int32, max_layers> ltype{}, lcm{};
    Fixed1<Text<4>, max_layers> lname;

    std::string line;
    do {
        if (!complex_file.read_line(line)) {
            status = -1;
            return;
        }
    } while (line.find_first_not_of(" \t") == std::string::npos);
    const std::string where = "Complex file " + complex_file.name() + ", line " +
                              std::to_string(complex_file.line_number()) + ": ";
    auto stop = [&](const std::string& what) { fatal({"", "!!! " + where + what + ", stopping. !!!", ""}); };

    std::vector<ReadTarget> targets;
    for (int32 k = 1; k <= 20; ++k) targets.emplace_back(item(k));
    for (int32 i = 1; i <= max_layers; ++i) {
        targets.emplace_back(ltype(i));
        targets.emplace_back(lcm(i));
        targets.emplace_back(lname(i));
    }
    RecordReader rec = reader_from_text(line, complex_file.name());
    const ReadResult r = rec.read(targets);
    if (r.values_read >= 20 && item(20) > max_layers)
        stop(std::to_string(item(20)) + " soil layers, more than 10");
    const int32 needed = 20 + 3 * std::clamp(item(20), 0, max_layers);
    status = r.values_read >= needed ? 0 : 1;

    g.freq_id = item(1);
    g.vitd_index = item(2);

    // 2. Terrain.
    g.slope = std::clamp(static_cast<double>(item(3)), 0.0, 90.0);
    g.sloper = slope_radians(g.slope);
    g.aspect = std::clamp(static_cast<double>(item(4)), 0.0, 360.0);
    g.elev = item(5);

    // 3. Kind of water body k and its depth.
    int32 code = item(6);
    if (code < 0 || code == 998) code = 0;
    water_type = code;
    int32 k = 0;
    const bool depth_given = code > 0 && item(7) >= 0;
    if (code > 0) {
        k = code == 2 ? 2 : 1;
        water_depth = item(7) >= 0 ? item(7) : 999.0;
        water_param = item(8) >= 0 ? item(8) : 999.0;
    }

    // 4. The water column: surface water layer, the rest of the water, one metre of silty sand.
    auto water_column = [&](double second) {
        if (depth_given && water_depth <= 0.02)
            stop("water depth " + std::to_string(item(7)) + " m must be greater than 0.02 m");
        g.nlayers = 3;
        g.soiltype(1) = 26;
        g.soiltype(2) = 26;
        g.soiltype(3) = 7;
        g.lthick(1) = 0.02;
        g.lthick(2) = second;
        g.lthick(3) = 1.0;
    };
    const double second_water = depth_given ? water_depth - 0.02 : (code == 1 ? 9.98 : 2.98);

    // 5. Low vegetation.
    bool water_layers_forced = false;
    const int32 lowveg = item(9);
    if (lowveg < 1 || lowveg == 998) {
        g.vegl_type = 0;
        g.isigfl = g.ihfol = 999.0;
    } else {
        if (lowveg > n_veg_classes)
            stop("low-vegetation class " + std::to_string(lowveg) + " is not 1 to 18 (or 998, or below 1: none)");
        g.veg_flagl = 1;
        g.vegl_type = lowveg;
        g.isigfl = std::min(0.98, item(10) * 0.01);
        if (g.isigfl < 0.0) g.isigfl = 999.0;
        g.ihfol = item(11) >= 0 ? item(11) : 999.0;
        if (lowveg == 13) {
            k = 1;
        } else if (lowveg == 14 && code > 0) {
            g.vegl_type = 0;
            g.veg_flagl = 0;
            k = 1;
            water_column(depth_given ? water_depth - 0.02 : 9.98);
            water_layers_forced = true;
        } else if (lowveg == 15 && code > 0) {
            g.vegl_type = 0;
            g.veg_flagl = 0;
            k = 3;
        }
    }

    // 6. Canopy, class as given.
    const int32 canopy = item(12);
    if (canopy < 1 || canopy == 998) {
        g.vegh_type = 0;
        g.isigfh = g.izh = 999.0;
    } else {
        if (canopy > n_veg_classes)
            stop("canopy class " + std::to_string(canopy) + " is not 1 to 18 (or 998, or below 1: none)");
        g.veg_flagh = 1;
        g.vegh_type = canopy;
        g.isigfh = std::min(0.98, item(13) * 0.01);
        if (g.isigfh < 0.0) g.isigfh = 999.0;
        g.izh = item(14) >= 0 ? item(14) : 999.0;
    }

    // 7. Kind of point.
    if (code > 0 && g.veg_flagh == 1) k = 1;
    g.water_flag = k;

    // 8. Initial moisture (%).
    const int32 mv = item(16);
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

    // 9. Roughness length (m) by class.
    switch (item(17)) {
        case 1: g.rough = 0.001; break;
        case 2: g.rough = 0.005; break;
        case 3: g.rough = 0.01; break;
        case 4: g.rough = 0.05; break;
        default: g.rough = 0.0; break;
    }

    // 10. Surface temperature (C given, K kept).
    const int32 t = item(18);
    g.toptemp = (t >= -100 && t <= 100) ? t + tfreeze : g.mflag;

    // 11. Ground-water depth (m); negative: not given.
    g.gwl = item(19) >= 1 ? item(19) : -1.0;

    // 12.
    const int32 profile = item(15) == 998 ? 0 : item(15);

    if (water_layers_forced) return;
    const int32 n = item(20);
    if (n < 1) {
        // 13. Default layers.
        if (k != 0) {
            water_column(second_water);
            return;
        }
        std::vector<ProfileLayer> layers;
        switch (profile) {
            case 1:
            case 4: layers = {{7, 0.5, 1.2}, {7, 1.0, 1.0}}; break;
            case 2: layers = {{21, 0.08, 1.0}, {1, 0.6, 1.2}, {7, 0.4, 1.0}}; break;
            case 3: layers = {{20, 0.08, 1.0}, {7, 0.6, 1.2}, {7, 0.4, 1.0}}; break;
            default: layers = {{7, 1.0, 1.0}}; break;
        }
        if (profile == 4 && g.vegl_type == 0) g.vegl_type = 2;
        g.nlayers = static_cast<int32>(layers.size());
        for (int32 i = 1; i <= g.nlayers; ++i) {
            const ProfileLayer& l = layers[static_cast<std::size_t>(i - 1)];
            g.soiltype(i) = l.type;
            g.lthick(i) = l.thick;
            g.rho_fac(i) = l.rho;
        }
        return;
    }

    // 14. The record's layers.
    g.nlayers = n;
    for (int32 i = 1; i <= n; ++i) {
        const int32 lt = ltype(i);
        const double c = lcm(i) * 0.01;
        g.lthick(i) = c > 0.0 ? c : (n == 1 ? 1.0 : 0.25);
        if (lt >= 1 && lt != 998) {
            g.soiltype(i) = lt;
            if (lt == 26) g.water_flag = 1;
            if (profile >= 2) g.rho_fac(i) = 1.2;
        } else if (lt == -1) {
            if (lname(i) == "    " || lname(i) == "UNK_" || lname(i) == "NA__") {
                g.soiltype(i) = 0;
            } else {
                SNAME(i) = lname(i);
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

    // 15. A single layer is expanded by the profile code (the layer keeps its type and user soil).
    if (n == 1 && profile >= 1 && profile <= 4) {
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
            g.soiltype(1) = profile == 2 ? 21 : 20;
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
}

}  // namespace zirta
