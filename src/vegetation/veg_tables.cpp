#include "vegetation/veg_tables.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/fatal.hpp"
#include "common/numeric.hpp"

namespace zirta {

namespace {

using Props = Fixed1<double, n_veg_props>;

// A value of a table or of the user that is exactly 999 within eps is not given.
constexpr double not_given = 999.0;
bool given(double x) { return std::fabs(x - not_given) > eps; }

// The 17 numbers of one record, as they stand in the file.
struct VegRecord {
    Props v{};
};

[[noreturn]] void header_stop(const RecordReader& in, std::int32_t lines) {
    fatal({" Error reading vegetation property file " + in.name() + ": it ends within its " +
           std::to_string(lines) + " header lines"});
}

// Searches the table from its start for the record of class `cls`; the first match wins. A record
// that cannot be read is passed over unless it belongs to the class sought, which stops the run
// naming file and line. Leaves the table rewound.
bool find_record(RecordReader& in, std::int32_t header_lines, std::int32_t cls, VegRecord& rec) {
    in.rewind();
    if (!in.skip_lines(header_lines)) header_stop(in, header_lines);
    bool found = false;
    for (;;) {
        std::int32_t c = -999999;
        Props v{};
        std::vector<ReadTarget> targets{c};
        for (std::int32_t j = 1; j <= n_veg_props; ++j) targets.emplace_back(v(j));
        const ReadResult r = in.read(targets);
        if (r) {
            if (c == cls) {
                rec.v = v;
                found = true;
                break;
            }
            continue;
        }
        if (r.values_read >= 1 && c == cls)
            fatal({" Error reading vegetation property file " + in.name() + ", line " + std::to_string(r.line) +
                   ": the record of class " + std::to_string(cls) + " is incomplete or malformed (" + r.describe() +
                   ")"});
        if (r.status == ReadStatus::end_of_file) break;
    }
    in.rewind();
    return found;
}

// Stores the numbers of a record as properties: value 1 is property 11, values 2..11 properties 1..10,
// values 12..15 percentages, values 16 and 17 heights in cm (metres when heights_in_m).
Props stored(const Props& v, bool heights_in_m) {
    Props p{};
    for (std::int32_t j = 1; j <= 10; ++j) p(j) = v(j + 1);
    p(vegp::unused) = v(1);
    for (std::int32_t j = 12; j <= 15; ++j) p(j) = v(j) * 0.01;
    for (std::int32_t j = 16; j <= 17; ++j) p(j) = heights_in_m ? v(j) * 0.01 : v(j);
    return p;
}

// The property of record value j (the inverse of the mapping above).
std::int32_t value_of_property(std::int32_t j) { return j == vegp::unused ? 1 : (j <= 10 ? j + 1 : j); }

// The common part of both readers: own record, the row of veg_prp, the root fractions.
void read_class(zirta_global& g, VegTables t, Fixed2<double, 18, 17>& DEFVEG_PRP, bool canopy,
                std::int32_t biome_source, std::int32_t outside_class, std::int32_t cls) {
    const int decimals = canopy ? 20 : 10;

    // Own record, whatever the scheme.
    VegRecord own;
    if (find_record(t.own, own_vegprop_header_lines, cls, own)) {
        const Props p = stored(own.v, canopy);
        for (std::int32_t j = 1; j <= n_veg_props; ++j) DEFVEG_PRP(cls, j) = p(j);
    }

    if (biome_source == biome_modis || biome_source == biome_umd) {
        const bool modis = biome_source == biome_modis;
        RecordReader& in = modis ? t.modis : t.umd;
        const std::int32_t header = modis ? modis_vegprop_header_lines : umd_vegprop_header_lines;
        const std::int32_t n_outside = modis ? modis_classes : umd_classes;
        // An outside class outside its scheme has no record: the row becomes zero, as for an
        // outside class absent from its table.
        VegRecord out;
        const bool found = outside_class >= 1 && outside_class <= n_outside &&
                           find_record(in, header, outside_class, out);
        const Props biome = found ? stored(out.v, canopy) : Props{};
        for (std::int32_t j = 1; j <= n_veg_props; ++j) {
            const bool inherit = found && !given(out.v(value_of_property(j)));
            g.veg_prp(cls, j) = round(inherit ? DEFVEG_PRP(cls, j) : biome(j), decimals);
        }
    } else {
        for (std::int32_t j = 1; j <= n_veg_props; ++j) g.veg_prp(cls, j) = round(DEFVEG_PRP(cls, j), decimals);
    }

    root_fractions(g, cls, decimals);
}

bool vegetation_class(std::int32_t cls) { return cls >= 1 && cls <= n_veg_classes; }

// CINFO, column by column: classes 3, 6, 4, 5 and 18.
constexpr double CINFO[7][5] = {
    {25.5, 36.0, 21.0, 31.5, 30.0},
    {0.439215686, 0.452777778, 0.428571429, 0.434920635, 0.45},
    {0.462745098, 0.477777778, 0.452380952, 0.46984127, 0.466666667},
    {0.098039216, 0.069444444, 0.119047619, 0.095238095, 0.083333333},
    {0.4, 0.4, 0.4, 0.4, 0.4},
    {0.5, 0.5, 0.5, 0.5, 0.5},
    {0.1, 0.1, 0.1, 0.1, 0.1},
};

}  // namespace

double cinfo(std::int32_t row, std::int32_t column) {
    if (row < 1 || row > 7 || column < 1 || column > 5)
        fatal({" cinfo: row " + std::to_string(row) + ", column " + std::to_string(column) + " outside the table"});
    return CINFO[row - 1][column - 1];
}

std::int32_t cinfo_column(std::int32_t vegh_type) {
    switch (vegh_type) {
        case veg_class_evergreen_needleleaf: return 1;
        case veg_class_evergreen_broadleaf: return 2;
        case veg_class_deciduous_needleleaf: return 3;
        case veg_class_deciduous_broadleaf: return 4;
        case veg_class_mixed_woodland: return 5;
        default: return 0;
    }
}

void root_fractions(zirta_global& g, std::int32_t k, int decimals) {
    const double a = g.veg_prp(k, vegp::root_a), b = g.veg_prp(k, vegp::root_b);
    const auto e = [](double c, double d) { return std::exp(-std::min(c * d, 50.0)); };
    const std::int32_t n = g.nnodes;
    for (std::int32_t i = 1; i <= n; ++i) {
        const double lower = i == 1 ? g.elev - g.nzi(1) : g.elev - (g.nzi(i - 1) + g.nzi(i)) * 0.5;
        const double upper = i == n ? g.elev - g.nzi(n) : g.elev - (g.nzi(i) + g.nzi(i + 1)) * 0.5;
        const double r = round(-0.5 * (((e(a, lower) + e(b, lower)) - e(a, upper)) - e(b, upper)), decimals);
        g.rk(k, i) = std::fabs(r) < eps ? 0.0 : r;
    }
}

void canopy_layering(zirta_global& g, std::int32_t vegh_type) {
    const std::int32_t c = cinfo_column(vegh_type);
    if (c == 0) return;
    const double class_height = g.veg_prp(vegh_type, vegp::height_grown);
    g.zh = class_height;
    for (std::int32_t j = 1; j <= n_canopy_layers; ++j) {
        g.laif(j) = cinfo(4 + j, c);
        g.dzveg(j) = anint((g.zh * 100.0) * cinfo(1 + j, c)) * 0.01;  // whole centimetres, layer by layer
    }
    if (given(g.izh)) {
        for (std::int32_t j = 1; j <= n_canopy_layers; ++j) {
            if (given(g.idzveg(j))) {
                g.dzveg(j) = g.idzveg(j);
            } else {
                // A class without a height cannot be scaled to the user's: its layers stay as they are.
                g.dzveg(j) = class_height > eps ? g.izh * g.dzveg(j) / class_height : g.dzveg(j);
            }
        }
        g.zh = g.izh;
    }
    for (std::int32_t j = 1; j <= n_canopy_layers; ++j) g.dzveg(j) = round(g.dzveg(j), 5);
    if (std::fabs(g.dzveg(1) + g.dzveg(2) + g.dzveg(3) - g.zh) > 0.001) {
        if (g.single_multi_flag == 0) fatal({" canopy + ground thickness not equal to total height"});
        fatal({});
    }
}

void veg_proph(zirta_global& g, VegTables t, std::int32_t biome_source, std::int32_t new_vth, std::int32_t vegh_type) {
    if (g.infer_test == 0) {
        g.zh = 0.0;
        g.dzveg.fill(0.0);
        g.laif.fill(0.0);
    }
    if (vegetation_class(vegh_type)) {
        read_class(g, t, g.veg_tables.DEFVEG_PRP_h, true, biome_source, new_vth, vegh_type);
        if (g.infer_test == 0) canopy_layering(g, vegh_type);
    }
    // The canopy step lays its radiation and exchange out over the layers: a class without them
    // cannot be run.
    if (cinfo_column(vegh_type) == 0)
        fatal({"", "!!! The canopy class " + std::to_string(vegh_type) +
                       " has no layered canopy (the layered classes are 3, 4, 5, 6 and 18), stopping. !!!",
               ""});
}

void veg_propl(zirta_global& g, VegTables t, std::int32_t biome_source, std::int32_t new_vtl, std::int32_t vegl_type) {
    if (!vegetation_class(vegl_type)) return;
    read_class(g, t, g.veg_tables.DEFVEG_PRP_l, false, biome_source, new_vtl, vegl_type);
}

}  // namespace zirta
