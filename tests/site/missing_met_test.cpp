#include "site/missing_met.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "common/constants.hpp"
#include "common/fatal.hpp"
#include "common/record_reader.hpp"
#include "site/radiation.hpp"
#include "state/zero_vars.hpp"

using namespace zirta;

namespace {

constexpr double F = -9999.0;  // the missing flag of these tables

// A small meteorological table in the state: `records` records in rows 1.., room for `rows`.
struct Table {
    std::unique_ptr<zirta_global> g = std::make_unique<zirta_global>();

    Table(int32 records, int32 rows, double timstep = 1.0) {
        g->mflag = F;
        g->timstep = timstep;
        g->lat = 45.3;
        g->mlong = 5.77;
        g->timeoffset = 0.0;
        g->ncols = 32;
        g->mgap = 2.0;
        g->albedo = 0.2;
        allocate_records(*g, rows);
        g->met.fill(F);
        g->istart = 1;
        g->iend = records;
    }
    double& operator()(int32 i, int32 c) { return g->met(i, c); }

    // A complete record at a time stamp, with a given air temperature.
    void record(int32 i, double year, double day, double hour, double minute = 0.0, double temp = 10.0) {
        const double v[35] = {year, day, hour, minute, 1013.0, temp, 70.0, 2.0, 180.0, 0.0, 1.0, 0.0, 1.0,
                              0.2, 1.0, 6.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0,     // clouds
                              100.0, 60.0, 40.0, 20.0, 300.0, 350.0, 50.0, 180.0,  // radiation, sun
                              0.1, 280.0, F, 10.0, 0.1};
        for (int32 c = 1; c <= n_met_cols; ++c) (*this)(i, c) = v[c - 1];
    }
    // Hourly (or timstep) records from a start time, in rows from..to.
    void series(int32 from, int32 to, double year, double day, double hour) {
        for (int32 i = from; i <= to; ++i) {
            const double h = hour + (i - from) * g->timstep;
            const double d = day + std::floor(h / 24.0);
            record(i, year, d, std::fmod(h, 24.0) - std::fmod(std::fmod(h, 24.0), 1.0),
                   std::fmod(std::fmod(h, 24.0), 1.0) * 60.0);
        }
    }
    MetRow row(int32 i) {
        MetRow r;
        for (int32 c = 1; c <= n_met_cols; ++c) r(c) = g->met(i, c);
        return r;
    }
    void fill(int32 first, int32 last) {
        MetRow flags;
        flags.fill(F);
        missing_met(*g, 2, first, last, flags, nullptr);
    }
    void gap(int32 m, std::ostream* inferred = nullptr) { missing_met(*g, 3, m, m + 1, row(m), inferred); }
    void join() { missing_met(*g, 1, 1, 1, row(g->istart - 1), nullptr); }

    void expect_time(int32 i, double year, double day, double hour, double minute = 0.0) {
        SCOPED_TRACE(testing::Message() << "row " << i);
        EXPECT_EQ((*this)(i, 1), year);
        EXPECT_EQ((*this)(i, 2), day);
        EXPECT_EQ((*this)(i, 3), hour);
        EXPECT_EQ((*this)(i, 4), minute);
    }
};

std::string stdout_of(const std::function<void()>& f) {
    testing::internal::CaptureStdout();
    f();
    std::cout.flush();
    return testing::internal::GetCapturedStdout();
}

}  // namespace

// ---------------------------------------------------------------- filling missing values (mode 2)

TEST(MetFill, FirstRecordTakesTheNextValueOrTheDefaults) {
    Table t(4, 4);
    t.g->elev = 1480.0;  // a mountain meadow: the pressure default is the standard atmosphere's there
    t.series(1, 4, 2003, 100, 0);
    for (int32 i : {1, 2})
        for (int32 c : {5, 6, 7, 8, 9, 10, 11, 12, 13}) t(i, c) = F;
    t(2, 8) = 3.5;  // the next record's own value wins over the default
    t.fill(1, 2);
    EXPECT_EQ(t(1, 5), 847.64);
    EXPECT_EQ(t(1, 7), 60.0);
    EXPECT_EQ(t(1, 8), 3.5);
    EXPECT_EQ(t(1, 9), 0.0);
    EXPECT_EQ(t(1, 10), 0.0);
    EXPECT_EQ(t(1, 12), 0.0);
    EXPECT_EQ(t(1, 11), 1.0);
    EXPECT_EQ(t(1, 13), 1.0);
    EXPECT_EQ(t(1, 6), F);  // air temperature has no default
    // The last record of the range takes the previous (now filled) values...
    EXPECT_EQ(t(2, 5), 847.64);
    EXPECT_EQ(t(2, 7), 60.0);
    // ...and, with no earlier air temperature to go on, the next record's.
    EXPECT_EQ(t(2, 6), 10.0);
}

// The pressure default follows the site's elevation as the standard atmosphere does: the table of
// the U.S. Standard Atmosphere 1976 (the ICAO one below 32 km) gives 1013.25 hPa at sea level,
// 898.746 at 1000 m, 701.085 at 3000 m and 540.199 at 5000 m (geopotential altitude).
TEST(MetFill, PressureDefaultIsTheStandardAtmosphereAtTheElevation) {
    const struct { double z, p; } table[] = {{0.0, 1013.25}, {1000.0, 898.746}, {3000.0, 701.085}, {5000.0, 540.199}};
    for (const auto& e : table) EXPECT_NEAR(standard_pressure(e.z), e.p, 0.006) << e.z << " m";
}

TEST(MetFill, DerivedPrecipitationCodesOfTheFirstRecord) {
    struct Case { double amount, temp, amount2, code, code2; };
    const Case cases[] = {
        {2.0, -1.0, 0.0, 3.0, 1.0},  // snow below 0 °C
        {2.0, 1.0, 0.0, 2.0, 1.0},   // rain above
        {0.0, 5.0, 0.5, 1.0, 3.0},   // no first amount; a second amount is snow
        {-1.0, 5.0, 0.0, F, 1.0},    // a negative amount leaves its code missing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.amount << " mm at " << c.temp << " C");
        Table t(3, 3);
        t.series(1, 3, 2003, 100, 0);
        t(1, 10) = c.amount;
        t(1, 6) = c.temp;
        t(1, 12) = c.amount2;
        t(1, 11) = t(2, 11) = t(1, 13) = t(2, 13) = F;
        t.fill(1, 2);
        EXPECT_EQ(t(1, 11), c.code);
        EXPECT_EQ(t(1, 13), c.code2);
    }
}

TEST(MetFill, DefaultCloudSetsWithAndWithoutPrecipitation) {
    struct Case { double precip; double want[6]; };  // columns 14, 16, 17, 19, 20, 22
    const Case cases[] = {{0.0, {0.5, 6, 0, 0, 0, 0}}, {1.5, {1.0, 6, 1.0, 3, 1.0, 5}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.precip);
        Table t(3, 3);
        t.series(1, 3, 2003, 100, 0);
        t(1, 10) = c.precip;
        t(1, 11) = c.precip > 0 ? 2.0 : 1.0;
        t(1, 14) = t(2, 14) = F;  // low cover missing here and in the next record
        t(1, 18) = t(2, 18) = F;  // middle base height too: it stays missing
        t.fill(1, 1);
        const int32 cols[6] = {14, 16, 17, 19, 20, 22};
        for (int32 k = 0; k < 6; ++k) EXPECT_EQ(t(1, cols[k]), c.want[k]) << "column " << cols[k];
        EXPECT_EQ(t(1, 15), 1.0);
        EXPECT_EQ(t(1, 18), F);
    }
    // The next record's cover, when it has one, is taken instead.
    Table t(3, 3);
    t.series(1, 3, 2003, 100, 0);
    t(1, 14) = F;
    t(2, 14) = 0.7;
    t.fill(1, 1);
    EXPECT_EQ(t(1, 14), 0.7);
    EXPECT_EQ(t(1, 16), 6.0);
}

TEST(MetFill, NeighbourValuesAndCodes) {
    Table t(5, 5);
    t.series(1, 5, 2003, 100, 0);
    t(1, 8) = 2.0;
    t(2, 8) = F;
    t(3, 8) = 4.0;
    t(2, 16) = F;  // low cloud type between codes 6 and 2: the earlier record's code
    t(3, 16) = 2.0;
    t(3, 5) = F;   // the range goes on to row 3
    t.fill(2, 3);
    EXPECT_EQ(t(2, 8), 3.0);
    EXPECT_EQ(t(2, 16), 6.0);

    Table u(5, 5);
    u.series(1, 5, 2003, 100, 0);
    u(1, 8) = 2.0;
    u(2, 8) = u(3, 8) = F;  // the next value missing too, then the last of the range
    u(4, 8) = 6.0;
    u.fill(2, 3);
    EXPECT_EQ(u(2, 8), 2.0);
    EXPECT_EQ(u(3, 8), 2.0);
}

TEST(MetFill, TimeStampsAndTheirCarries) {
    {  // the run's first record one record length before a next record at midnight
        Table t(3, 3);
        t.series(1, 3, 2003, 100, 23);
        t(1, 3) = F;
        t.fill(1, 1);
        t.expect_time(1, 2003, 100, 23);
        t.expect_time(2, 2003, 101, 0);  // the next record is left as it is
    }
    {  // the hour is the next record's hour less one record length, fraction and all
        struct Case { double next_hour, next_minute, own_minute, want_hour, want_minute; };
        const Case cases[] = {
            {10.5, 0, 0, 9.5, 0},  // a fractional hour keeps its fraction
            {10, 30, F, 9, 30},    // a missing minute is the next record's
            {0, 30, F, 23, 30},    // midnight counts as hour 24
            {0.5, 0, 0, 23.5, 0},  // before midnight: on the day before
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.next_hour << ":" << c.next_minute);
            Table t(2, 2);
            t.record(1, 2003, 100, F, c.own_minute);
            t.record(2, 2003, 101, c.next_hour, c.next_minute);
            t.fill(1, 1);
            t.expect_time(1, 2003, 100, c.want_hour, c.want_minute);
        }
    }
    {  // three-hourly records: one record before 02:00 is 23:00 (never a negative hour)
        Table t(2, 2, 3.0);
        t.series(1, 2, 2003, 100, 23);
        t(1, 3) = F;
        t.fill(1, 1);
        t.expect_time(1, 2003, 100, 23);
    }
    {  // a range from 22:00: its fourth record's filled hour 25 carries into the next day
        Table t(6, 6);
        t.series(1, 6, 2003, 100, 21);
        t(2, 5) = F;
        t(5, 3) = F;
        t.fill(2, 5);
        t.expect_time(5, 2003, 101, 1);
    }
    {  // a record's own hour 24 is hour 0 of its next day
        Table t(4, 4);
        t.series(1, 4, 2003, 100, 22);
        t(2, 5) = F;
        t(3, 2) = 100;
        t(3, 3) = 24;
        t.fill(2, 3);
        t.expect_time(3, 2003, 101, 0);
    }
    {  // a filled hour past the end of 31 December moves to 1 January of the next year
        Table t(4, 4);
        t.series(1, 4, 2001, 365, 22);
        t(2, 5) = F;
        t(3, 3) = F;  // its own date says 2002, day 1
        t.fill(2, 3);
        t.expect_time(3, 2002, 1, 0);
    }
    {  // record first lacking its hour counts from the record before it
        Table t(3, 3);
        t.series(1, 3, 2003, 100, 10);
        t(2, 3) = F;
        t(2, 4) = F;
        t.fill(2, 2);
        t.expect_time(2, 2003, 100, 11);
    }
}

TEST(MetFill, DaysPastTheEndOfTheYear) {
    struct Case { double year, day, want_year, want_day; };
    const Case cases[] = {
        {2001, 366, 2002, 1}, {2004, 366, 2004, 366}, {2004, 367, 2005, 1}, {2001, 368, 2002, 3},
        {2000, 366, 2000, 366}, {1900, 366, 1901, 1}, {2100, 366, 2101, 1},  // centuries: leap when divisible by 400
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "/" << c.day);
        Table t(3, 3);
        t.series(1, 3, 2003, 100, 10);
        t(2, 1) = c.year;
        t(2, 2) = c.day;
        t(2, 5) = F;
        t.fill(2, 2);
        EXPECT_EQ(t(2, 1), c.want_year);
        EXPECT_EQ(t(2, 2), c.want_day);
    }
}

TEST(MetFill, HalfHourRecords) {
    Table t(5, 5, 0.5);
    t.series(1, 5, 2003, 100, 10);  // 10:00, 10:30, 11:00, 11:30, 12:00
    t(2, 5) = F;
    t(3, 3) = t(3, 4) = F;
    t(4, 3) = F;  // its minute 30 is its own
    t.fill(2, 4);
    t.expect_time(3, 2003, 100, 11, 0);
    t.expect_time(4, 2003, 100, 11, 30);
}

TEST(MetFill, ShortwaveByDayAndByNight) {
    Table t(4, 4);
    t.series(1, 4, 2006, 166, 11);
    t.series(3, 4, 2006, 166, 1);  // rows 3 and 4 at night
    for (int32 c : {29, 30}) t(1, c) = t(3, c) = t(4, c) = F;
    t(1, 23) = F;  // by day: the model replaces total, direct and diffuse; reflected left missing
    t(3, 23) = F;  // by night: all four are 0
    t(4, 26) = F;  // a night record with its total still gets four zeros
    t(4, 23) = 5.0;
    t.fill(1, 4);
    EXPECT_LT(t(1, 29), 90.0);
    EXPECT_GT(t(1, 23), 0.0);
    EXPECT_NE(t(1, 24), 60.0);
    EXPECT_NEAR(t(1, 24) + t(1, 25), t(1, 23), 1e-9);
    EXPECT_EQ(t(1, 26), F);
    for (int32 c = 23; c <= 26; ++c) {
        EXPECT_EQ(t(3, c), 0.0) << c;
        EXPECT_EQ(t(4, c), 0.0) << c;
    }
}

TEST(MetFill, MeasuredTotalByDayIsKept) {
    Table t(3, 3);
    t.series(1, 3, 2006, 166, 10);
    t(1, 23) = 700.0;
    t(1, 24) = t(1, 25) = F;  // no split: the model's split fitted to 700
    t(2, 23) = 800.0;
    t(2, 24) = F;  // only the direct part missing: the rest of the total
    t(2, 25) = 150.0;
    t(2, 26) = F;  // reflected stays for the land step
    t.fill(1, 2);
    EXPECT_EQ(t(1, 23), 700.0);
    EXPECT_NEAR(t(1, 24) + t(1, 25), 700.0, 1e-9);
    EXPECT_GT(t(1, 24), t(1, 25));
    EXPECT_EQ(t(2, 23), 800.0);
    EXPECT_EQ(t(2, 24), 650.0);
    EXPECT_EQ(t(2, 25), 150.0);
    EXPECT_EQ(t(2, 26), F);
}

TEST(MetFill, SolarPositionIsComputedFromTheTimeStamp) {
    Table t(2, 2);
    t.series(1, 2, 2006, 166, 9);
    t(1, 29) = 10.0;  // a given zenith with a missing azimuth: both computed
    t(1, 30) = F;
    t.fill(1, 1);
    double z, a;
    sol_zen(*t.g, 2006, 166, 9, 0, z, a);
    EXPECT_EQ(t(1, 29), z);
    EXPECT_EQ(t(1, 30), a);
    EXPECT_NEAR(z, 38.0, 1.0);  // about 9 a.m. solar time in mid-June at 45 N
}

TEST(MetFill, LongwaveFromAirAndClouds) {
    Table t(2, 2);
    t.series(1, 2, 2003, 100, 0);
    t(1, 27) = F;
    t(1, 14) = 1.0;  // overcast low cloud at 1 km
    t(1, 15) = 1.0;
    t(1, 17) = 0.5;  // a middle layer hidden by it
    t(1, 18) = 4.0;
    t(1, 19) = 3.0;
    t.fill(1, 1);
    double emis = 0;
    emisatm(10.0, 70.0, emis);
    const double T = 283.15;
    EXPECT_NEAR(t(1, 27), emis * stefan_boltzmann * T * T * T * T + 88.2, 1e-9);
    EXPECT_EQ(t(1, 17), 0.5);  // the record's own covers are unchanged
    EXPECT_EQ(t(1, 20), 0.0);
}

TEST(MetFill, ClearDayAt45NorthFromRealForcing) {
    // Col de Porte, 15 June 2006: every radiation column missing, clear sky (see the fixture's script).
    RecordReader in(std::string(ZIRTA_TEST_DATA) + "/met_repair/clear_day_45n.met");
    ASSERT_TRUE(in.exists());
    int32 nlines, ncols, id, count;
    double lat, mlong, elev, offset, timstep, mflag, height;
    ASSERT_TRUE(in.read({nlines, ncols, lat, mlong, elev, id, count, offset, timstep, mflag, height}));
    ASSERT_TRUE(in.skip_lines(2));
    Table t(nlines, nlines, timstep);
    t.g->lat = lat;
    t.g->mlong = mlong;
    t.g->timeoffset = offset;
    for (int32 i = 1; i <= nlines; ++i) {
        std::vector<ReadTarget> v;
        for (int32 c = 1; c <= 32; ++c) v.emplace_back(t(i, c));
        ASSERT_TRUE(in.read(v));
    }
    t.fill(1, nlines);
    for (int32 i = 1; i <= nlines; ++i) {
        SCOPED_TRACE(testing::Message() << "hour " << t(i, 3));
        const double mu = std::cos(t(i, 29) * 3.141592653589793 / 180.0);
        if (t(i, 29) >= 90.0) {
            for (int32 c = 23; c <= 26; ++c) EXPECT_EQ(t(i, c), 0.0);
        } else {
            EXPECT_GE(t(i, 23), 0.0);
            EXPECT_LT(t(i, 23), solar_constant * 1.035 * mu);  // below the top of the atmosphere
        }
        EXPECT_GT(t(i, 27), 250.0);  // clear-sky longwave of a mild summer day
        EXPECT_LT(t(i, 27), 400.0);
    }
    // Around noon (12 UTC; solar noon is 11:37 UTC) the measured value of that hour was 979.7 W/m²
    // and the top of the atmosphere gives about 1230 W/m².
    const int32 noon = 13;
    ASSERT_EQ(t(noon, 3), 12.0);
    EXPECT_NEAR(t(noon, 23), 979.7, 0.15 * 979.7);
    EXPECT_LT(t(noon, 23), solar_constant * 0.97 * std::cos(t(noon, 29) * 3.141592653589793 / 180.0));
    EXPECT_GT(t(noon, 24), t(noon, 25));  // mostly direct under a clear sky
    EXPECT_EQ(t(1, 23), 0.0);             // midnight
}

// ---------------------------------------------------------------- time gaps (mode 3)

TEST(MetGap, ThreeHourGapIsInterpolatedWithoutAnEarlierDay) {
    Table t(4, 6);
    t.g->ncols = 35;  // up to the aerosol column
    t.record(1, 2006, 166, 8, 0, 8.0);
    t.record(2, 2006, 166, 10, 0, 10.0);
    t.record(3, 2006, 166, 13, 0, 16.0);
    t.record(4, 2006, 166, 14, 0, 17.0);
    t(2, 10) = 0.6;  // rain easing off
    t(2, 11) = 2.0;
    t(3, 16) = 2.0;  // low cloud type changes after the gap
    t(2, 35) = 0.3;
    t(3, 28) = F;    // upwelling longwave missing after the gap: nothing to interpolate
    t.gap(2);
    ASSERT_EQ(t.g->iend, 6);
    t.expect_time(3, 2006, 166, 11);
    t.expect_time(4, 2006, 166, 12);
    t.expect_time(5, 2006, 166, 13);
    EXPECT_EQ(t(5, 6), 16.0);
    EXPECT_EQ(t(6, 6), 17.0);
    EXPECT_EQ(t(3, 6), 12.0);
    EXPECT_EQ(t(4, 6), 14.0);
    EXPECT_DOUBLE_EQ(t(3, 10), 0.4);
    EXPECT_EQ(t(3, 11), 2.0);   // still raining above 0 °C
    EXPECT_EQ(t(3, 16), 6.0);   // codes from the record before the gap
    EXPECT_EQ(t(3, 35), 0.3);   // aerosol too
    EXPECT_EQ(t(3, 28), F);
    EXPECT_EQ(t(3, 31), F);     // snow depth unknown
    EXPECT_EQ(t(3, 33), F);
    double z, a;
    sol_zen(*t.g, 2006, 166, 12, 0, z, a);
    EXPECT_EQ(t(4, 29), z);
    EXPECT_EQ(t(4, 30), a);
    EXPECT_GT(t(4, 23), 0.0);   // by day: the model's shortwave, reflected left to the land step
    EXPECT_EQ(t(4, 26), F);
    EXPECT_NE(t(4, 27), 300.0); // longwave computed, not interpolated
}

TEST(MetGap, PersistenceFromTheDayBefore) {
    Table t(26, 28);
    t.series(1, 25, 2006, 165, 10);  // day 165 10:00 to day 166 10:00
    t.record(26, 2006, 166, 13);
    for (int32 i = 1; i <= 26; ++i) t(i, 6) = i;  // an air temperature that names its row
    t(2, 31) = 0.5;
    t.gap(25);
    ASSERT_EQ(t.g->iend, 28);
    t.expect_time(26, 2006, 166, 11);
    t.expect_time(27, 2006, 166, 12);
    EXPECT_EQ(t(26, 6), 2.0);  // day 165 11:00
    EXPECT_EQ(t(27, 6), 3.0);  // day 165 12:00
    EXPECT_EQ(t(26, 31), F);   // but no snow depth
    EXPECT_EQ(t(28, 6), 26.0);
}

TEST(MetGap, RightAfterTheFirstRecordTakesTheRecordAfterIt) {
    Table t(2, 5);
    t.record(1, 2006, 166, 10, 0, 10.0);
    t.record(2, 2006, 166, 14, 0, 18.0);
    t.gap(1);
    ASSERT_EQ(t.g->iend, 5);
    for (int32 i = 2; i <= 4; ++i) EXPECT_EQ(t(i, 6), 18.0);
    t.expect_time(4, 2006, 166, 13);
}

TEST(MetGap, NightRecordsHaveNoShortwave) {
    Table t(2, 4);
    t.record(1, 2006, 166, 0);
    t.record(2, 2006, 166, 3);
    t.gap(1);
    for (int32 c = 23; c <= 26; ++c) EXPECT_EQ(t(2, c), 0.0) << c;
}

TEST(MetGap, GapLongerThanMgapIsReportedAndFilled) {
    Table t(2, 80);
    t.record(1, 2006, 100, 10);
    t.record(2, 2006, 103, 10);
    std::ostringstream inferred;
    const std::string out = stdout_of([&] { t.gap(1, &inferred); });
    const std::string want =
        "Missing met data over 2 days apart. Filled in parameters except solar and IR are dubious.  Persistence "
        "assumed.\n Year  2006, DOY  103, Hour  10, Minute   0\n\n";
    EXPECT_EQ(out, want);
    EXPECT_EQ(inferred.str(), want);
    ASSERT_EQ(t.g->iend, 73);
    t.expect_time(2, 2006, 100, 11);
    t.expect_time(72, 2006, 103, 9);
    // Exactly mgap days apart: filled without a message.
    Table u(2, 60);
    u.record(1, 2006, 100, 10);
    u.record(2, 2006, 102, 10);
    EXPECT_EQ(stdout_of([&] { u.gap(1); }), "");
    EXPECT_EQ(u.g->iend, 49);
}

TEST(MetGap, AcrossTheYearEnd) {
    Table t(2, 6);
    t.record(1, 2001, 365, 22);
    t.record(2, 2002, 1, 2);
    t.gap(1);
    ASSERT_EQ(t.g->iend, 5);
    t.expect_time(2, 2001, 365, 23);
    t.expect_time(3, 2002, 1, 0);
    t.expect_time(4, 2002, 1, 1);
    t.expect_time(5, 2002, 1, 2);

    Table u(2, 4);  // consecutive records over the year end: no gap
    u.record(1, 2001, 365, 23);
    u.record(2, 2002, 1, 0);
    u.gap(1);
    EXPECT_EQ(u.g->iend, 2);

    Table w(2, 4);  // from the last hour of a leap year
    w.record(1, 2004, 366, 23);
    w.record(2, 2005, 1, 1);
    w.gap(1);
    ASSERT_EQ(w.g->iend, 3);
    w.expect_time(2, 2005, 1, 0);
}

TEST(MetGap, HalfHourRecords) {
    Table t(2, 4, 0.5);
    t.record(1, 2006, 166, 10, 0);
    t.record(2, 2006, 166, 11, 30);
    t.gap(1);
    ASSERT_EQ(t.g->iend, 4);
    t.expect_time(2, 2006, 166, 10, 30);
    t.expect_time(3, 2006, 166, 11, 0);

    Table u(2, 4, 0.5);  // over midnight
    u.record(1, 2006, 166, 23, 30);
    u.record(2, 2006, 167, 0, 30);
    u.gap(1);
    ASSERT_EQ(u.g->iend, 3);
    u.expect_time(2, 2006, 167, 0, 0);
}

TEST(MetGap, ScanToTheCurrentEndFillsEveryGap) {
    // The initialisation's scan: each gap before the end the table has after the earlier insertions.
    Table t(3, 8);
    t.record(1, 2006, 166, 1, 0, 1.0);
    t.record(2, 2006, 166, 4, 0, 4.0);
    t.record(3, 2006, 166, 8, 0, 8.0);
    for (int32 i = 2; i <= t.g->iend; ++i)
        if (met_gap_records(*t.g, {t(i - 1, 1), t(i - 1, 2), t(i - 1, 3), t(i - 1, 4)},
                            {t(i, 1), t(i, 2), t(i, 3), t(i, 4)}) > 0)
            t.gap(i - 1);
    ASSERT_EQ(t.g->iend, 8);
    const double temp[8] = {1, 4, 4, 4, 5, 6, 7, 8};  // after the first row: the record after the gap
    for (int32 i = 1; i <= 8; ++i) {
        t.expect_time(i, 2006, 166, i);
        EXPECT_DOUBLE_EQ(t(i, 6), temp[i - 1]) << i;
    }
}

TEST(MetGap, StorageIsNeverOverrun) {
    Table t(2, 3);
    t.record(1, 2006, 166, 10);
    t.record(2, 2006, 166, 13);
    try {
        t.gap(1);
        FAIL() << "expected a stop";
    } catch (const FatalStop& stop) {
        ASSERT_EQ(stop.lines.size(), 1u);
        EXPECT_NE(stop.lines[0].find("needs 4 records, more than the 3 rows"), std::string::npos) << stop.lines[0];
        EXPECT_EQ(stop.status, 1);
    }
    EXPECT_EQ(t.g->iend, 2);
}

TEST(MetRepair, ACallThatDoesNotFitTheTableStopsNamingTheFault) {
    // The repair works on rows of the table its caller names: rows outside it, a gap between records
    // that are not neighbours, or a continuation without the row of its saved record is the caller's
    // fault, and stops the run before any row is touched.
    struct Case {
        const char* what;
        int32 mode, first, last, istart;
        const char* message;
    };
    const Case cases[] = {
        {"fill beyond the table", 2, 1, 4, 1, "rows 1 to 4 lie outside the 3 rows"},
        {"fill before row 1", 2, 0, 2, 1, "rows 0 to 2 lie outside the 3 rows"},
        {"gap between records two apart", 3, 1, 3, 1, "not 1 and 3"},
        {"gap past the last record", 3, 2, 3, 1, "not 2 and 3"},
        {"continuation with no saved row", 1, 1, 1, 1, "belongs in the row before istart"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Table t(2, 3);
        t.g->istart = c.istart;
        t.record(1, 2006, 166, 10);
        t.record(2, 2006, 166, 13);
        try {
            missing_met(*t.g, c.mode, c.first, c.last, t.row(1), nullptr);
            ADD_FAILURE() << "expected a stop";
        } catch (const FatalStop& stop) {
            ASSERT_EQ(stop.lines.size(), 1u);
            EXPECT_EQ(stop.lines[0].rfind("missing_met: ", 0), 0u) << stop.lines[0];
            EXPECT_NE(stop.lines[0].find(c.message), std::string::npos) << stop.lines[0];
            EXPECT_NE(stop.lines[0].find(", stopping"), std::string::npos) << stop.lines[0];
            EXPECT_EQ(stop.status, 1);
        }
        EXPECT_EQ(t.g->iend, 2);
        EXPECT_EQ(t(2, 3), 13.0);
    }
}

TEST(MetGap, ColumnsBeyondTheFileAreLeftAlone) {
    for (int32 ncols : {32, 35, 99}) {
        SCOPED_TRACE(ncols);
        Table t(2, 3);
        t.g->ncols = ncols;
        t.record(1, 2006, 166, 10);
        t.record(2, 2006, 166, 12);
        t.gap(1);
        ASSERT_EQ(t.g->iend, 3);
        EXPECT_EQ(t(2, 32), 280.0);
        EXPECT_EQ(t(2, 34), ncols >= 34 ? 10.0 : F);
        EXPECT_EQ(t(2, 35), ncols >= 35 ? 0.1 : F);
    }
}

// ---------------------------------------------------------------- continuation join (mode 1)

TEST(MetJoin, ThreeHoursAfterTheSavedRecord) {
    Table t(3, 3 + 16);
    t.g->istart = 2;
    t.record(1, 2006, 166, 6, 0, 10.0);  // saved record of the previous run
    t.record(2, 2006, 166, 9, 0, 16.0);
    t.record(3, 2006, 166, 10, 0, 17.0);
    t.join();
    ASSERT_EQ(t.g->iend, 5);
    t.expect_time(1, 2006, 166, 6);
    t.expect_time(2, 2006, 166, 7);
    t.expect_time(3, 2006, 166, 8);
    t.expect_time(4, 2006, 166, 9);
    EXPECT_EQ(t(2, 6), 12.0);
    EXPECT_EQ(t(3, 6), 14.0);
    EXPECT_EQ(t(5, 6), 17.0);
}

TEST(MetJoin, NewRecordsAtOrBeforeTheSavedRecordReplaceIt) {
    for (double saved : {9.0, 10.0}) {
        SCOPED_TRACE(saved);
        Table t(3, 3 + 16);
        t.g->istart = 2;
        t.record(1, 2006, 166, saved, 0, 5.0);
        t.record(2, 2006, 166, 9, 0, 16.0);
        t.record(3, 2006, 166, 10, 0, 17.0);
        t.join();
        ASSERT_EQ(t.g->iend, 2);
        t.expect_time(1, 2006, 166, 9);
        t.expect_time(2, 2006, 166, 10);
        EXPECT_EQ(t(1, 6), 16.0);
    }
}

TEST(MetJoin, TooFarApartStops) {
    Table t(2, 2 + 16);
    t.g->istart = 2;
    t.record(1, 2006, 100, 6);
    t.record(2, 2006, 103, 9);
    try {
        t.join();
        FAIL() << "expected a stop";
    } catch (const FatalStop& stop) {
        ASSERT_EQ(stop.lines.size(), 2u);
        EXPECT_EQ(stop.lines[0], "Met files too far apart, stopping");
        EXPECT_EQ(stop.lines[1].rfind("!!! The continuation's first record (year 2006, day 103, hour 9, minute 0) lies 75 "
                                      "records of 1 h after the saved record it goes on from (year 2006, day 100, hour "
                                      "6, minute 0), more than the ",
                                      0),
                  0u)
            << stop.lines[1];
        EXPECT_EQ(stop.status, 1);
    }
    EXPECT_EQ(t.g->iend, 2);
}

TEST(MetJoin, BeyondTwoDaysButWithinMgapIsFilled) {
    Table t(2, 80);
    t.g->istart = 2;
    t.g->mgap = 5.0;
    t.record(1, 2006, 100, 6, 0, 0.0);
    t.record(2, 2006, 103, 6, 0, 72.0);
    t.join();
    ASSERT_EQ(t.g->iend, 73);
    t.expect_time(50, 2006, 102, 7);
    EXPECT_DOUBLE_EQ(t(50, 6), 49.0);
}

TEST(MetJoin, NoNewRecordsRunsNothing) {
    Table t(1, 18);
    t.g->istart = 2;
    t.record(1, 2006, 166, 6);
    t.join();
    EXPECT_LT(t.g->iend, t.g->istart);
}

TEST(MetGapCount, RecordsInsertedBetweenTwoStamps) {
    Table t(0, 1);
    struct Case { double ts; MetStamp b, e; std::int64_t want; };
    const Case cases[] = {
        {1.0, {2006, 166, 10, 0}, {2006, 166, 11, 0}, 0},
        {1.0, {2006, 166, 10, 0}, {2006, 166, 13, 0}, 2},
        {1.0, {2001, 365, 23, 0}, {2002, 1, 0, 0}, 0},
        {1.0, {2001, 365, 22, 0}, {2002, 1, 2, 0}, 3},
        {1.0, {2003, 365, 23, 0}, {2005, 1, 23, 0}, 24 * 367 - 1},
        {0.5, {2006, 166, 10, 0}, {2006, 166, 11, 30}, 2},
        {24.0, {2001, 360, 0, 0}, {2002, 5, 0, 0}, 9},
        {1.0, {2006, 166, F, 0}, {2006, 166, 13, 0}, 0},  // a missing stamp bounds no gap
        {30.0, {2006, 166, 0, 0}, {2006, 170, 0, 0}, 0},  // records longer than a day
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ts << " " << c.b.year << "/" << c.b.day << " " << c.b.hour);
        t.g->timstep = c.ts;
        EXPECT_EQ(met_gap_records(*t.g, c.b, c.e), c.want);
    }
}
