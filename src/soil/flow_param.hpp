// Transport coefficients of the soil column for the next pass of the water and heat solvers: per node
// the moisture capacity, the hydraulic, vapour and thermal-liquid conductivities; per face the
// hydraulic conductance; per node the net water flux, the latent heat of the vapour flux and the
// heat-capacity fluxes; and the drainage at the bottom of the column.
#pragma once

#include <cstdint>

#include "state/zirta_global.hpp"

namespace zirta {

// Writes dsmdh, khl, khu, vin, fv1, flowu, flowl of nodes 1..ntot (each rounded to 20 decimals); takes
// a soil node at 0 K at 1 K (stt); refreshes the nodes' kept water properties (record_step.node_water)
// and works in record_step.flow_work. In stages: what the stages leave unset is cleared; the
// coefficients of each soil node; the drainage at the bottom; the faces of the column.
//  first_node  nnodes: refresh the top node only (every face array stays 0); 1: the whole column
//  nface       number of nodes of the face loop (soil plus solved surface nodes)
//  infil       infiltration rate into the top soil node (m/s, downward positive)
//  supply2     second surface water rate into the top soil node (m/s, downward positive)
//  melt_base   melt water of the sub-step leaving the snow or ice cover at its base (m)
//  z, d        node elevations and thicknesses (m), soil and surface nodes
// Results: drainage at the bottom of the column (m/s, upward positive, not rounded) and the hydraulic
// conductivity (m/s), isothermal vapour conductivity (m/s) and thermal vapour conductivity
// (m²/(s K)) of the top soil node.
void flow_param(zirta_global& g, std::int32_t first_node, std::int32_t nface, double infil, double supply2,
                double melt_base, const RealC& z, const RealC& d, double& drainage, double& k_top,
                double& kvpsi_top, double& kvt_top);

}  // namespace zirta
