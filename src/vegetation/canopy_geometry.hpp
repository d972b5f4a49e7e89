// Radiation geometry of the canopy: angle grids and projection kernel, leaf-inclination densities,
// mean projections, gap probabilities, directional and diffuse transfer factors between the sky,
// the active layers and the floor. Pure procedures of their arguments; every table a procedure fills
// is cleared first, so slots beyond NZ, NL or n read zero.
#pragma once

#include <cstdint>

#include "vegetation/canopy_arrays.hpp"

namespace zirta {

// Angle grids and projection kernel. np and nincl are the slot extents of the direction and
// inclination tables (np <= 30, nincl = 30), nz and nl their numbers of intervals. Directions
// j = 0..nz and inclinations i = 0..nl run from 0.1 to 89.9 degrees; KPROJ(j, i) is the mean over
// the leaf azimuths of |cos| between a beam from direction j and the normal of a leaf of inclination i.
void kernal(std::int32_t np, std::int32_t nincl, std::int32_t nz, std::int32_t nl, DirectionTable& THETA,
            InclineTable& THETAK, DirectionTable& SINZ, DirectionTable& COSZ, KernelTable& KPROJ);

// Leaf-inclination density FLEAF(k, i) of each layer from its foliage code: 1-2 planophile,
// 3-4 plagiophile, 5 uniform, any other spherical.
void leaf_slope(std::int32_t n, std::int32_t nincl, std::int32_t nl, const LayerInt& FOLIAGE_TYPE,
                const InclineTable& THETAK, LayerInclineTable& FLEAF);

// Mean projection GPROJ(k, j) of each layer's foliage seen from direction j: the mean of KPROJ over
// the inclinations weighted by FLEAF (0.5 for spherical leaves).
void mean_proj(std::int32_t n, std::int32_t nincl, std::int32_t np, std::int32_t nz, std::int32_t nl,
               const KernelTable& KPROJ, const LayerInclineTable& FLEAF, LayerDirectionTable& GPROJ);

// Gap probability PGAP(k, j) of each layer along direction j, exp(-clump (LAI + SAI) G / cos), 0 to 1. A clumping
// factor below eps counts as 0.01 (the caller's CLUMP is not changed).
void gap_prob(std::int32_t n, std::int32_t np, std::int32_t nz, const LayerReal& LAI, const LayerReal& SAI,
              const LayerReal& CLUMP, const LayerDirectionTable& GPROJ, const DirectionTable& COSZ,
              LayerDirectionTable& PGAP);

// Directional transfer factors FDIR(source, receiver, j) over the surfaces 0..n+1.
void fmatrix(std::int32_t n, std::int32_t np, std::int32_t nz, const LayerDirectionTable& PGAP, TransferTable& FDIR);

// Diffuse transfer factors SIJ(source, receiver): FDIR integrated over the hemisphere with the weight
// 2 sin(theta) cos(theta) of isotropic radiation (trapezoid rule on the grid).
void smatrix(std::int32_t n, std::int32_t np, std::int32_t nz, const DirectionTable& SINZ,
             const DirectionTable& COSZ, const TransferTable& FDIR, SurfaceTable& SIJ);

// Directional longwave exchange factors KDIR(s, r, j) between two different surfaces: what surface r
// takes of the radiation a black surface s emits along direction j, a layer emitting and intercepting
// in the share 1 - PGAP of its foliage, the sky and the floor whole, the layers between letting their
// gaps through. Symmetric in s and r (reciprocity); a surface exchanges nothing with itself.
void longwave_directions(std::int32_t n, std::int32_t np, std::int32_t nz, const LayerDirectionTable& PGAP,
                         TransferTable& KDIR);

// The whole chain for n active layers (1..3): SIJ(i, k) is the share of the diffuse radiation leaving
// surface i that surface k intercepts. The canopy step calls it with np 30, nz 9 and nl 9.
void scalc_2a(std::int32_t n, std::int32_t np, std::int32_t nz, std::int32_t nl, const LayerInt& FOLIAGE_TYPE,
              const LayerReal& LAI, const LayerReal& SAI, const LayerReal& CLUMP, SurfaceTable& SIJ);

// The same, with the longwave exchange factors LWX(s, r): KDIR integrated over the hemisphere as SIJ
// is. LWX(s, r) times σT⁴ of a black surface s is the longwave that r absorbs from it; a layer's row
// sums to its emissivity as a whole (both faces), and a layer at the temperature of everything around
// it absorbs as much longwave as it emits.
void scalc_2a(std::int32_t n, std::int32_t np, std::int32_t nz, std::int32_t nl, const LayerInt& FOLIAGE_TYPE,
              const LayerReal& LAI, const LayerReal& SAI, const LayerReal& CLUMP, SurfaceTable& SIJ,
              SurfaceTable& LWX);

}  // namespace zirta
