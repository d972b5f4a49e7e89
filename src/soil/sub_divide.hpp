// Forcing of the sub-steps of one record: linear interpolation from the previous record to the
// current one, precipitation amounts as rates, and the shortwave redistributed for a sloping surface.
#pragma once

#include <cstdint>

#include "common/numeric.hpp"
#include "state/zirta_global.hpp"

namespace zirta {

// Share of the record each of its g.step sub-steps takes: 1/step, rounded to 20 decimals (0
// without sub-steps).
inline double substep_share(const zirta_global& g) {
    return g.step > 0 ? round(1.0 / static_cast<double>(g.step), 20) : 0.0;
}

// Builds the per-record increments g.forcing_mem.DELVAR (met columns) and DELVAR1 (dmet1 slots 1-12;
// slots 6 and 7 the record's precipitation amounts as rates) for the current record iw and the
// sub-step count g.step. All zero at the first record of the run; mflag where either record misses.
// Writes forcing_mem.DELVAR and DELVAR1.
void forcing_increments(zirta_global& g);

// Forcing vector of sub-step k (1 .. step) of record iw into dmet.
void sub_divide(const zirta_global& g, std::int32_t k, const Fixed1<double, n_met_cols>& delvar,
                const Fixed1<double, n_stepped_forcing>& delvar1, Forcing& dmet);

}  // namespace zirta
