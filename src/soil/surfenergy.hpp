// Energy balance terms at the top of the soil column for one pass of one sub-step: humidities and
// air densities at the surface, bulk transfer coefficients, latent and precipitation heat, the share
// of shortwave absorbed at the surface, and the flux terms of the ground surface (the top soil node
// or the snow or ice on it) and of exposed low vegetation, with their temperature derivatives.
// The one arrow from the soil column into src/vegetation: the surface balance evaluates the low
// vegetation's exchange (lowveg_met) on every pass at the foliage and ground temperatures of that pass,
// so handing it in from outside would mean a callback into the same pass; the soil keeps that include.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "state/zirta_global.hpp"

namespace zirta {

// Results of surfenergy. Coefficients in W/(m² K) unless stated.
struct SurfEnergyResults {
    double evap = 0.0;          // evaporation rate of the ground surface (m/s of liquid water)
    double hg = 0.0;            // wetness factor of the ground surface
    double pf = 0.0;            // precipitation heat coefficient of the foliage
    double pg = 0.0;            // precipitation heat coefficient of the ground
    double rf = 0.0;            // saturation mixing ratio of the foliage (kg/kg)
    double qc = 0.0;            // mixing ratio of the air at the surfaces (kg/kg)
    double rg = 0.0;            // saturation mixing ratio of the ground surface (kg/kg)
    double qa = 0.0;            // mixing ratio of the free air (kg/kg)
    double lf = 0.0;            // latent heat coefficient of the foliage (W/m²)
    double lg = 0.0;            // latent heat coefficient of the ground (W/m²)
    double sf = 0.0;            // sensible heat coefficient of the foliage
    double sg = 0.0;            // sensible heat coefficient of the ground
    double drfdt = 0.0;         // dr_f/dT of the foliage (1/K)
    double drgdt = 0.0;         // dr_g/dT of the ground (1/K)
    double swfrac = 0.0;        // fraction of the net shortwave absorbed at the ground surface
    double d = 0.0;             // humidity weighting D of the in-canopy air
    double hf = 0.0;            // wetness factor of the foliage
    double cfg = 0.0;           // longwave exchange coefficient foliage-ground (W/(m² K⁴))
    double ground_total = 0.0;  // radiative, precipitation, sensible and latent terms of the ground (W/m²)
    double foliage_total = 0.0; // the same for the foliage (W/m²)
    double dg_dts = 0.0;        // d(ground total)/dT_s
    double df_dtf = 0.0;        // d(foliage total)/d(ftemp)
    double df_dts = 0.0;        // d(foliage total)/dT_s
    double dg_dtf = 0.0;        // d(ground total)/d(ftemp)
    double latent = 0.0;        // latent heat in use (J/kg)
    double ground_latent = 0.0; // the latent heat term of the ground total (W/m²; negative: vapour leaves)
    double foliage_latent = 0.0; // the latent heat term of the foliage total (W/m²; negative: vapour leaves)
};

// Inputs of sflux.
struct SfluxIn {
    std::int32_t surface = 0;   // 0 ground, 1 foliage
    std::int32_t divisor = 1;   // divisor of the storage terms (1 within a pass, step at the record end)
    std::int32_t n = 0;         // surface temperature node
    double refl_meas = 0.0;     // measured reflected shortwave (W/m², may be mflag)
    double s_in = 0.0;          // incoming shortwave (W/m²)
    double lw_up_meas = 0.0;    // measured upwelling longwave (W/m², may be mflag)
    double lw_down = 0.0;       // downwelling longwave (W/m²)
    double swfrac = 0.0;        // absorbed-shortwave fraction
    double t = 0.0;             // own temperature (K)
    double cfg = 0.0;           // longwave exchange coefficient foliage-ground (W/(m² K⁴))
    double tc = 0.0;            // air temperature at the surfaces (K)
    double pcoef = 0.0;         // precipitation heat coefficient
    double hcoef = 0.0;         // sensible heat coefficient
    double lcoef = 0.0;         // latent heat coefficient (W/m²)
    double qc = 0.0;            // mixing ratio of the air at the surfaces
    double r_own = 0.0;         // own saturation mixing ratio
    double k_nb = 0.0;          // conductivity towards the neighbour (W/(m K))
    double t_nb = 0.0;          // neighbour temperature (K)
    double d_nb = 0.0;          // distance to the neighbour (m)
    double wet_own = 0.0;       // own wetness
    double wet_other = 0.0;     // other surface's wetness
    double ice_ref = 0.0;       // reference ice content
    double wvc_ref = 0.0;       // reference vapour content
    double moist_ref = 0.0;     // reference liquid content
    double drdt_own = 0.0;      // own dr/dT (1/K)
    double drdt_other = 0.0;    // other surface's dr/dT (1/K)
    double d = 1.0;             // humidity weighting D of the in-canopy air
};

// Results of sflux (W/m², positive towards the surface).
struct SfluxOut {
    double sw_abs = 0.0;        // absorbed shortwave
    double sw_refl = 0.0;       // reflected shortwave (negative)
    double lw_abs = 0.0;        // absorbed downwelling longwave
    double lw_out = 0.0;        // emitted, reflected and exchanged longwave
    double precip = 0.0;        // precipitation heat
    double sensible = 0.0;      // sensible heat
    double latent = 0.0;        // latent heat
    double conduction = 0.0;    // conduction from the neighbour
    double storage = 0.0;       // storage and advection (0 for the foliage)
    double total = 0.0;         // total of the terms above
    double d_own = 0.0;         // d(total)/d(own temperature) (W/(m² K))
    double d_other = 0.0;       // d(total)/d(other surface's temperature) (W/(m² K))
};

// Whether the low vegetation's foliage stands in the air, with its own energy balance: a cover and
// a configuration (icase 2 or 3) that has it above the snow or the bare ground.
bool foliage_exposed(const zirta_global& g);

// Energy terms of one surface at the given temperatures and coefficients. Reads the shared state only.
void sflux(const zirta_global& g, const SfluxIn& in, SfluxOut& out);

// The ground surface's own terms of an sflux call: its temperature t (K), exchange coefficients,
// wetness and slopes from the surface results, and the node below (conductivity k_below, temperature
// t_below, distance d_below) as its neighbour. Writes nothing shared.
void set_ground_terms(const SurfEnergyResults& res, double t, double k_below, double t_below, double d_below,
                      SfluxIn& in);

// The foliage's own terms of an sflux call: its temperature, exchange coefficients, wetness and
// slopes from the surface results, and the layer below it at t_below (K) as its neighbour. Reads the
// shared state only.
void set_foliage_terms(const zirta_global& g, const SurfEnergyResults& res, double t_below, SfluxIn& in);

// Phase letter of a snow or ice surface under air at ta (K) whose saturation vapour pressure is
// es_air (Pa): "s" (sublimation) from cold, dry air, else "m" (melt and evaporation).
const char* surface_phase(double es_air, double ta);

// Surface energy terms of pass `pass` of sub-step k (0 before the sub-steps), with n the surface
// temperature node, k_top and d_top the conductivity (W/(m K)) and distance (m) between node n and the
// node below. new_snow_density (kg/m³) is set to 0 and to the density of falling snow when snow falls.
// dmet is the forcing of the sub-step (low vegetation may lower its precipitation slots). The air
// above (g.record_step.surface_air) is kept with the forcing it was worked out from, for the later
// passes at the same forcing.
// inferred: the message file "inferred.out", or null when no file is open; a top temperature below
// 35.9 K writes its line there in single-point mode, the first time a record meets it.
// Writes ftemp (from the foliage node, the cover at the buried foliage's height, or the air without
// exposed foliage), uaf, chnf, meltfl and ptemp; the record step's surface_air; the kept humidity of
// the top soil node and Magnus result of node n (column_memo); error_code and error_type when the top
// temperature fails, and the record step's top_remark_record and top_remark_point when it notes it;
// etl, the transpiration the roots give (0 without exposed foliage); with exposed low vegetation, what
// lowveg_met writes (uaf, rsl, frl, trmlm; at k = pass = 0 also stll, stls, lowveg and the record's
// precipitation type codes in met).
void surfenergy(zirta_global& g, std::int32_t k, std::int32_t pass, std::int32_t n, double k_top, double d_top,
                double& new_snow_density, Forcing& dmet, SurfEnergyResults& res, std::ostream* inferred);

}  // namespace zirta
