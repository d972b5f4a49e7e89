#include "vegetation/canopy_balance.hpp"

#include "common/constants.hpp"
#include "common/numeric.hpp"
#include "material/properties.hpp"

namespace zirta {

void bfunc(double a, double T, double& B, double& DB) {
    const double TK = round(T + tfreeze, 20);
    if (TK <= eps) {
        B = 0.0;
        DB = 0.0;
        return;
    }
    B = round(((TK * a) * TK) * TK * TK, 20);
    DB = round(4.0 * a * (TK * TK * TK), 20);
}

void qfunc(double T, double H, double s, double& Q, double& DQ, double TA) {
    Q = round(H * ((0.65 * s * T + (1.0 - 0.65 * s) * TA) - T), 20);
    DQ = round(H * (0.65 * s - 1.0), 20);
}

void output(std::int32_t n, const SurfaceTable& S, const LayerReal& B, double LS, double& R) {
    require_active_layers(n, 0, "output");
    double r = stefan_boltzmann * LS * S(n + 1, 0);
    for (std::int32_t i = 1; i <= n; ++i) r += stefan_boltzmann * B(i) * S(n + 1, i);
    R = round(r, 20);
}

void feval(std::int32_t n, const LayerBalanceInputs& in, const LayerReal& X, const CanopyExchange& ex,
           CanopyLayerBalance& out) {
    require_active_layers(n, 1, "feval");
    const SurfaceTable& SIJ = in.SIJ;
    LayerReal DQX, DRX, DBX, CSUM;
    out = CanopyLayerBalance{};
    for (std::int32_t i = 1; i <= n; ++i) {
        const double L = lvaporisation_celsius(in.TAI(i));  // at the air of the layer, not the leaf
        out.RX(i) = round(ex.EF(i) * L, 20);
        DRX(i) = round(ex.DEF(i) * L, 20);
        qfunc(X(i), ex.CHF(i), ex.SIGFHI(i), out.QX(i), DQX(i), in.TAI(i));
        bfunc(in.EPSC(i), X(i), out.BX(i), DBX(i));
    }
    // Absorbed longwave weighted by ALP, emitted through BX from both faces as column i collects it;
    // the indices as the balance of layer i reads them.
    const std::int32_t floor = n + 1;
    for (std::int32_t i = 1; i <= n; ++i) {
        double IN = 0.0;
        for (std::int32_t j = 1; j <= n; ++j) IN += out.BX(j) * SIJ(i, j);
        double c = 0.0;
        for (std::int32_t j = 1; j <= n; ++j) c += SIJ(j, i);
        c += SIJ(0, i);
        c += SIJ(floor, i);
        CSUM(i) = c;
        out.FX(i) = stefan_boltzmann *
                        (in.ALP(i) * ((in.SKYT4 * SIJ(i, 0) + in.GRT4 * SIJ(i, floor)) + IN) - CSUM(i) * out.BX(i)) +
                    (((in.A(i) + out.QX(i)) + out.RX(i)) + ex.PHEAT(i));
    }
    for (std::int32_t i = 1; i <= n; ++i) out.FX(i) = round(out.FX(i), 20);
    for (std::int32_t c = 1; c <= n; ++c) {
        for (std::int32_t r = 1; r <= n; ++r) {
            if (r != c) out.DFX(r, c) = stefan_boltzmann * in.ALP(r) * SIJ(r, c) * DBX(c);
        }
        out.DFX(c, c) =
            stefan_boltzmann * (in.ALP(c) * SIJ(c, c) - CSUM(c)) * DBX(c) + DQX(c) + DRX(c) + ex.DPHEAT(c);
        for (std::int32_t r = 1; r <= n; ++r) out.DFX(r, c) = round(out.DFX(r, c), 20);
    }
}

}  // namespace zirta
