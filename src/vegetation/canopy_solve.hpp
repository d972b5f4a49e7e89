// Newton solve of the foliage temperatures of the active canopy layers: each pass refreshes the
// interception and exchange terms at the current temperatures, evaluates the layer balances and
// takes one Gauss-Newton step; at most 10 passes.
#pragma once

#include <cmath>
#include <cstdint>

#include "common/numeric.hpp"
#include "state/zirta_global.hpp"
#include "vegetation/canopy_arrays.hpp"
#include "vegetation/canopy_balance.hpp"
#include "vegetation/canopy_linalg.hpp"

namespace zirta {

inline constexpr std::int32_t canopy_pass_limit = 10;
inline constexpr double canopy_step_tolerance = 0.01;  // °C, summed over the layers

struct CanopySolveResult {
    std::int32_t passes = 0;  // passes made (refresh calls); feval ran once more than this
    bool converged = false;
};

// Solves FX(X) = 0 for the n active layers (1..3) from the start values in X (°C). refresh() is
// called at the start of every pass, at the current X, and is expected to rewrite the exchange terms
// ex (the canopy step passes its interception and exchange step here); feval then gives the balance
// out, and solve the step DX, added to X to 15 decimals. A pass whose steps sum to at most 0.01 in
// magnitude ends the solve, unless it is the 10th: at the pass limit the layers take their air
// temperature in.TAI, g.error_code becomes 1 and g.error_type 2. A last feval at the final X leaves
// out for those temperatures. The normal matrix goes through the element check of ludcmp (record
// g.iw). Writes X, out, and on failure error_code and error_type.
template <class Refresh>
CanopySolveResult canopy_temperature_solve(zirta_global& g, std::int32_t n, Refresh&& refresh,
                                           const LayerBalanceInputs& in, LayerReal& X, const CanopyExchange& ex,
                                           CanopyLayerBalance& out) {
    require_active_layers(n, 1, "canopy_temperature_solve");
    CanopySolveResult res;
    for (;;) {
        ++res.passes;
        refresh();
        feval(n, in, X, ex, out);
        LayerReal DX;
        solve(g.iw, n, out.FX, out.DFX, DX);
        double err = 0.0;
        for (std::int32_t k = 1; k <= n; ++k) err += std::fabs(DX(k));
        for (std::int32_t k = 1; k <= n; ++k) X(k) = round(X(k) + DX(k), 15);
        // The limit is tested first: a 10th pass fails even when its step met the tolerance.
        if (res.passes >= canopy_pass_limit) {
            for (std::int32_t k = 1; k <= n; ++k) X(k) = in.TAI(k);
            g.error_code = 1;
            g.error_type = 2;
            break;
        }
        if (err <= canopy_step_tolerance) {
            res.converged = true;
            break;
        }
    }
    feval(n, in, X, ex, out);
    return res;
}

}  // namespace zirta
