#include "run/find_index.hpp"

#include "common/array.hpp"
#include "common/calendar.hpp"

namespace zirta {

namespace {
using int32 = std::int32_t;
// First and last day of year of each month in a common year.
constexpr Fixed1<int32, 12> DAYIMNT{{1, 32, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};
constexpr Fixed1<int32, 12> DAYEMNT{{31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365}};
// Month index in the northern and the southern hemisphere.
constexpr Fixed1<int32, 12> INDEXM{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};
constexpr Fixed1<int32, 12> INDEXP{{7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}};
}  // namespace

void find_index(int32 day, int32 year, int32 hemisphere, int32& index) {
    if (hemisphere == 0) return;
    const bool leap = leap_year(year);
    int32 month = 0;
    for (int32 m = 1; m <= 12; ++m) {
        // In a leap year February ends a day later and every later month is shifted by a day.
        const int32 first = DAYIMNT(m) + (leap && m > 2 ? 1 : 0);
        const int32 last = DAYEMNT(m) + (leap && m >= 2 ? 1 : 0);
        if (day >= first && day <= last) {
            month = m;
            break;
        }
    }
    if (month == 0) month = day < 1 ? 1 : 12;  // outside the year: the nearest month
    index = hemisphere < 0 ? INDEXP(month) : INDEXM(month);
}

}  // namespace zirta
