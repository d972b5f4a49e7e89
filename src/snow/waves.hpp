// Melt-water waves in the snowpack: the wave table, the travel of a wave's wetting front down the
// pack by the kinematic-wave law (flux proportional to the N-th power of the effective saturation),
// and the outflow of the waves at the base. All work on g.snowpack; a front that breaks the law's
// bounds raises the snow failure (error_type 4, error_code 1) and the step goes on.
#pragma once

#include "state/zirta_global.hpp"

namespace zirta {

// Quantities of a wave with flux coefficient C and exponent N (times in TIMESTP units, cm):
// the depth reached after elapsed time t by a lone front of volume V,
double free_front_depth(double C, double N, double V, double t);
// the elapsed time at which such a front reaches depth z,
double free_arrival_time(double C, double N, double V, double z);
// the water still above depth z at elapsed time t of a wave whose front has passed z.
double draining_volume(double C, double N, double z, double t);

// Deletes row I of the wave table; rows after it move up and the count n drops by 1.
void removewave(zirta_global& g, int32 I, int32& n);
// Merges wave J (= I + 1) into wave I: mode 1 in transit, mode 2 at the base at the absolute time t.
void collide(zirta_global& g, int32 I, int32 J, int32 mode, double t);
// Merge pass after a new wave: the newest wave may not reach the base before the one before it.
void checkwaves(zirta_global& g);
// Depth (cm) the front of wave i has reached after elapsed time t.
double depth(zirta_global& g, int32 i, double t);
// Elapsed time at which the front of wave i, of volume V, reaches the base of the pack.
double bottom(zirta_global& g, int32 i, double V);
// Liquid water A (cm) left to travel becomes a wave, or joins the wave before the newest.
void new_wave(zirta_global& g, double A);
// Water the waves still carry at the pack's running time TOTTIM (cm of water): what an arrived wave
// has not drained, and the whole volume of a wave still on its way.
double water_in_waves(const SnowpackMemory& s);
// Water leaving the base of the pack through the waves in this step, added to OUT (cm of water),
// less what left the pack already (drained_ahead, which the step spends), then taken out of RAIN2 and
// SWE. budget receives the adjustments the bookkeeping makes.
void shoveout(zirta_global& g, double& OUT, SnowWaterBudget& budget);

}  // namespace zirta
