#pragma once

#include <cstdint>

#include "common/array.hpp"

namespace zirta {

// The first-step flags and values the land and open-water time steps keep between records.
struct StepMemory {
    // Land step.
    std::int32_t FIRST_TIME = 0;   // first-call flag handed to the record step of the soil column (0 = first record of a case)
    std::int32_t FIRST_SNOW = 0;   // first-call flag handed to the snowpack
    Fixed2<double, 15, 4> TIMEO{};  // time stamps handed to the carry-over save (year, day, hour, minute)
    // Open-water step: its own copies.
    std::int32_t water_FIRST_SNOW = 0;   // first-call flag handed to the snowpack on open water
    Fixed2<double, 15, 4> water_TIMEO{};  // time stamps handed to the carry-over save (year, day, hour, minute)
};

}  // namespace zirta
