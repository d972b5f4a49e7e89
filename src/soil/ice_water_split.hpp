// Re-division of a soil node's water between liquid and ice after the heat pass has set its new
// temperature, holding the node's total water mass at what it holds before the split, followed by
// the node's vapour content.
#pragma once

#include <cstdint>

#include "state/soil_columns.hpp"
#include "state/zirta_global.hpp"

namespace zirta {

// What the heat pass hands over for one node: its state before the update and the correction.
struct IceWaterSplitIn {
    double t_start;      // temperature at the start of the sub-step (K)
    double x;            // correction applied by the pass, after the correction limit (K)
    double dthetai_dt;   // ice derivative of the node from the assembly (1/K)
    double theta_w;      // liquid water before the update
    double theta_i;      // ice before the update
    double dz;           // control-volume thickness (m)
    // The heat the pass's balance held for a phase change: the node's volumetric heat capacity
    // (J/(m³ K); 0 leaves the phase change unbounded by heat) and the ice derivative (1/K, magnitude)
    // that the row of the node carried as latent heat (0 when the row had no latent term).
    double heat_capacity = 0.0;
    double latent_slope = 0.0;
};

// Node i (a soil node of type up to 25) after stt(i) has been set. Writes ice, soil_moist, phead
// where the phase change needs it, possibly stt (to the freezing point when ice appears or
// vanishes), and wvc; sets ice_flag to 1 when the node ends with ice. The pore air's densities are
// left to the node update that follows the pass, which sets them for every soil node.
void ice_water_split(zirta_global& g, std::int32_t i, const IceWaterSplitIn& in,
                     const Fixed1<double, n_forcing>& forcing, std::int32_t& ice_flag);

// Whether node i holds a water body's water (class 26 named "WA"): pure water, which freezes and
// thaws at the melting point alone.
inline bool is_water_body_node(const zirta_global& g, std::int32_t i) {
    return g.ntype(i) == soil_class::water && g.node_type(i) == "WA";
}

// Water node i after stt(i) has been set: the heat the pass put into it beyond the melting point
// (its departure from it, and the latent heat its row held for the correction x, in.latent_slope
// the ice derivative the row carried) turns ice into liquid or liquid into ice at the melting point,
// volume for volume, so that the node stays as full as it was (the water body gives or takes what the
// ice's expansion displaces); what the phase the node holds cannot take changes its temperature. Writes
// ice, soil_moist and stt; sets ice_flag to 1 when the node ends with ice. Its head and vapour stay.
void water_split(zirta_global& g, std::int32_t i, const IceWaterSplitIn& in, std::int32_t& ice_flag);

}  // namespace zirta
