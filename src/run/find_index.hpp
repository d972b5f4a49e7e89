// The month of a day of the year, as a month index of the northern or southern hemisphere.
#pragma once

#include <cstdint>

namespace zirta {

// Sets index to the month index of day (day of year) in year: the calendar month in the northern
// hemisphere (hemisphere > 0), the month six months on in the southern (hemisphere < 0), so that the
// seasons match. The leap years are those of the calendar. A day before 1 January or after 31 December
// takes the nearest month. With hemisphere 0 index is left unchanged.
void find_index(std::int32_t day, std::int32_t year, std::int32_t hemisphere, std::int32_t& index);

}  // namespace zirta
