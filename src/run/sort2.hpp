// Depth sort used when layer lists are merged.
#pragma once

#include "common/array.hpp"
#include "state/zirta_global.hpp"

namespace zirta {

using Depths100 = Fixed1<double, max_soil_nodes>;
using Types100 = Fixed1<int32, max_soil_nodes>;

// Sorts the first n depths ascending in place (straight insertion, types moving with their depths,
// equal depths keeping their order), then copies them to sdepths/stypes, dropping a depth within
// 1e-7 m of the one before it. nout is the number of depths kept (1 when n < 2).
void sort2(int32 n, Depths100& depths, Types100& types, int32& nout, Depths100& sdepths, Types100& stypes);

}  // namespace zirta
