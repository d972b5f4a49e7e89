// Thomas solution of the tridiagonal Newton systems of the soil column, on the runs of consecutive
// nodes that are not air layers. Air layers split the column: the nodes first_air .. last_air are
// not solved (their corrections stay 0) and the runs below and above them are solved separately.
#pragma once

#include <cstdint>

#include "state/mem_pass_work.hpp"

namespace zirta {

// What the pivot guard does in a row whose sub-diagonal entry is exactly zero: the heat pass takes
// the sign rule there as for a vanishing pivot, the water pass solves the row normally.
enum class ZeroSubdiagonal : bool { solve, sign_rule };

// Solves a(j)·x(j−1) + b(j)·x(j) + c(j)·x(j+1) = r(j) for j on the runs of 1..n outside the air
// layers first_air..last_air (both 0 when there are none). A pivot of magnitude at most 1e-10
// gives that row |r(j)| with the pivot's sign. x and gam (elimination factors) are work arrays;
// entries of x outside the solved runs are set to 0. Returns the first node of the lowest solved
// run (n + 1 when nothing is solved).
std::int32_t thomas_runs(std::int32_t n, std::int32_t first_air, std::int32_t last_air, const ColumnArray& a,
                         const ColumnArray& b, const ColumnArray& c, const ColumnArray& r, ColumnArray& x,
                         ColumnArray& gam, ZeroSubdiagonal zero_sub);

}  // namespace zirta
