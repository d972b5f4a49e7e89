// The end-of-point output tables (main, vegetation, surface flux) with their headers, and the
// header lines of the node-profile and snow tables written when a point is initialised.
#pragma once

#include <cstdint>
#include <string>

#include "run/run_files.hpp"
#include "state/zirta_global.hpp"

namespace zirta {

// Names and units lines of the three end-of-point tables.
extern const std::string main_names_line;   // 365 characters
extern const std::string main_units_line;   // 356
extern const std::string veg_names_line;    // 191
extern const std::string veg_units_line;    // 188
extern const std::string flux_names_line;   // 146
extern const std::string flux_units_line;   // 144

// First header line of a table block (and of the snow table): the point's identity, the number
// of rows that follow, the table's column count and the run's meteorological header values.
// The snow-cover type (FWType) the main table shows for record r, the one of the row before being
// `before`: 1 where the snow or ice thins, 6 (on land: 5, 4 in slush, on the run's first row) where it
// lies, 0 ice alone, 3 bare. `first` is the table's first row.
std::int32_t shown_cover_type(const zirta_global& g, std::int32_t first, std::int32_t r, std::int32_t before);

std::string table_header_line(const zirta_global& g, std::int32_t nrows, std::int32_t count);

// The eight lines at the top of the surface flux table.
void write_flux_preamble(OutFile& f);

// Writes the point's blocks of the main table, and of the vegetation table (veg_print > 0, minutes
// per row) and surface flux table (FLPRINT 1) when requested, for the rows of the output window
// (output_window < 0: the whole point; else the last output_window + 1 records). Writes nothing of
// the state: where a table shows a value otherwise than the state holds it (a missing snow depth as
// none, the precipitation types, the snow density and, on open water, the frozen layer), the value
// shown is worked out on the way.
void write_outputs(const zirta_global& g, RunFiles& files, std::int32_t FLPRINT, std::int32_t output_window,
                   double veg_print);

// Header of the node-profile table (three lines).
void write_node_header(const zirta_global& g, OutFile& f);
// Header of the snow table (two lines); the open-water table has fewer columns.
void write_snow_header(const zirta_global& g, OutFile& f, bool open_water);

}  // namespace zirta
