// User soils: a named entry of the user soil file gives a layer's soil code and its 22 property
// values, which are checked, completed from one another and by pedotransfer relations, and become
// the layer's user values (isoilp). A name the file lacks gives built-in sand values.
#pragma once

#include <cstdint>
#include <iostream>
#include <ostream>

#include "common/array.hpp"
#include "common/record_reader.hpp"
#include "state/zirta_global.hpp"

namespace zirta {

// Lines of one soil in the user soil file: its name, the soil code, values 2..22 and a free line.
inline constexpr std::int32_t user_soil_block_lines = 24;

// Upper-cases the letters a-z among the first n characters of text.
template <std::size_t N>
void upr_case(std::int32_t n, Text<N>& text) {
    for (std::int32_t k = 0; k < n && k < static_cast<std::int32_t>(N); ++k)
        if (text.c[static_cast<std::size_t>(k)] >= 'a' && text.c[static_cast<std::size_t>(k)] <= 'z')
            text.c[static_cast<std::size_t>(k)] = static_cast<char>(text.c[static_cast<std::size_t>(k)] - 'a' + 'A');
}

// Looks up `name` (upper-cased in place) in the user soil file, read from its first line, and
// returns its classification text, soil type and the user values c(j) of property columns
// j = 1..14 and 18..23 (999 where not given; columns 15-17, 24 and 25 are left untouched). Writes
// "User soil name  " and the name to `out`, and the default-sand notice when the name is absent.
// Stops the run, after a line per failed check, when any value is out of range.
void get_user_soil_params(RecordReader& user_file, Text<4>& name, Text<4>& sclass, std::int32_t& soiltype,
                          Fixed1<double, n_soil_props>& c, std::ostream& out = std::cout);

// The same for layer L, returning the file to its first line.
// Writes: sclass(L), soiltype(L), isoilp(L, ·).
void get_user_soil_params(zirta_global& g, std::int32_t L, RecordReader& user_file, Text<4>& name,
                          std::ostream& out = std::cout);

}  // namespace zirta
