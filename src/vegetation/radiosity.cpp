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
    // radiation G(u) = SIJ(0, u) + sum over c of SIJ(c, u) R(c), and it sends out R(u) = PSI(u) G(u):
    // (1 - PSI S^T) R = PSI S(0, .).
    SurfaceMatrixSystem M, Minv;
    SurfaceReal S, R, H, E;
    for (std::int32_t u = 1; u <= m; ++u)
        for (std::int32_t c = 1; c <= m; ++c) M(u, c) = -PSI(u) * SIJ(c, u);
    for (std::int32_t u = 1; u <= m; ++u) M(u, u) = M(u, u) + 1.0;
    for (std::int32_t u = 1; u <= m; ++u) S(u) = PSI(u) * SIJ(0, u);
    matinv(iw, m, M, Minv);
    for (std::int32_t c = 1; c <= m; ++c)
        for (std::int32_t u = 1; u <= m; ++u) R(u) = R(u) + Minv(u, c) * S(c);
    for (std::int32_t u = 1; u <= m; ++u) {
        double s = 0.0;
        for (std::int32_t c = 1; c <= m; ++c) s += SIJ(c, u) * R(c);
        H(u) = s;
    }
    // A layer scatters from both faces, the floor from one.
    for (std::int32_t u = 1; u <= n; ++u) E(u) = 1.0 - 2.0 * PSI(u);
    E(m) = 1.0 - PSI(m);
    FGROUND = round(std::max(0.0, SIJ(0, m) + H(m)), 20);
    for (std::int32_t u = 1; u <= m; ++u) SABS(u) = round((SIJ(0, u) + H(u)) * E(u), 20);
}

}  // namespace zirta
