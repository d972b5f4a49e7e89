// Small dense linear algebra of the canopy solutions (orders 1 to 4): LU decomposition with scaled
// partial pivoting, substitution, inverse, and one Gauss-Newton step through the normal equations.
// The matrices are fixed N x N arrays of which the leading n x n block is used; N is 3 (layer
// matrices) or 4 (the radiation system of three layers and the floor).
#pragma once

#include <cstdint>

#include "common/array.hpp"

namespace zirta {

template <std::size_t N> using SmallMatrix = Fixed2<double, N, N>;
template <std::size_t N> using SmallVector = Fixed1<double, N>;
template <std::size_t N> using PivotRecord = Fixed1<std::int32_t, N>;

// Threshold of the element check, floor of a pivot and tolerance of the pivot search.
inline constexpr double tiny_element = 1e-10;
// A pivot at or below it leaves no solution (the stop of a singular matrix).
inline constexpr double singular_pivot = 1e-300;

// What stops ludcmp. The element check (the normal matrix of the Newton step): any element of
// magnitude at most 1e-10 stops the run, singular matrix or not. Singular only (the radiation system,
// whose black surfaces and surfaces hidden from each other give zero elements): zeros are welcome, and
// the run stops only when a column leaves no pivot, a matrix without a solution.
enum class LuStop { small_element, singular };

// LU factors of a(1..n, 1..n) in place (U on and above the diagonal, the multipliers of L below),
// indx(j) the row exchanged with row j at step j, d the parity of the exchanges (+1 or -1).
// Under the element check any element of magnitude at most 1e-10 stops the run with the line
// "ludcmb <iw> <row> <column> <value>" (iw the record index); an element that is not finite does so
// under either stop. Singular only: a pivot of magnitude at most 1e-300 stops the run with a message.
// A pivot of magnitude at most 1e-10 met during the elimination otherwise becomes +1e-10.
template <std::size_t N>
void ludcmp(std::int32_t iw, std::int32_t n, PivotRecord<N>& indx, SmallMatrix<N>& a, double& d,
            LuStop stop = LuStop::small_element);

// Solves with the factors of ludcmp: b in, the solution out. A floored pivot multiplies by 1e10.
template <std::size_t N>
void lubksb(std::int32_t n, const PivotRecord<N>& indx, const SmallMatrix<N>& a, SmallVector<N>& b);

// y := the inverse of a, column by column; a is left holding its factors. Not rounded.
template <std::size_t N>
void matinv(std::int32_t iw, std::int32_t n, SmallMatrix<N>& a, SmallMatrix<N>& y, LuStop stop = LuStop::small_element);

// One Gauss-Newton step: DX := -(DFXᵀ DFX)⁻¹ DFXᵀ FX, each partial sum of DX rounded to 15
// decimals. DFX(k, i) is the derivative of residual k with respect to variable i. Built for the
// layer temperatures alone (N = 3).
template <std::size_t N>
void solve(std::int32_t iw, std::int32_t n, const SmallVector<N>& FX, const SmallMatrix<N>& DFX, SmallVector<N>& DX);

}  // namespace zirta
