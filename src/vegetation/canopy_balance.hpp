// Energy balance of the active canopy layers at given foliage temperatures: absorbed solar, longwave
// from sky, floor and layers, emission, sensible heat to the canopy air, latent heat and the heat of
// intercepted precipitation; the residuals and their Jacobian for the Newton solve. Longwave terms
// are carried per unit Stefan-Boltzmann constant (K⁴); temperatures in °C.
#pragma once

#include <cstdint>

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

// Residual FX(i) (W/m², the net energy layer i gains; 0 at the solution) and Jacobian
// DFX(r, c) = dFX(r)/dX(c) of the n active layers (1..3) at temperatures X (°C), with their
// emission BX (K⁴), sensible heat QX and latent heat RX (W/m²). Inputs: SIJ the longwave transfer
// factors between the surfaces (the canopy step passes the reciprocal exchange factors LWX of
// scalc_2a, so a layer takes in from each surface what it sends to it), EPSC and ALP the longwave
// emissivity and absorptivity (the canopy step passes the emissivity for both), SKYT4 and GRT4 the sky's and the floor's longwave
// (K⁴), A the absorbed solar (W/m²), EF the vapour flux (kg/(m² s), negative for loss) and DEF its
// derivative, CHF the heat transfer coefficient (W/(m² K)), SIGFHI the layer cover, TAI the layer
// air (°C), PHEAT the precipitation heat (W/m²) and DPHEAT its derivative.
void feval(std::int32_t n, const SurfaceTable& SIJ, const LayerReal& X, const LayerReal& EPSC, const LayerReal& ALP,
           double SKYT4, double GRT4, LayerReal& BX, const LayerReal& A, LayerReal& QX, LayerReal& RX,
           const LayerReal& EF, const LayerReal& DEF, const LayerReal& CHF, const LayerReal& SIGFHI, LayerReal& FX,
           LayerMatrix& DFX, const LayerReal& TAI, const LayerReal& PHEAT, const LayerReal& DPHEAT);

}  // namespace zirta
