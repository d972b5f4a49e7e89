// How foliage exchanges heat with the air and holds it, one rule for the canopy's layers and the low
// vegetation.
#pragma once

namespace zirta {

// Faces of a leaf or stem area that give heat to the air.
inline constexpr double leaf_faces = 2.0;

// A leaf's heat capacity per unit of its (one-sided) area (J/(m² K)): dry mass per area times
// (c_water / dry matter content + c_dry - c_water), 0.05 kg/m² and 0.27 for a grass leaf, c_dry
// 2814 J/(kg K) (Michaletz et al. 2015; Jayalakshmy and Philip 2010).
inline constexpr double leaf_heat_capacity = 700.0;

// Sensible heat coefficient of foliage (W/(m² K)): both faces of its leaf and stem area (m²/m²) give
// heat to the air, each through the boundary layer of one leaf face, at the wind among the leaves u
// (m/s), the air's density rho (kg/m³), the leaf transfer coefficient ch (per unit of area over
// which the foliage stands, its cover included) and the air's specific heat cp (J/(kg K)).
inline double leaf_sensible_coefficient(double leaf_area, double stem_area, double u, double rho, double ch,
                                        double cp) {
    return leaf_faces * (leaf_area + stem_area) * u * rho * ch * cp;
}

}  // namespace zirta
