#pragma once

#include <cstdint>

#include "common/array.hpp"

namespace zirta {

inline constexpr std::int32_t max_waves = 100;  // rows of the melt-water wave table
inline constexpr std::int32_t n_wave_cols = 5;
// Columns of a wave-table row. Times are in the pack's time unit (TIMESTP per record), lengths in cm.
inline constexpr std::int32_t WAVE_BORN = 1;    // minus the running time of the pack when the wave was made
inline constexpr std::int32_t WAVE_DEPTH = 2;   // pack depth at creation: the depth the front travels
inline constexpr std::int32_t WAVE_VOLUME = 3;  // liquid water of the wave, cm of water
inline constexpr std::int32_t WAVE_TRAVEL = 4;  // travel time of the front to the base (0: arrived at once)
inline constexpr std::int32_t WAVE_FROZEN = 5;  // -1 without a frozen part, else the time that encodes it

// The water the pack gained, lost and moved in its last step, cm of water, so that its budget can be
// checked: store_after = store_before + snowfall + rain − outflow − sublimation − erosion + the
// adjustments (each the change it made to the store SWE + RAIN2).
struct SnowWaterBudget {
    double store_before = 0.0, store_after = 0.0;  // SWE + RAIN2 at the start and the end of the step
    double snowfall = 0.0, rain = 0.0;            // as the mass balance takes them
    double outflow = 0.0;                         // 100 × vsmelt: the water handed to the ground
    double frozen_out = 0.0;                      // 100 × vsfrozen: of it, the ice of a pack too thin to stay
    double sublimation = 0.0, erosion = 0.0;      // taken out of SWE with the depth they remove
    double measured = 0.0;      // SWE reset from a measured depth
    double zeroing = 0.0;       // a pack zeroed by a negative depth or water equivalent, or without water
    double empty_outflow = 0.0; // outflow that found no SWE to come out of
    double rounding = 0.0;      // the 10-decimal rounding of SWE, RAIN2 and vsmelt
    double melt = 0.0;          // water melted at the top and the base of the pack (not a term of the residual:
                                // it stays in SWE or leaves with the outflow)
    // What the pack gives account of: 0 to round-off.
    double residual() const {
        return store_after - store_before -
               (snowfall + rain - outflow - sublimation - erosion + measured + zeroing + empty_outflow + rounding);
    }
};

// The five depth changes of the last step (cm of snow), and its depths at the start and after the
// mass balance and outflow (before a thin pack is removed), as the snow table shows them.
struct SnowStepAmounts {
    double abot = 0.0;   // snow melted at the bottom
    double meta = 0.0;   // compaction (decrease of depth)
    double add = 0.0;    // depth of new snow
    double dwind = 0.0;  // snow removed by the wind
    double atop = 0.0;   // snow melted or sublimated at the top
    double sdold = 0.0;  // depth at the start of the step
    double sd = 0.0;     // depth after the mass balance and the bottom outflow
    double squeezed = 0.0;  // water beyond what the densest pack of its depth holds, leaving it at its
                            // base with the step's outflow (cm of water)
};

// The snowpack's own state between records. Depths cm, water cm of water, densities g/cm³, times in
// TIMESTP units (360 per hour of record).
struct SnowpackMemory {
    // ---- kept from one record to the next, copied to sn_stat and sn_istat for the carry-over ----
    double SD = 0.0;         // depth of the pack
    double RHO = 0.0;        // bulk density
    double SWE = 0.0;        // water equivalent
    double SDOLD = 0.0;      // depth at the start of the step
    double MAXWET = 0.0;     // depth of the wetted part
    double MAXWETOLD = 0.0;  // MAXWET at the start of the previous step
    double VD = 0.0, VW = 0.0;  // mean grain volume of the dry and the wet part, cm³
    double TOTTIM = 0.0;     // running time of the current pack
    double TEMPHIST = 0.0;   // mean cold of a freezing period, degrees below 0 °C
    double PHIE = 0.0;       // effective porosity
    double SWI = 0.0;        // irreducible water saturation
    double RAIN2 = 0.0;      // rain of the step, held with SWE in the pack's water store, cm of water
    double DEND = 0.0, SPH = 0.0;  // dendricity and sphericity, 0..1
    std::int32_t TIMS = 0;     // freezing steps counted in TEMPHIST
    std::int32_t SMWAVES = 0;  // waves in the wave table
    // ---- kept from one record to the next within the run, not saved ----
    double N = 3.3;          // exponent of the kinematic flux law
    double D = 0.0;          // mean grain diameter, cm
    double KAPPA = 0.0;      // flux coefficient of the kinematic wave law
    double XF = 0.0;         // depth of the freezing front below the top of the pack
    double WATERHELD = 0.0;  // liquid water held at irreducible saturation
    double DCOLD = 0.0;      // grain diameter left by the previous step's grain update
    std::int32_t TIMESTP = 0;  // step length: integer part of timstep × 360
    Fixed2<double, max_waves, n_wave_cols> WAVE{};  // melt-water waves in the pack, oldest first
    double drained_ahead = 0.0;  // water of the waves that left the pack already, squeezed out of it at
                                 // its densest: their drainage gives that much less (cm of water)

    // ---- work and results of the latest step ----
    double A = 0.0;          // liquid water entering the pack in the step
    double AT = 0.0;         // top melt water of the step
    SnowStepAmounts amounts;  // last step's depth changes
    SnowWaterBudget budget;   // last step's water budget
    std::int64_t failures = 0;  // snow failures raised since the case's pack started
};

}  // namespace zirta
