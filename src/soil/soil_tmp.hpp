// One Newton pass of the heat equation of the column: the soil nodes and the surface nodes of the
// record's configuration, Crank-Nicolson in time (the current pass against the start of the
// sub-step), with latent heat of ice, liquid and vapour changes, heat carried by the water fluxes,
// and the surface fluxes at the top. After the temperature update each soil node's water is
// re-divided between liquid and ice and its vapour recomputed.
#pragma once

#include <cstdint>
#include <limits>

#include "state/mem_pass_work.hpp"
#include "soil/tridiag.hpp"
#include "state/zirta_global.hpp"

namespace zirta {

// Arguments of one pass, in order. "o" marks values at the start of the sub-step, which the record
// step keeps; arrays run over the temperature nodes 1..ntemp.
struct SoilTmpArgs {
    std::int32_t ntemp;            // number of temperature nodes
    std::int32_t ice_flag;         // out: 1 when a soil node holds ice after its split
    double km_o;                   // cover conductivity (W/(m K))
    double sphm_o;                 // cover heat capacity (J/(m³ K))
    double ground_flux;            // G, net heat flux into the ground surface (W/m²)
    double foliage_flux;           // F, net heat flux into the low-vegetation foliage (W/m²)
    double dground_dts;            // dG/dT of the ground surface
    double dfoliage_dtf;           // dF/dT of the foliage
    double dfoliage_dts;           // dF/dT of the ground surface
    double dground_dtf;            // dG/dT of the foliage
    double sigfl_o;                // cover of the low vegetation
    double cover_density;          // mean density of the snow or ice cover (kg/m³)
    // Heat the snow of the cover can still take over the sub-step, melting (J/m²): what a cover held at
    // the melting point has beyond it passes down to the node under it, the snow being gone.
    double cover_snow_heat = std::numeric_limits<double>::infinity();
    double airo;                   // air temperature of the last sub-step of the previous record (K)
    const Fixed1<double, n_forcing>& forcing;  // sub-step forcing
    const ColumnArray& grthcond_o;
    const ColumnArray& grspheat_o;
    const ColumnArray& z;          // node elevations (m)
    const ColumnArray& dz;         // control-volume thicknesses (m)
    const ColumnArray& stt_o;
    const ColumnArray& ice_o;
    const ColumnArray& wvc_o;
    const ColumnArray& flowu_o;
    const ColumnArray& flowl_o;
    const ColumnArray& fv1_o;
    const ColumnArray& sink_o;
    const ColumnArray& source_o;
    const ColumnArray& phead_o;
    const ColumnArray& soil_moist_o;
    const ColumnArray& qv;         // liquid-equivalent vapour content
    const ColumnArray& dqv_dt;     // its temperature derivative (1/K)
    const ColumnArray& rhov;       // pore-air vapour density (kg/m³): the cover node's
    double resid_max;              // out: largest residual magnitude (W/m²), 10 decimals
    double dt_max;                 // out: largest soil-node correction as solved (K)
    double resid_signed;           // out: the residual of largest magnitude
    std::int32_t pass;             // pass number, 0 = first of the sub-step
};

// Depth factor of the temperature rate limit of every soil node below the top (1 at the surface,
// 0.1 from 1 m down), from the node elevations: set at each record's start, as they change only at
// its end (frost heave). Writes the record step's rate_depth of nodes 1..nnodes-1.
void rate_limit_depths(zirta_global& g);

// One pass over the temperature nodes 1..ntemp. Writes stt of those nodes, tmelt(iw), what
// ice_water_split writes of each soil node that holds soil water and what water_split writes of each
// water-body node (ice, soil_moist, stt); the record step's heat_start (at a sub-step's first pass,
// or when it is not current) and kept water properties (node_water); the kept humidities and Magnus
// results of column_memo; the outputs of s and the rows and solution of w (the record step's
// heat_work, as the record step passes it).
void soil_tmp(zirta_global& g, SoilTmpArgs& s, SoilTmpWork& w);

// The snow or ice cover node's energy terms over the sub-step (J/m²) at the present state, as its row
// of the heat pass weighs them: what its surface takes in, what it conducts from the vegetation
// above it and into the soil below it, the heat of what crosses its faces and of its refreezing; and
// its heat capacity over its control volume (J/(m² K)); and what its row leaves unspent beyond the
// change of its heat since the sub-step's start (J/m²): held at the melting point, the heat that melts
// its snow or ice. All 0 without a cover node.
struct CoverTerms {
    double surface = 0.0, from_above = 0.0, to_ground = 0.0, mass_heat = 0.0, capacity = 0.0, unspent = 0.0;
};

// Whether the snow or ice cover node of the pass is held at the melting point: it has reached it and
// its row would warm it further. Reads the shared state only.
bool cover_held(const zirta_global& g, std::int32_t cover_node, double residual);

// The cover node's terms of pass s at the present state. Writes only the cover node's kept water
// properties (the record step's node_water).
CoverTerms cover_terms(zirta_global& g, const SoilTmpArgs& s);

}  // namespace zirta
