// The input file named on the command line: run switches, and either the one point of a
// single-point run or the complex and user soil file names of a multi-point run.
#pragma once

#include <string>

#include "common/array.hpp"
#include "common/record_reader.hpp"
#include "run/run_settings.hpp"
#include "state/zirta_global.hpp"

namespace zirta {

// Program vegetation class of each MODIS IGBP class 1..20 and of each UMD class 1..14 (0: none).
inline constexpr Fixed1<int32, 20> MODIS_TYPE{{3, 6, 4, 5, 18, 16, 16, 18, 7, 2, 13, 10, 0, 1, 12, 8, 14, 9, 9, 9}};
inline constexpr Fixed1<int32, 14> UMD_TYPE{{3, 6, 5, 4, 18, 3, 2, 11, 11, 2, 1, 8, 0, 15}};

// Clears the run flags and the user soil file name before the input file is read.
void clear_run_flags(zirta_global& g, RunSettings& rs);

// Opens rs.input_path and reads the whole input file (stops with the open message when it cannot
// be opened).
// Writes: infer_test, single_multi_flag, mgap, istart, oldpos, gwl, mstflag; for a single point also
// what zero_parameters clears, vitd_index, slope, sloper, aspect, rough, water_flag, and at a fresh
// start hsaccum, iswe, hi, the low vegetation (vegl_type, veg_flagl, isigfl, iepf, ifola, ihfol),
// the canopy (vegh_type, veg_flagh, izh, isigfh and the layers' i-values), the layers (nlayers,
// soiltype, sclass, lthick) and the measured profiles (zti, tm, zm, sm); and the run settings rs.
void read_input_file(zirta_global& g, RunSettings& rs);

// Reads the records of an input file already open in `in`.
void read_input_records(zirta_global& g, RunSettings& rs, RecordReader& in);

// The three layers of a water body over soil: a thin surface water layer (0.02 m), the rest of the
// water depth (second_water_layer, m), and one metre of silty sand below.
void set_water_column(zirta_global& g, double second_water_layer);

// Terrain slope (degrees) in radians, limited to 0..1.57 and rounded to 20 decimals.
double slope_radians(double slope);

// Initial snow depth and ice thickness on the ground (m): at most 30 m each, more than the deepest
// snow measured and the thickest lake ice known.
inline constexpr double max_initial_cover = 30.0;
// Measured soil temperatures: -100 to 100 C.
inline constexpr double max_measured_temperature_c = 100.0;

// Height of a canopy and thickness of a canopy layer (m): at most the tallest tree measured, a coast
// redwood of 116 m.
inline constexpr double max_canopy_height = 116.0;

// The domain of a user value: lo to hi, lo excluded when lo_open, whole numbers only when whole.
struct ValueDomain {
    const char* name;
    double lo, hi;
    bool lo_open, whole;
};

// "" when x lies within d or is 999 (the class default); otherwise x and its domain, as "emissivity
// 11 is outside 0 (excluded) to 1 (999: the class default)".
std::string domain_fault(const ValueDomain& d, double x);

// Longwave emissivity of leaves: measured from 0.94 to 0.99 (Jones 2014, Plants and Microclimate, 3rd
// ed.; 0.973 to 0.985 for nine crops, Lopez et al. 2012, Sci. Hortic. 137:49-58); 0.9 leaves room for
// dry and senescent foliage. A leaf far below it hardly exchanges longwave: its layer can shed its
// solar heat only to the air (a layer of emissivity 1e-6 ran to 351 K), and the layers' Newton system
// loses its coupling.
inline constexpr ValueDomain leaf_emissivity{"emissivity", 0.9, 1.0, false, false};

// The first of canopy layer k's user values (ifoliage_type ... ieps; 999: the class default) that
// lies outside its domain, as "emissivity 11 is outside 0 (excluded) to 1"; "" when all lie within.
std::string canopy_layer_fault(const zirta_global& g, int32 k);

// Domains of the low vegetation's user values (999: the class default). A cover above 0.98 is taken
// as 0.98 when read. The emissivity is that of leaves, the foliage's shortwave absorptivity a
// fraction. The low vegetation may be of any class, a forest class too, so it stands at most as tall
// as the tallest tree.
inline constexpr ValueDomain lowveg_cover{"fractional cover", 0.0, 1.0, false, false};
inline constexpr ValueDomain lowveg_emissivity = leaf_emissivity;
inline constexpr ValueDomain lowveg_absorptivity{"foliage absorptivity", 0.0, 1.0, false, false};
inline constexpr ValueDomain lowveg_height{"height (m)", 0.0, max_canopy_height, false, false};

// The first of the low vegetation's user values (isigfl, iepf, ifola, ihfol) that lies outside its
// domain; "" when all lie within.
std::string low_vegetation_fault(const zirta_global& g);

// errno-style status of opening `path` for reading: 0 when it can be read.
int open_status(const std::string& path);

// Why a file could not be opened for reading (or for writing), in words, from its errno-style status.
std::string open_failure_reason(int status, bool writing = false);

}  // namespace zirta
