#include "vegetation/canopy_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/fatal.hpp"
#include "common/numeric.hpp"

namespace zirta {

namespace {

// The tables are fixed in size: a call outside them is a fault of the caller, stopped here rather
// than written past the end.
void check_extents(std::int32_t n, std::int32_t np, std::int32_t nz, std::int32_t nincl, std::int32_t nl) {
    const bool ok = n >= 0 && n <= max_canopy_active && nz >= 1 && np >= nz + 1 && np <= max_direction_slot + 1 &&
                    nl >= 1 && nincl >= nl + 1 && nincl <= max_incline_slot + 1;
    if (!ok)
        fatal({"canopy geometry called outside its tables: n = " + std::to_string(n) + ", np = " +
               std::to_string(np) + ", nz = " + std::to_string(nz) + ", nl = " + std::to_string(nl)});
}

// Angle k of a grid of m intervals from 0.1 to 89.9 degrees.
double grid_angle(std::int32_t k, std::int32_t m) {
    if (k == 0) return grid_first_angle;
    if (k == m) return grid_last_angle;
    return static_cast<double>(k) * (1.0 / static_cast<double>(m)) * canopy_half_pi;
}

// Product of the gap probabilities of the layers lo..hi along one direction (1 when empty).
double gap_product(const LayerDirectionTable& PGAP, std::int32_t lo, std::int32_t hi, std::int32_t j) {
    double p = 1.0;
    for (std::int32_t l = lo; l <= hi; ++l) p *= PGAP(l, j);
    return p;
}

}  // namespace

void kernal(std::int32_t np, std::int32_t nincl, std::int32_t nz, std::int32_t nl, DirectionTable& THETA,
            InclineTable& THETAK, DirectionTable& SINZ, DirectionTable& COSZ, KernelTable& KPROJ) {
    check_extents(0, np, nz, nincl, nl);
    THETA.fill(0.0);
    SINZ.fill(0.0);
    COSZ.fill(0.0);
    THETAK.fill(0.0);
    KPROJ.fill(0.0);
    for (std::int32_t j = 0; j <= nz; ++j) {
        THETA(j) = grid_angle(j, nz);
        SINZ(j) = std::sin(THETA(j));
        COSZ(j) = std::cos(THETA(j));
    }
    SINZ(0) = grid_first_sin;
    COSZ(0) = grid_first_cos;
    for (std::int32_t i = 0; i <= nl; ++i) THETAK(i) = grid_angle(i, nl);

    // Mean over the leaf azimuths of |cos| between the beam and the leaf normal; where the leaf is
    // steeper than the beam is high it is seen from both faces over part of the azimuths.
    for (std::int32_t i = 0; i <= nl; ++i) {
        const double t = THETAK(i);
        for (std::int32_t j = 0; j <= nz; ++j) {
            const double z = THETA(j);
            double v;
            if (canopy_half_pi - z < t) {
                const double psi = std::acos(-(1.0 / std::tan(t)) / std::tan(z));
                v = COSZ(j) * two_over_pi * std::cos(t) * ((psi - canopy_half_pi) - std::tan(psi));
            } else {
                v = COSZ(j) * std::cos(t);
            }
            KPROJ(j, i) = round(v, 20);
        }
    }
}

void leaf_slope(std::int32_t n, std::int32_t nincl, std::int32_t nl, const LayerInt& FOLIAGE_TYPE,
                const InclineTable& THETAK, LayerInclineTable& FLEAF) {
    check_extents(n, max_direction_slot + 1, 1, nincl, nl);
    FLEAF.fill(0.0);
    for (std::int32_t k = 1; k <= n; ++k) {
        for (std::int32_t i = 0; i <= nl; ++i) {
            const double t = THETAK(i);
            double f;
            switch (FOLIAGE_TYPE(k)) {
                case 1: case 2: f = (std::cos(2.0 * t) + 1.0) * two_over_pi; break;   // planophile
                case 3: case 4: f = (1.0 - std::cos(4.0 * t)) * two_over_pi; break;   // plagiophile
                case 5: f = two_over_pi; break;                                      // uniform
                default: f = std::sin(t); break;                                     // spherical
            }
            FLEAF(k, i) = f;
        }
        for (std::int32_t i = 0; i <= nl; ++i) FLEAF(k, i) = round(FLEAF(k, i), 20);
    }
}

void mean_proj(std::int32_t n, std::int32_t nincl, std::int32_t np, std::int32_t nz, std::int32_t nl,
               const KernelTable& KPROJ, const LayerInclineTable& FLEAF, LayerDirectionTable& GPROJ) {
    check_extents(n, np, nz, nincl, nl);
    GPROJ.fill(0.0);
    // The mean |cos| between the beam and the leaves, weighted by the density of their inclinations
    // (trapezoid rule on the inclination grid, normalised by the density's own integral there): 0.5
    // for spherical leaves from every direction.
    for (std::int32_t k = 1; k <= n; ++k) {
        double weight = 0.0;
        for (std::int32_t i = 0; i <= nl; ++i) weight += (i == 0 || i == nl ? 0.5 : 1.0) * FLEAF(k, i);
        for (std::int32_t j = 0; j <= nz; ++j) {
            double sum = 0.0;
            for (std::int32_t i = 0; i <= nl; ++i) sum += (i == 0 || i == nl ? 0.5 : 1.0) * FLEAF(k, i) * KPROJ(j, i);
            GPROJ(k, j) = weight > 0.0 ? round(sum / weight, 20) : 0.0;
        }
    }
}

void gap_prob(std::int32_t n, std::int32_t np, std::int32_t nz, const LayerReal& LAI, const LayerReal& SAI,
              const LayerReal& CLUMP, const LayerDirectionTable& GPROJ, const DirectionTable& COSZ,
              LayerDirectionTable& PGAP) {
    check_extents(n, np, nz, max_incline_slot + 1, 1);
    LayerReal CEFF;
    for (std::int32_t k = 1; k <= n; ++k) CEFF(k) = CLUMP(k) < eps ? 0.01 : CLUMP(k);
    PGAP.fill(0.0);
    for (std::int32_t j = 0; j <= nz; ++j) {
        for (std::int32_t k = 1; k <= n; ++k) {
            double x = CEFF(k) * (LAI(k) + SAI(k)) * GPROJ(k, j) / COSZ(j);
            if (std::fabs(x) > 50.0 && j > 0) {
                // Too oblique for the layer: take the less oblique direction before it.
                x = (LAI(k) + SAI(k)) * 1.1 * CEFF(k) * GPROJ(k, j) / COSZ(j - 1);
            }
            // Beer's law: a dense layer is all but opaque (no floor on what it passes).
            PGAP(k, j) = round(std::exp(-x), 20);
        }
    }
}

void fmatrix(std::int32_t n, std::int32_t np, std::int32_t nz, const LayerDirectionTable& PGAP, TransferTable& FDIR) {
    check_extents(n, np, nz, max_incline_slot + 1, 1);
    FDIR.fill(0.0);
    const std::int32_t floor = n + 1;
    for (std::int32_t j = 0; j <= nz; ++j) {
        // A layer sends out from its middle: half of its own layer lies on either side, sqrt(P).
        for (std::int32_t b = 1; b <= n; ++b) {
            const double half = std::sqrt(PGAP(b, j));
            for (std::int32_t a = 0; a <= floor; ++a) {
                if (a < b) {
                    const double between = gap_product(PGAP, a + 1, b - 1, j);
                    FDIR(b, a, j) = a == 0 ? half * between : (1.0 - PGAP(a, j)) * half * between;
                } else if (a == b) {
                    FDIR(b, b, j) = (1.0 - half) * 2.0;
                } else {
                    const double between = gap_product(PGAP, b + 1, a - 1, j);
                    FDIR(b, a, j) = a == floor ? half * between : (1.0 - PGAP(a, j)) * half * between;
                }
            }
        }
        // The sky sends only down, the floor only up.
        FDIR(0, 0, j) = 0.0;
        for (std::int32_t b = 1; b <= n; ++b) FDIR(0, b, j) = (1.0 - PGAP(b, j)) * gap_product(PGAP, 1, b - 1, j);
        FDIR(0, floor, j) = gap_product(PGAP, 1, n, j);
        FDIR(floor, 0, j) = gap_product(PGAP, 1, n, j);
        for (std::int32_t b = 1; b <= n; ++b) FDIR(floor, b, j) = (1.0 - PGAP(b, j)) * gap_product(PGAP, b + 1, n, j);
        FDIR(floor, floor, j) = 0.0;
        for (std::int32_t s = 0; s <= floor; ++s)
            for (std::int32_t r = 0; r <= floor; ++r) FDIR(s, r, j) = round(FDIR(s, r, j), 20);
    }
}

void smatrix(std::int32_t n, std::int32_t np, std::int32_t nz, const DirectionTable& SINZ,
             const DirectionTable& COSZ, const TransferTable& FDIR, SurfaceTable& SIJ) {
    check_extents(n, np, nz, max_incline_slot + 1, 1);
    SIJ.fill(0.0);
    const std::int32_t floor = n + 1;
    TransferTable T;
    for (std::int32_t j = 0; j <= nz; ++j)
        for (std::int32_t s = 0; s <= floor; ++s)
            for (std::int32_t r = 0; r <= floor; ++r) T(s, r, j) = FDIR(s, r, j) * SINZ(j) * COSZ(j);
    for (std::int32_t s = 0; s <= floor; ++s) {
        for (std::int32_t r = 0; r <= floor; ++r) {
            double inner = 0.0;
            for (std::int32_t j = 1; j <= nz - 1; ++j) inner += T(s, r, j);
            SIJ(s, r) = round(((T(s, r, 0) + T(s, r, nz)) * 0.5 + inner) * (canopy_pi / static_cast<double>(nz)), 20);
        }
    }
}

void longwave_directions(std::int32_t n, std::int32_t np, std::int32_t nz, const LayerDirectionTable& PGAP,
                         TransferTable& KDIR) {
    check_extents(n, np, nz, max_incline_slot + 1, 1);
    KDIR.fill(0.0);
    const std::int32_t floor = n + 1;
    for (std::int32_t j = 0; j <= nz; ++j) {
        // A layer emits, and takes in, with its foliage: the share 1 - P; the sky and the floor whole.
        auto foliage = [&](std::int32_t s) { return s == 0 || s == floor ? 1.0 : 1.0 - PGAP(s, j); };
        for (std::int32_t a = 0; a <= floor; ++a) {
            for (std::int32_t b = a + 1; b <= floor; ++b) {
                const double k = round(foliage(a) * foliage(b) * gap_product(PGAP, a + 1, b - 1, j), 20);
                KDIR(a, b, j) = k;
                KDIR(b, a, j) = k;
            }
        }
    }
}

namespace {

// The chain of scalc_2a; the longwave exchange factors only when LWX is given.
void radiation_tables(std::int32_t n, std::int32_t np, std::int32_t nz, std::int32_t nl, const LayerInt& FOLIAGE_TYPE,
                      const LayerReal& LAI, const LayerReal& SAI, const LayerReal& CLUMP, SurfaceTable& SIJ,
                      SurfaceTable* LWX) {
    const std::int32_t nincl = max_incline_slot + 1;
    check_extents(n, np, nz, nincl, nl);
    DirectionTable THETA, SINZ, COSZ;
    InclineTable THETAK;
    KernelTable KPROJ;
    LayerInclineTable FLEAF;
    LayerDirectionTable GPROJ, PGAP;
    TransferTable FDIR;
    kernal(np, nincl, nz, nl, THETA, THETAK, SINZ, COSZ, KPROJ);
    leaf_slope(n, nincl, nl, FOLIAGE_TYPE, THETAK, FLEAF);
    mean_proj(n, nincl, np, nz, nl, KPROJ, FLEAF, GPROJ);
    gap_prob(n, np, nz, LAI, SAI, CLUMP, GPROJ, COSZ, PGAP);
    fmatrix(n, np, nz, PGAP, FDIR);
    smatrix(n, np, nz, SINZ, COSZ, FDIR, SIJ);
    if (LWX != nullptr) {
        longwave_directions(n, np, nz, PGAP, FDIR);
        smatrix(n, np, nz, SINZ, COSZ, FDIR, *LWX);
    }
}

}  // namespace

void scalc_2a(std::int32_t n, std::int32_t np, std::int32_t nz, std::int32_t nl, const LayerInt& FOLIAGE_TYPE,
              const LayerReal& LAI, const LayerReal& SAI, const LayerReal& CLUMP, SurfaceTable& SIJ) {
    radiation_tables(n, np, nz, nl, FOLIAGE_TYPE, LAI, SAI, CLUMP, SIJ, nullptr);
}

void scalc_2a(std::int32_t n, std::int32_t np, std::int32_t nz, std::int32_t nl, const LayerInt& FOLIAGE_TYPE,
              const LayerReal& LAI, const LayerReal& SAI, const LayerReal& CLUMP, SurfaceTable& SIJ,
              SurfaceTable& LWX) {
    radiation_tables(n, np, nz, nl, FOLIAGE_TYPE, LAI, SAI, CLUMP, SIJ, &LWX);
}

}  // namespace zirta
