// Energy balance of the active canopy layers at given foliage temperatures: absorbed solar, longwave
// from sky, floor and layers, emission, sensible heat to the canopy air, latent heat and the heat of
// intercepted precipitation; the residuals and their Jacobian for the Newton solve. Longwave terms
// are carried per unit Stefan-Boltzmann constant (K⁴); temperatures in °C.
#pragma once

#include <cstdint>

#include "state/mem_canopy.hpp"
#include "vegetation/canopy_arrays.hpp"

namespace zirta {

// Emission B = a TK⁴ (K⁴) of a layer at T (°C) and its derivative DB = 4 a TK³; both 0 when the
// kelvin temperature is not positive.
void bfunc(double a, double T, double& B, double& DB);

// Sensible heat Q (W/m²) a layer at T (°C) gains from its air at TA (°C) with transfer coefficient
// H (W/(m² K)) and cover s: the air between the leaves mixes 0.65 s parts leaf with air. DQ = dQ/dT.
void qfunc(double T, double H, double s, double& Q, double& DQ, double TA);

// Longwave (W/m²) reaching the floor below n layers: from the sky term LS (K⁴) and the emissions B
// of the layers, through row n+1 of S.
void output(std::int32_t n, const SurfaceTable& S, const LayerReal& B, double LS, double& R);

// What the layer balance reads that stays fixed through a temperature solve.
struct LayerBalanceInputs {
    // Longwave transfer factors between the surfaces (source, receiver): the canopy step passes the
    // reciprocal exchange factors LWX of scalc_2a, so a layer takes in from each surface what it
    // sends to it.
    const SurfaceTable& SIJ;
    const LayerReal& EPSC;  // longwave emissivity of the layer
    const LayerReal& ALP;   // its longwave absorptivity (the canopy step passes the emissivity)
    double SKYT4;           // the sky's longwave (K⁴)
    double GRT4;            // the floor's longwave (K⁴)
    const LayerReal& A;     // absorbed solar (W/m²)
    const LayerReal& TAI;   // air of the layer (°C)
};

// Residual FX(i) (W/m², the net energy layer i gains; 0 at the solution) and Jacobian
// DFX(r, c) = dFX(r)/dX(c) of the n active layers (1..3) at temperatures X (°C), with their
// emission BX (K⁴), sensible heat QX and latent heat RX (W/m²), from the fixed inputs and the
// exchange terms ex of the foliage at X (vapour flux EF and its derivative DEF, heat transfer
// coefficient CHF, layer cover SIGFHI, precipitation heat PHEAT and its derivative DPHEAT).
// Writes out.
void feval(std::int32_t n, const LayerBalanceInputs& in, const LayerReal& X, const CanopyExchange& ex,
           CanopyLayerBalance& out);

}  // namespace zirta
