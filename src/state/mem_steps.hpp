#pragma once

#include <cstdint>

#include "common/array.hpp"
#include "state/extents.hpp"

namespace zirta {

// Saved time stamps of a point: rows of year, day of year, hour, minute.
using SavedTimes = Fixed2<double, max_saved_times, n_time_fields>;

// The first-step flags and values the land and open-water time steps keep between records.
struct StepMemory {
    // Land step.
    std::int32_t FIRST_TIME = 0;   // first-call flag handed to the record step of the soil column (0 = first record of a case)
    std::int32_t FIRST_SNOW = 0;   // first-call flag handed to the snowpack
    // 1 when a continuation's carry-over handed on what the time steps keep from one record to the
    // next, so that its first record goes on as the next record of the run it continues (0: a fresh
    // point, or carry-over files saved without that memory: the first record starts the steps afresh).
    std::int32_t memory_handed_on = 0;
    SavedTimes TIMEO{};  // time stamps handed to the carry-over save
    // The snow-cover type the main table shows for the latest record, which its next row keeps where
    // the cover neither thins nor goes (carried over), and a continuation's restored value of it.
    std::int32_t cover_type = 0, cover_type_before = 0;
    // Open-water step: its own copies.
    std::int32_t water_FIRST_SNOW = 0;   // first-call flag handed to the snowpack on open water
    std::int32_t water_bound_noted = 0;  // 1 once the case's water was taken within what open water can be
    SavedTimes water_TIMEO{};  // time stamps handed to the carry-over save
};

}  // namespace zirta
