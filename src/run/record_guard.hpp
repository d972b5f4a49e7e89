// The last guard of a record: a value that is not a finite number in the node state or in the
// record's surface series would reach every later row of the tables, so the run stops on it.
#pragma once

#include "state/zirta_global.hpp"

namespace zirta {

// Stops (exit status 1) naming record g.iw, its time and the quantity when the node state of a land
// point or the surface series of row g.iw hold a value that is not finite.
void check_record_finite(const zirta_global& g, bool land);

}  // namespace zirta
