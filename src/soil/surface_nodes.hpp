// The two node sweeps of the record step: the preparation before the sub-steps (old time level of
// every node, kind, height and starting state of the surface nodes of the record's configuration,
// pore-air state of the soil nodes) and the update after the surface terms of every pass.
#pragma once

#include <cstdint>

#include "state/zirta_global.hpp"

namespace zirta {

// Pore-air state of soil node i at the forcing dmet: vapour and dry-air densities and the
// liquid-equivalent vapour content with its derivatives (record-step work arrays); an air-layer
// node also gets its vapour content. Writes the record step's rhov, rhoa, q, q_t and q_psi of node i,
// stt(i) (a temperature of 0 becomes 1 K) and, of an air-layer node, wvc(i).
void node_air_state(zirta_global& g, std::int32_t i, const Fixed1<double, n_forcing>& dmet);

// Preparation sweep, once per record after icase and NTEMP are set. snow_porosity becomes the
// vapour content of a cover node, r = 1/step, first_fresh marks the first record of a fresh start.
// Returns the top node (whose temperature is the surface temperature) and the head of node ntot.
// Writes the record step's old level (t_o, ice_o, vap_o, psi_o, theta_o), its copies of the soil
// nodes (grthcond_c, grspheat_c, source_c, sink_c, sinkr_c), z, km_c and the pore air; the surface
// nodes' node_type, stt, ice, wvc and phead (too of a cover or vegetation node that starts); stt of
// snow and cover nodes from STCALC; ftemp, km and toptemp; and clears source, sink and sinkr.
void prepare_nodes(zirta_global& g, const Fixed1<double, n_forcing>& dmet, double snow_porosity, double r,
                   bool first_fresh, std::int32_t& n_top, double& psi_top);

// Update sweep after the surface terms of a pass, with the vapour rate jv (m/s) of the record's
// surface water. Recomputes the column's total ice (record-step TOTICE) and the head of node ntot.
// Writes the record step's pore air (as node_air_state) and TOTICE; the surface nodes' stt, ice, wvc
// and phead; ftemp and toptemp.
void update_nodes(zirta_global& g, const Fixed1<double, n_forcing>& dmet, double jv, double& psi_top);

}  // namespace zirta
