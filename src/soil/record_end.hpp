// Closing of a record of the soil column: snow and cover temperatures capped at the melting point,
// the phase of nodes left on the wrong side of freezing settled, frost heave of the node depths,
// the previous-step copies, the record's surface flux series, the melt energy, the pond and the
// column water.
#pragma once

#include <cstdint>

#include "soil/surfenergy.hpp"
#include "state/zirta_global.hpp"

namespace zirta {

struct RecordEndIn {
    std::int32_t n_top;             // node whose temperature is the surface temperature
    double k_top, d_top;            // conductivity (W/(m K)) and distance (m) to the node below it
    const SurfEnergyResults& res;   // final surface-energy evaluation of the record
    double melt_sg, melt_lg;        // sensible and latent coefficients kept at the last sub-step for a cover
    double melt_qc, melt_rg;        // air and saturation mixing ratios kept with them
    double melt_energy;             // heat that holding the cover at the melting point took (J/m²)
    double supply;                  // supply rate into the top soil node (m/s)
    double rain;                    // rain rate on bare soil (m/s)
    double tcum_entry;              // duration of the infiltration event when the record began (s)
    double passed_down;             // heat a cover held at the melting point passed down to the node under
                                    // it beyond what its snow could take, in the last sub-step (W/m²)
};

// Runs after the last sub-step; writes the foliage's reflected shortwave and upwelling longwave
// (W/m², 0 without exposed or buried low vegetation). Writes what settle_node_phase and frost_heave
// write, toptemp, the old level (too, woo, ioo, phoo, smoo, storll, storls, the record step's AIRO),
// row iw of the flux series (sdown, sup, irdown, irup, pheat1, sheat, lheat, cheat, cheat1,
// evap_heat, lheatf), melt(iw), hpond (rounded), ponding(iw), tot_moist(iw), a missing reflected
// shortwave of dmet1(iw, ·) before a measured one, and the record step's INFL_CUM and TCUM. Returns the
// water (m) that nodes settling as their ice thawed pressed out (frost_heave), which runs off.
double close_record(zirta_global& g, const RecordEndIn& in, double& reflected_out, double& upwelling_out);

// A missing reflected shortwave of forcing row `row` followed by a measured one in the row after it
// (a row not built yet counts as measured) becomes the ground albedo times the incoming shortwave, so
// that the increments of the record after it are defined. A record's end fills its own row so where
// a record follows it (close_record).
void fill_reflected_before(zirta_global& g, std::int32_t row);

// Node closing: STCALC takes the node temperatures, snow and cover nodes are capped at the melting
// point, and a soil node left with liquid water below it freezes completely (with ice at or above
// it thaws completely), keeping its water. Returns whether the column needs a heave
// update (a soil node holds ice or held it at its previous update). Writes the record step's STCALC,
// and stt, ice, soil_moist and phead of the nodes it settles.
bool settle_node_phase(zirta_global& g);

// Node i of a fresh column at its start temperature, in the phase a record's end leaves it: the water of
// a soil node below the melting point all ice, none of it liquid. (Started liquid at its temperature, the
// water froze in the first record, and the latent heat of its freezing warmed the node: a measured frozen
// column stood at the melting point after its first record.) The temperature stays as given. Writes
// soil_moist and ice (rounded to 10 decimals) of node i.
void start_in_settled_phase(zirta_global& g, std::int32_t i);

// Frost heave: node thicknesses grow with the ice gained since their previous update (never below
// their ice-free thickness) and the nodes below a thickened node move down by half of each
// neighbour's growth; the top soil node stays. Once no node is thicker than ice-free, the
// ice-free geometry is restored exactly. Writes delzs and nz, the record step's heave_ice, and
// soil_moist, ice, wvc and phead of a node whose thickness changes. A node that thins holds its water
// in the narrower pores up to its highest content; returns what lay beyond it (m of water), which
// leaves the column.
double frost_heave(zirta_global& g);

// Water stored in the soil nodes (types up to 25) over their thicknesses, m of liquid water: the
// liquid, the ice as the liquid it holds (ρ_i/ρ_w at the node temperature) and the vapour.
struct ColumnStore {
    double liquid = 0.0, ice = 0.0, vapour = 0.0;
    double total() const { return liquid + ice + vapour; }
};
ColumnStore column_store(const zirta_global& g);

}  // namespace zirta
