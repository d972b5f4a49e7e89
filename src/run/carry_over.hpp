// Carry-over files: during its last 15 records every point appends its whole state to two raw
// little-endian byte streams (soil state and time stamps); a continuation run reads the saved time
// stamps of a point and restores one saved record's state before its first step.
#pragma once

#include <cstdint>

#include "common/array.hpp"
#include "run/run_files.hpp"
#include "state/zirta_global.hpp"

namespace zirta {

// Bytes of one saved record of the soil-state stream for nnodes soil nodes and ntot column nodes,
// without its hand-over. After the record's fixed items the block holds the cover over which the low
// vegetation's stores lie, then the hand-over (what the record hands to the next beyond the items
// before it: a 32-bit byte count and its items), then the end marker. Blocks written before the
// hand-over end with the cover, and those written before the cover are 8 bytes shorter still: both
// are read as well, the values they lack taken at fallbacks.
constexpr std::int64_t carry_block_bytes(std::int32_t nnodes, std::int32_t ntot) {
    return 1292 + 294 * static_cast<std::int64_t>(nnodes) + 136 * static_cast<std::int64_t>(ntot);
}

// Bytes of the hand-over that g's state saves after the record's fixed items: its byte count and
// its items.
std::int64_t carry_handover_bytes(zirta_global& g);

// mode 2: appends the state at the end of record k to temp_soil.dat and temp_times.dat (the point's
//         freq_id first when k = t0, the first record saved for the point); k = iend closes the
//         point's sequence.
// mode 3: reads the saved time stamps of point freq_id from zirta_ro_times.dat into TIMEO.
// mode 1: restores saved record k of point freq_id from zirta_ro_soil.dat into the state (record
//         rows into row oldpos) and the two snow values.
// Any other mode does nothing. t0 is used by mode 2 only; initial_snow_density and snow_porosity
// are written by mode 2 and restored by mode 1.
// Returns, for mode 3, the number of time stamps read (rows of TIMEO filled); otherwise 0.
// Writes (mode 1): the state of the saved record, every item of its block: the sub-step counts,
// nnodes, ntot, refn, the surface, snow, low-vegetation and canopy values, stor, the soil nodes'
// types, grid and properties (nsoilp), every column node's state, row oldpos of canopy_temp, dmet1
// and met, the cover the low vegetation's stores lie on (lowveg.held_cover; from an older block
// without it, the saved record's cover sigfl), and the hand-over: the ice of the melt water
// (vsfrozen; 0 from an older block) and what the time steps keep from one record to the next (their
// first-record flags, the surface configurations, the record step's memory, the snowpack's, the low
// vegetation's last interception, the canopy's leaf optics; steps.memory_handed_on is 1 where the
// block holds them, 0 from an older block, whose first record starts the steps afresh).
// Modes 3 and 1 find the point's section by its freq_id, ahead of where the last search stopped or
// else from the stream's start. The hand-over also holds the run the record was saved by (the header
// values of its meteorological file, its point's position) and the snowpack's water ledger of the
// record: a restore into a run with other header values or another position stops, naming both.
// A point with no saved section, a section that ends before block k, and a damaged or truncated
// stream (a value outside the domain the program holds it to, a hand-over cut short) stop the run
// with a message.
std::int32_t read_old_data(zirta_global& g, RunFiles& files, std::int32_t mode, std::int32_t k, std::int32_t t0,
                           double& initial_snow_density, double& snow_porosity, SavedTimes& TIMEO);

}  // namespace zirta
