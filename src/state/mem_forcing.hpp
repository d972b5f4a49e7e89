#pragma once

#include <cstdint>

#include "common/array.hpp"
#include "state/extents.hpp"

namespace zirta {

// Forcing vector of one sub-step: the slot layout of a dmet1 row, the two precipitation slots as
// rates (m/s).
using Forcing = Fixed1<double, n_forcing>;

// The per-record increments of the sub-step forcing and the forcing vector of the current sub-step.
// All three live for the whole run: the increments are rebuilt at every record, DMET at every
// sub-step (and once before the first sub-step by the record step).
struct SubDivideMemory {
    Fixed1<double, n_met_cols> DELVAR{};   // per-sub-step increment of each met column (mflag where missing)
    Fixed1<double, n_stepped_forcing> DELVAR1{};  // per-sub-step increment of dmet1 slots 1-12; 6 and 7 are rates (m/s)
    Forcing DMET{};                // forcing of the current sub-step
};

}  // namespace zirta
