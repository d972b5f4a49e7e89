#pragma once

#include <cstdint>

#include "common/array.hpp"
#include "state/extents.hpp"

namespace zirta {

// The own-class records each vegetation reader has met so far in "ZIRTA_defaultvegprop.inp", kept for
// the whole run: a row is overwritten when its class is found again, never cleared between points.
// Columns are the 17 properties as stored (fractions and heights scaled as the reader stores them).
struct VegTableMemory {
    Fixed2<double, n_veg_classes, n_veg_props> DEFVEG_PRP_h{};  // canopy reader: heights in m, kept to 20 decimals
    Fixed2<double, n_veg_classes, n_veg_props> DEFVEG_PRP_l{};  // low-vegetation reader: heights in cm, kept to 10 decimals
};

// The low vegetation's water at its last interception pass, kept for the whole run: what it caught (m
// of water per record, per unit of covered ground), so that the record's later passes carry the heat of
// the same amounts; what its stores took from the air over the record (condensation less evaporation,
// the same unit; each sub-step of the land column books the mean of the rates of its two balances);
// the cover over which the stores it left lie (the point's initialisation clears it);
// and what it changed of the record's precipitation reaching the ground (m of water per unit of ground,
// in the streams of dmet1's slots 6 and 7, as the column's forcing takes them on the slope), which the
// land step adds to the record's row after the soil column.
struct LowvegMemory {
    double INTERCO = 0.0;         // liquid
    double INTERC1O = 0.0;        // snow (its water)
    double air_gain = 0.0;        // m of water per unit of covered ground, over the record
    double air_rate = 0.0;        // rate of that exchange at the latest balance (m/s per unit of ground)
    double air_rate_o = 0.0;      // and at the balance the latest sub-step ended with
    bool air_snow = false;        // the exchange draws from or adds to the held snow (else water)
    double held_cover = 0.0;      // cover (fraction) over which the stores lie; 0 when not known
    double ground_precip = 0.0;   // m of water per unit of ground, slot 6
    double ground_precip2 = 0.0;  // m of water per unit of ground, slot 7
};

}  // namespace zirta
