// Vegetation property tables: the readers of the canopy (veg_proph) and of the low vegetation
// (veg_propl), which fill the class's row of veg_prp and of the root fractions rk, and the layering
// of a canopy into three layers.
#pragma once

#include <cstdint>

#include "common/record_reader.hpp"
#include "state/zirta_global.hpp"

namespace zirta {

// Header lines of the three tables, skipped when they are read.
inline constexpr std::int32_t own_vegprop_header_lines = 36;    // "ZIRTA_defaultvegprop.inp"
inline constexpr std::int32_t modis_vegprop_header_lines = 45;  // "MODIS_IGBP_vegprop.inp"
inline constexpr std::int32_t umd_vegprop_header_lines = 31;    // "UMD_LDAS_vegprop.inp"
inline constexpr std::int32_t modis_classes = 20;
inline constexpr std::int32_t umd_classes = 14;

// The program's own vegetation classes (rows of veg_prp and rk).
inline constexpr std::int32_t veg_class_crop = 1;
inline constexpr std::int32_t veg_class_short_grass = 2;
inline constexpr std::int32_t veg_class_evergreen_needleleaf = 3;
inline constexpr std::int32_t veg_class_deciduous_needleleaf = 4;
inline constexpr std::int32_t veg_class_deciduous_broadleaf = 5;
inline constexpr std::int32_t veg_class_evergreen_broadleaf = 6;
inline constexpr std::int32_t veg_class_tall_grass = 7;
inline constexpr std::int32_t veg_class_desert = 8;
inline constexpr std::int32_t veg_class_tundra = 9;
inline constexpr std::int32_t veg_class_irrigated_crop = 10;
inline constexpr std::int32_t veg_class_semi_desert = 11;
inline constexpr std::int32_t veg_class_ice = 12;
inline constexpr std::int32_t veg_class_bog_marsh = 13;
inline constexpr std::int32_t veg_class_inland_water = 14;
inline constexpr std::int32_t veg_class_ocean = 15;
inline constexpr std::int32_t veg_class_evergreen_shrub = 16;
inline constexpr std::int32_t veg_class_deciduous_shrub = 17;
inline constexpr std::int32_t veg_class_mixed_woodland = 18;

// Class schemes of the vegetation codes (biome_source).
inline constexpr std::int32_t biome_own = 0;
inline constexpr std::int32_t biome_modis = 1000;
inline constexpr std::int32_t biome_umd = 2000;

// Columns of a veg_prp row.
namespace vegp {
inline constexpr std::int32_t rs_min = 1;          // minimum stomatal resistance (s/m)
inline constexpr std::int32_t cover_grown = 2;     // cover (%) at growth factor 1
inline constexpr std::int32_t cover_dormant = 3;   // cover (%) at growth factor 0
inline constexpr std::int32_t z0_max = 4;          // roughness cap of the low vegetation (m)
inline constexpr std::int32_t lai_max = 5;         // leaf area index at growth factor 1
inline constexpr std::int32_t lai_min = 6;         // leaf area index at growth factor 0
inline constexpr std::int32_t interception = 7;    // storage per unit leaf-plus-stem area (mm)
inline constexpr std::int32_t stem_area = 8;       // stem area index
inline constexpr std::int32_t root_a = 9;          // root profile coefficient a (1/m)
inline constexpr std::int32_t root_b = 10;         // root profile coefficient b (1/m)
inline constexpr std::int32_t unused = 11;         // stored, not used
inline constexpr std::int32_t emis_dormant = 12;   // foliage emissivity at 0 (bottom canopy layer)
inline constexpr std::int32_t emis_grown = 13;     // foliage emissivity at 1
inline constexpr std::int32_t absorp_dormant = 14; // foliage absorptivity at 0 (bottom canopy layer)
inline constexpr std::int32_t absorp_grown = 15;   // foliage absorptivity at 1 (top canopy layer)
inline constexpr std::int32_t height_dormant = 16; // height at 0: m in a canopy row, cm in a low row
inline constexpr std::int32_t height_grown = 17;   // height at 1; the canopy height zh
}  // namespace vegp

// The three tables, open for the run; each search leaves its table rewound.
struct VegTables {
    RecordReader& own;    // the program's own 18 classes
    RecordReader& modis;  // MODIS IGBP classes
    RecordReader& umd;    // UMD classes
};

// Canopy class: row vegh_type of veg_prp (heights in m, 20 decimals) and of rk; at a fresh start
// also zh, dzveg and laif, with the layer check. A class outside 1..18 reads and writes nothing. A
// canopy class without a layered geometry stops the run.
void veg_proph(zirta_global& g, VegTables t, std::int32_t biome_source, std::int32_t new_vth, std::int32_t vegh_type);

// Low-vegetation class: row vegl_type of veg_prp (heights in cm, 10 decimals) and of rk.
void veg_propl(zirta_global& g, VegTables t, std::int32_t biome_source, std::int32_t new_vtl, std::int32_t vegl_type);

// Root fractions rk(k, 1..nnodes) of class k from its root coefficients and the ice-free node grid,
// each rounded to `decimals` places.
void root_fractions(zirta_global& g, std::int32_t k, int decimals);

// Reference canopy proportions of the layered classes: row 1 height (m), rows 2-4 thickness shares of
// layers 1-3, rows 5-7 leaf-area shares; column by cinfo_column.
double cinfo(std::int32_t row, std::int32_t column);
// Column of CINFO for a canopy class, 0 for a class without a layered canopy.
std::int32_t cinfo_column(std::int32_t vegh_type);

// Lays out the canopy of class vegh_type (zh, dzveg, laif) from its class height or the user's height and
// layer thicknesses; stops when the layers do not add up to the height (message in single-point runs).
void canopy_layering(zirta_global& g, std::int32_t vegh_type);

}  // namespace zirta
