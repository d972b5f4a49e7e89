#include "vegetation/radiosity.hpp"

#include <algorithm>

#include "common/numeric.hpp"
#include "vegetation/canopy_linalg.hpp"

namespace zirta {

void radiosity(std::int32_t iw, std::int32_t n, const SurfaceTable& SIJ, const SurfaceReal& PSI, SurfaceReal& SABS,
               double& FGROUND) {
    require_active_layers(n, 1, "radiosity");
    SABS.fill(0.0);
    FGROUND = 0.0;
    const std::int32_t m = n + 1;  // layers and floor
    // Surface u intercepts what the sky and the other surfaces send it, the column u of SIJ: the
    // radiation G(u) = SIJ(0, u) + sum over c of SIJ(c, u) R(c). A layer scatters the share PSI of what
    // it intercepts, half from each face (its row of SIJ shares out both faces and sums to 2), and
    // absorbs 1 - PSI; the floor scatters PSI from its one face. R(u) = w(u) G(u), w the scattering
    // per face: (1 - w S^T) R = w S(0, .).
    SurfaceMatrixSystem M;
    SurfaceReal S, R, H, E, w;
    for (std::int32_t u = 1; u <= n; ++u) w(u) = 0.5 * PSI(u);
    w(m) = PSI(m);
    for (std::int32_t u = 1; u <= m; ++u)
        for (std::int32_t c = 1; c <= m; ++c) M(u, c) = -w(u) * SIJ(c, u);
    for (std::int32_t u = 1; u <= m; ++u) M(u, u) = M(u, u) + 1.0;
    for (std::int32_t u = 1; u <= m; ++u) S(u) = w(u) * SIJ(0, u);
    // Black surfaces (w = 0) and surfaces hidden from each other behind opaque layers (SIJ = 0) give
    // rows and elements of 0: the elimination takes them (it stops only on a singular matrix), as a
    // scattering that stays below 1 keeps the system regular. R = M^-1 S, column by column.
    SurfaceMatrixSystem Minv;
    matinv(iw, m, M, Minv, LuStop::singular);
    R.fill(0.0);
    for (std::int32_t c = 1; c <= m; ++c)
        for (std::int32_t u = 1; u <= m; ++u) R(u) += Minv(u, c) * S(c);
    for (std::int32_t u = 1; u <= m; ++u) {
        double s = 0.0;
        for (std::int32_t c = 1; c <= m; ++c) s += SIJ(c, u) * R(c);
        H(u) = s;
    }
    for (std::int32_t u = 1; u <= m; ++u) E(u) = 1.0 - PSI(u);
    FGROUND = round(std::max(0.0, SIJ(0, m) + H(m)), 20);
    for (std::int32_t u = 1; u <= m; ++u) SABS(u) = round((SIJ(0, u) + H(u)) * E(u), 20);
}

}  // namespace zirta
