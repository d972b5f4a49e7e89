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

void feval(std::int32_t n, const SurfaceTable& SIJ, const LayerReal& X, const LayerReal& EPSC, const LayerReal& ALP,
           double SKYT4, double GRT4, LayerReal& BX, const LayerReal& A, LayerReal& QX, LayerReal& RX,
           const LayerReal& EF, const LayerReal& DEF, const LayerReal& CHF, const LayerReal& SIGFHI, LayerReal& FX,
           LayerMatrix& DFX, const LayerReal& TAI, const LayerReal& PHEAT, const LayerReal& DPHEAT) {
    require_active_layers(n, 1, "feval");
    LayerReal DQX, DRX, DBX, CSUM;
    BX.fill(0.0);
    QX.fill(0.0);
    RX.fill(0.0);
    FX.fill(0.0);
    DFX.fill(0.0);
    for (std::int32_t i = 1; i <= n; ++i) {
        const double L = lvaporisation_celsius(TAI(i));  // at the air of the layer, not the leaf
        RX(i) = round(EF(i) * L, 20);
        DRX(i) = round(DEF(i) * L, 20);
        qfunc(X(i), CHF(i), SIGFHI(i), QX(i), DQX(i), TAI(i));
        bfunc(EPSC(i), X(i), BX(i), DBX(i));
    }
    // Absorbed longwave weighted by ALP, emitted through BX from both faces as column i collects it;
    // the indices as the balance of layer i reads them.
    const std::int32_t floor = n + 1;
    for (std::int32_t i = 1; i <= n; ++i) {
        double IN = 0.0;
        for (std::int32_t j = 1; j <= n; ++j) IN += BX(j) * SIJ(i, j);
        double c = 0.0;
        for (std::int32_t j = 1; j <= n; ++j) c += SIJ(j, i);
        c += SIJ(0, i);
        c += SIJ(floor, i);
        CSUM(i) = c;
        FX(i) = stefan_boltzmann * (ALP(i) * ((SKYT4 * SIJ(i, 0) + GRT4 * SIJ(i, floor)) + IN) - CSUM(i) * BX(i)) +
                (((A(i) + QX(i)) + RX(i)) + PHEAT(i));
    }
    for (std::int32_t i = 1; i <= n; ++i) FX(i) = round(FX(i), 20);
    for (std::int32_t c = 1; c <= n; ++c) {
        for (std::int32_t r = 1; r <= n; ++r) {
            if (r != c) DFX(r, c) = stefan_boltzmann * ALP(r) * SIJ(r, c) * DBX(c);
        }
        DFX(c, c) = stefan_boltzmann * (ALP(c) * SIJ(c, c) - CSUM(c)) * DBX(c) + DQX(c) + DRX(c) + DPHEAT(c);
        for (std::int32_t r = 1; r <= n; ++r) DFX(r, c) = round(DFX(r, c), 20);
    }
}

}  // namespace zirta
