// Thermal parameters of the column: conductivity and volumetric heat capacity of every soil node
// (mode 1), and of the snow-and-ice cover on the ground (mode 2).
#pragma once

#include <cstdint>

#include "state/soil_columns.hpp"
#include "state/zirta_global.hpp"

namespace zirta {

// Material classes without a conductivity law of their own: their nodes conduct by the dry thermal
// conductivity the layer is given (nsoilp column 6), which set-up requires.
inline bool conducts_by_dry_conductivity_only(std::int32_t cls) {
    return cls == soil_class::first_material || (cls >= soil_class::material_22 && cls <= soil_class::material_24) ||
           cls == soil_class::material_28 || cls == soil_class::material_29;
}

// The heat constants of soil node i's solids from its class, node type and property row; kept in
// its soil law by set_soil_law (soil/soil_water.hpp).
SolidsLaw solids_law(const zirta_global& g, std::int32_t i);

// mode 1: grthcond (W/(m K)) and grspheat (J/(m³ K)) of soil nodes 1..nnodes from their temperature,
//         water, ice and vapour and their soil properties; rhov and rhoda are the vapour and dry-air
//         densities (kg/m³) of each node.
// mode 2: km and sphm of the snow-and-ice cover from the old snowpack (hsaccum, sdens of the previous
//         record, else fallback_snow_density), the record's new snow (newsd at new_snow_density) and
//         the ice layer hi; cover_density returns its mean density (kg/m³).
// cover_density is 0 in every other case; another mode changes nothing else. node_count is not read.
// Writes grthcond and grspheat of the soil nodes (mode 1), km and sphm (mode 2).
void th_param(zirta_global& g, std::int32_t mode, std::int32_t node_count, double new_snow_density,
              double fallback_snow_density, const RealC& rhov, const RealC& rhoda, double& cover_density);

}  // namespace zirta
