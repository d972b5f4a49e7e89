#include "common/calendar.hpp"

namespace zirta {

double met_date(double year, double day, double hour, double minute) {
    double d;
    if (leap_year(year))
        d = year + day / 367.0 + hour / 8808.0 + minute / 528480.0;
    else
        d = year + day / 366.0 + hour / 8784.0 + minute / 527040.0;
    return round(d, 10);
}

}  // namespace zirta
