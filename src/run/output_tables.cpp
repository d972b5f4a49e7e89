#include "run/output_tables.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "common/calendar.hpp"
#include "common/constants.hpp"
#include "common/line_writer.hpp"
#include "common/numeric.hpp"
#include "state/met_columns.hpp"

namespace zirta {

const std::string main_names_line =
    "Year  JD  Hr   M   APres   ATemp     RH     WnSp   "
    " WDir    Prec   PT   Prec2   PT2  LCAmt    LCHt   LCT  "
    "MCAmt    MCHt   MCT   HCAmt   HCHt   HCT   STot    SDir    "
    "SDif   UpSol       IR     IRUp     SZen     SAz    Snow  "
    "   Ice  Grtemp  Grmoistv  Grmoistm    RCI6   RCI12    CBR "
    " Frz Dp. T/U Dp. F/T/U    Sdens   Slpry FWType   SOdens     "
    "   Emis       Vis     Aer";
const std::string main_units_line =
    "                    mbar     K               m/s   "
    "        mm/stp       mm/stp                 km           "
    "        km                   km         W/m^2   W/m^2   "
    "W/m^2   W/m^2    W/m^2    W/m^2                     m      "
    " m       K        % vol    % mass                          "
    "    m      m            kg/m^3                 kg/m^3      "
    "             km";
const std::string veg_names_line =
    "Year  JD  Hr   M   LVegTyp   LVegTmp     LVegEms"
    "      LVegEvp  CTyp    CTopTmp    CMTmp    CLTmp   CAvEms  "
    "    CTotEvp   SurfTmp    Grtemp  Grmoistv         GrEvp  "
    "Snow+Ice     ATTmp    ASTmp";
const std::string veg_units_line =
    "                                 K              "
    "    kg/m^2*s              K        K        K              "
    "  kg/m^2*s       K         K       % vol      kg/m^2*s     "
    " m          K        K";
const std::string flux_names_line =
    "Year  JD  Hr   M     SDown       SUp    IRdown  "
    "    IRup     LHeat     SHeat     PHeat     CHeat    CHeat1"
    "       Sum    SnDpth     MlTmp     SfTmp";
const std::string flux_units_line =
    "                     W/m^2     W/m^2     W/m^2  "
    "   W/m^2     W/m^2     W/m^2     W/m^2     W/m^2     W/m^2  "
    "   W/m^2       m         K         K";

namespace {

// The cover, base height and type columns of the low, middle and high cloud.
struct CloudColumns {
    std::int32_t cover, base, type;
};
constexpr CloudColumns cloud_columns[] = {{met_col::low_cloud, met_col::low_cloud_base, met_col::low_cloud_type},
                                          {met_col::mid_cloud, met_col::mid_cloud_base, met_col::mid_cloud_type},
                                          {met_col::high_cloud, met_col::high_cloud_base, met_col::high_cloud_type}};

// Integer field of a meteorological column: the value truncated toward zero; a value beyond any
// integer width is written as overflow.
void met_int(LineWriter& w, double v, int width) {
    if (!std::isfinite(v) || std::fabs(v) >= 1e15) w.a(std::string(static_cast<std::size_t>(width), '*'));
    else w.i(static_cast<std::int64_t>(aint(v)), width);
}

// Days from a heavy rain at time th (day of year plus hour/24) of year th_year to time t of year
// `year`. Times within one year subtract directly; across the turn of a year the rest of the rain's
// year is added, so a rain late in December still lies just before the first hours of January.
double days_since_rain(double t, double year, double th, double th_year) {
    if (!(year > th_year)) return t - th;
    if (year - th_year > 1.5) return 365.0;  // a whole year or more: long past
    return days_in_year(th_year) - th + t;
}

// An evaporation rate from a latent heat flux: 0 where there is no latent heat (open water).
double per_latent_heat(double flux, double lhes) { return is_zero(lhes) ? 0.0 : flux / lhes; }

// The snow depth (m) the tables print for record r: a missing depth of a printed record
// (first..iend) shows as none; a record before them is read as the state holds it.
double printed_snow(const zirta_global& g, std::int32_t first, std::int32_t r) {
    const double d = g.met(r, met_col::snow_depth);
    return r >= first && is_missing(d, g.mflag) ? 0.0 : d;
}

// The values of one vegetation-table row, in column order after the time stamp.
struct VegRow {
    double ltmp, lems, levp, ct1, ct2, ct3, cems, cevp, stmp, grt, grm, grevp, snowice, at, as;
};

VegRow veg_record(const zirta_global& g, std::int32_t first, std::int32_t r) {
    VegRow v{};
    v.ltmp = g.ft(r);
    v.lems = g.surfemisf(r);
    v.levp = per_latent_heat(g.lheatf(r), g.lhes(r));
    v.ct1 = g.canopy_temp(1, r);
    v.ct2 = g.canopy_temp(2, r);
    v.ct3 = g.canopy_temp(3, r);
    v.cems = g.surfemisc(r);
    v.cevp = g.cevap(r);
    v.stmp = g.tt(r);
    v.grt = g.met(r, met_col::surface_temp);
    v.grm = g.surfmoist(r) + g.surfice(r);
    v.grevp = per_latent_heat(g.lheat(r), g.lhes(r));
    const double snow = printed_snow(g, first, r), ice = g.met(r, met_col::ice_thickness);
    v.snowice = (is_missing(snow, g.mflag) || is_missing(ice, g.mflag)) ? 0.0 : snow + ice;
    v.at = g.airt(1, r);
    v.as = g.airt(2, r);
    return v;
}

std::string veg_line(const zirta_global& g, double yr, double dy, double hr, double mn, const VegRow& v) {
    LineWriter w;
    met_int(w, yr, 4);
    met_int(w, dy, 4);
    met_int(w, hr, 4);
    met_int(w, mn, 4);
    w.x(3).i(g.vegl_type, 4);
    w.x(5).f(v.ltmp, 8, 2);
    w.x(3).f(v.lems, 9, 3);
    w.x(3).e(v.levp, 10, 4);
    w.x(1).i(g.vegh_type, 4);
    w.x(3).f(v.ct1, 9, 2).f(v.ct2, 9, 2).f(v.ct3, 9, 2).f(v.cems, 9, 2);
    w.x(3).e(v.cevp, 10, 4);
    w.x(1).f(v.stmp, 9, 2);
    w.x(2).f(v.grt, 8, 2);
    w.x(2).f(v.grm, 8, 5);
    w.x(4).e(v.grevp, 10, 4);
    w.x(1).f(v.snowice, 8, 4);
    w.x(2).f(v.at, 9, 2).f(v.as, 9, 2);
    return w.take();
}

void write_main_table(const zirta_global& g, OutFile& out, std::int32_t first) {
    const std::int32_t nrows = g.iend - first + 1;
    out.line(table_header_line(g, nrows, 43));
    out.line(main_names_line);
    out.line(main_units_line);

    // The type of the row before the first: a continuation's restored record's, as its run showed it.
    std::int32_t FWType = g.infer_test == 1 && first == g.istart ? g.steps.cover_type_before : 0;
    double th = 0.0;  // time (day of year) of the last heavy rain
    double th_year = -std::numeric_limits<double>::infinity();  // its year (none yet: long past)
    for (std::int32_t r = first; r <= g.iend; ++r) {
        const double t = g.met(r, met_col::day) + g.met(r, met_col::hour) / 24.0;
        if (g.met(r, met_col::precip) >= 12.7 * g.timstep) {
            th = t;
            th_year = g.met(r, met_col::year);
        }
        // An amount under "no precipitation" is shown under the second stream's type.
        double precip_type = g.met(r, met_col::precip_type), precip2_type = g.met(r, met_col::precip2_type);
        if (g.met(r, met_col::precip) > eps && aint(precip_type) == precip_code::none) {
            precip_type = precip2_type;
            precip2_type = precip_code::none;
        }
        const double snow = printed_snow(g, first, r);
        const double ice = g.met(r, met_col::ice_thickness);

        FWType = shown_cover_type(g, first, r, FWType);
        std::int32_t Slpry = 1;
        if (g.water_flag == 0) {
            if (snow > eps) Slpry = 3;
            else if (ice > eps) Slpry = 4;
            else Slpry = (days_since_rain(t, g.met(r, met_col::year), th, th_year) <= 0.25) ? 2 : 1;
        } else {
            Slpry = ice > eps ? 4 : snow > eps ? 3 : 1;
        }
        // No snow density without snow; on open water the ice is the frozen layer.
        const double sdens = std::fabs(snow) <= eps ? 0.0 : g.sdens(r);
        double frthick = g.frthick(r), twthick = g.twthick(r);
        std::string_view sstate = g.sstate(r).view();
        if (g.water_flag == 2 || g.water_flag == 3) {
            frthick = ice;
            twthick = 0.0;
            sstate = (ice > eps || g.met(r, met_col::surface_temp) <= tfreeze) ? "f" : "u";
        }

        LineWriter w;
        for (int c = met_col::year; c <= met_col::minute; ++c) met_int(w, g.met(r, c), 4);
        w.f(g.met(r, met_col::pressure), 8, 2).f(g.met(r, met_col::air_temp) + tfreeze, 8, 2);
        for (int c = met_col::rel_humidity; c <= met_col::precip; ++c) w.f(g.met(r, c), 8, 2);
        met_int(w, precip_type, 5);
        w.f(g.met(r, met_col::precip2), 8, 2);
        met_int(w, precip2_type, 5);
        for (const CloudColumns& c : cloud_columns) {
            w.f(g.met(r, c.cover), 8, 2).f(g.met(r, c.base), 8, 2);
            met_int(w, g.met(r, c.type), 5);
        }
        for (int c = met_col::solar; c <= met_col::reflected; ++c) w.f(g.met(r, c), 8, 2);
        w.x(1)
            .f(g.met(r, met_col::ir_down), 8, 2)
            .x(1)
            .f(g.met(r, met_col::ir_up), 8, 2)
            .x(1)
            .f(g.met(r, met_col::zenith), 8, 2)
            .f(g.met(r, met_col::azimuth), 8, 2);
        w.f(snow, 8, 5).f(ice, 8, 5).f(g.met(r, met_col::surface_temp), 8, 2);
        w.x(2).f(g.surfmoist(r) + g.surfice(r), 8, 5);
        w.x(2).f(g.surfmoistp(r) + g.surficep(r), 8, 5);
        w.f(g.surfci(r), 8, 2).f(g.surfrci(r), 8, 2).f(g.surfcbr(r), 8, 2);
        w.f(frthick, 8, 4).f(twthick, 8, 4);
        w.x(3).a(sstate);
        w.x(3).f(sdens, 8, 2);
        w.x(7).i(Slpry, 1);
        w.x(3).i(FWType, 1);
        w.x(4).f(g.surfd(r), 8, 3);
        w.x(3).f(g.surfemis(r), 9, 3);
        w.x(3).f(g.met(r, met_col::visibility), 8, 2);
        w.x(3);
        met_int(w, g.met(r, met_col::aerosol), 4);
        out.line(w.str());
    }
}

void write_veg_table(const zirta_global& g, OutFile& out, std::int32_t first, double veg_print) {
    const std::int32_t nrows = g.iend - first + 1;
    // Rows per record: the record's own and nsub - 1 interpolated ones before it.
    const double per_record = aint(60.0 * g.timstep / veg_print);
    std::int32_t nsub = per_record >= static_cast<double>(g.maxlines) ? g.maxlines
                                                                       : static_cast<std::int32_t>(per_record);
    nsub = std::max(nsub, 1);
    nsub = std::min(nsub, g.maxlines);

    out.line(table_header_line(g, 1 + (nrows - 1) * nsub, 16));
    out.line(veg_names_line);
    out.line(veg_units_line);

    for (std::int32_t r = first; r <= g.iend; ++r) {
        const VegRow now = veg_record(g, first, r);
        if (r > first && nsub > 1) {
            const VegRow prev = veg_record(g, first, r - 1);
            const bool snow_given = !is_missing(printed_snow(g, first, r), g.mflag) &&
                                    !is_missing(g.met(r, met_col::ice_thickness), g.mflag);
            const double snow_prev = printed_snow(g, first, r - 1) + g.met(r - 1, met_col::ice_thickness);
            for (std::int32_t k = 1; k <= nsub - 1; ++k) {
                const double f = (static_cast<double>(k) * 100.0 / static_cast<double>(nsub)) * 0.01;
                auto lerp = [f](double a, double b) { return a + (b - a) * f; };
                double yr = g.met(r - 1, met_col::year), dy = g.met(r - 1, met_col::day),
                       hr = g.met(r - 1, met_col::hour);
                double mn = aint(veg_print * static_cast<double>(k) + g.met(r - 1, met_col::minute));
                // Carry whole hours, days and years (a bounded loop: minutes from a sane record).
                if (std::fabs(mn) < 1e6) {
                    while (mn >= 60.0) {
                        mn -= 60.0;
                        hr += 1.0;
                        if (hr >= 24.0) {
                            hr -= 24.0;
                            dy += 1.0;
                            const bool leap = leap_year(g.met(r, met_col::year));
                            if ((dy == 366.0 && !leap) || (dy == 367.0 && leap)) {
                                dy = 1.0;
                                yr += 1.0;
                            }
                        }
                    }
                }
                VegRow v{};
                v.ltmp = lerp(prev.ltmp, now.ltmp);
                v.lems = lerp(prev.lems, now.lems);
                v.levp = lerp(prev.levp, now.levp);
                v.ct1 = lerp(prev.ct1, now.ct1);
                v.ct2 = lerp(prev.ct2, now.ct2);
                v.ct3 = lerp(prev.ct3, now.ct3);
                v.cems = lerp(prev.cems, now.cems);
                v.cevp = lerp(prev.cevp, now.cevp);
                v.stmp = lerp(prev.stmp, now.stmp);
                v.grt = lerp(prev.grt, now.grt);
                v.grm = lerp(prev.grm, now.grm);
                v.grevp = lerp(prev.grevp, now.grevp);
                v.snowice = snow_given ? lerp(snow_prev, now.snowice) : 0.0;
                v.at = lerp(prev.at, now.at);
                v.as = lerp(prev.as, now.as);
                out.line(veg_line(g, yr, dy, hr, mn, v));
            }
        }
        out.line(veg_line(g, g.met(r, met_col::year), g.met(r, met_col::day), g.met(r, met_col::hour),
                          g.met(r, met_col::minute), now));
    }
}

void write_flux_table(const zirta_global& g, OutFile& out, std::int32_t first) {
    const std::int32_t nrows = g.iend - first + 1;
    out.line(table_header_line(g, nrows, 13));
    out.line(flux_names_line);
    out.line(flux_units_line);
    for (std::int32_t r = first; r <= g.iend; ++r) {
        LineWriter w;
        for (int c = met_col::year; c <= met_col::minute; ++c) met_int(w, g.met(r, c), 4);
        w.f(g.sdown(r), 10, 2).f(g.sup(r), 10, 2).f(g.irdown(r), 10, 2).f(g.irup(r), 10, 2);
        w.f(g.lheat(r), 10, 2).f(g.sheat(r), 10, 2).f(g.pheat1(r), 10, 2).f(g.cheat(r), 10, 2);
        w.f(g.cheat1(r), 10, 2).f(g.evap_heat(r), 10, 2);
        // Snow depth at the start of the record: the previous record's, where there is one (a
        // continuation's first record follows its restored record); the run's first record shows its own.
        const bool before = r != first || (g.infer_test == 1 && r == g.istart);
        w.f(printed_snow(g, first, before ? r - 1 : r), 10, 5);
        w.f(g.tmelt(r), 10, 2).f(g.tt(r), 10, 2);
        out.line(w.str());
    }
}

}  // namespace

std::int32_t shown_cover_type(const zirta_global& g, std::int32_t first, std::int32_t r, std::int32_t before) {
    const double snow = printed_snow(g, first, r), ice = g.met(r, met_col::ice_thickness);
    if (g.water_flag == 0) {
        if (snow > eps && ice > eps) return (r != 1 && ice < g.met(r - 1, met_col::ice_thickness)) ? 1 : 6;
        if (snow > eps) {
            if (r == 1) return g.slushy(1) == 1 ? 4 : 5;
            return printed_snow(g, first, r - 1) > snow ? 1 : before;  // a settling pack: 1, else as before
        }
        return ice > eps ? 0 : 3;
    }
    if (ice > eps) return (r != 1 && ice < g.met(r - 1, met_col::ice_thickness)) ? 1 : 0;
    if (snow > eps) return (r != 1 && snow < printed_snow(g, first, r - 1)) ? 1 : 6;
    return 3;
}

std::string table_header_line(const zirta_global& g, std::int32_t nrows, std::int32_t count) {
    LineWriter w;
    w.i(g.freq_id, 10).x(1).i(nrows, 6).x(1).i(count, 3);
    w.x(1).f(g.lat, 10, 6).x(1).f(g.mlong, 11, 6).x(1).f(g.elev, 11, 6);
    w.x(1).i(g.vitd_index, 8).x(1).i(g.met_count, 8);
    w.x(1).f(g.timeoffset, 6, 2).x(1).f(g.timstep, 5, 2).x(1).f(g.mflag, 8, 2);
    return w.take();
}

void write_flux_preamble(OutFile& f) {
    f.line("Surface Flux File");
    f.line("Conventions used: ");
    f.line("     + => flux towards surface");
    f.line("     sheat > 0 -> Tair > Tgr => surface warms, air cools");
    f.line("     sheat < 0 -> Tair < Tgr => surface cools, air warms");
    f.line("     lheat > 0 -> qair > qgr => condensation; surface warms, air cools");
    f.line("     lheat < 0 -> qair < qgr => evaporation; surface cools, air warms");
    f.line(" ");
}

void write_outputs(const zirta_global& g, RunFiles& files, std::int32_t FLPRINT, std::int32_t output_window,
                   double veg_print) {
    const std::int32_t first = output_window < 0 ? g.istart : std::max(1, g.iend - output_window);
    write_main_table(g, files.main_out, first);
    if (veg_print > eps) write_veg_table(g, files.veg_out, first, veg_print);
    // Every point stepped over a soil column has its surface fluxes (a water body of water type 2 as
    // much as any); open water has none.
    if (FLPRINT == 1 && g.water_flag < 3) write_flux_table(g, files.flux_out, first);
}

void write_node_header(const zirta_global& g, OutFile& f) {
    f.line(LineWriter().a(" Total Number of Nodes: ").i(g.nnodes, 4).a(",  freq_id:").i(g.freq_id, 10).str());
    f.line(LineWriter()
               .x(1).a("Year").x(3).a("JD").x(3).a("Hr").x(4).a("M").x(4).a("N").x(2).a("USCS").x(4).a("Depth")
               .x(3).a("Grtemp").x(3).a("Water").x(9).a("Ice").x(7).a("W + I").x(7).a("Vapor").x(5).a("F/T")
               .str());
    f.line(std::string(37, ' ') + "m" + std::string(7, ' ') + "K");
}

void write_snow_header(const zirta_global& g, OutFile& f, bool open_water) {
    // The rows the point's block will hold: one per record istart..iend, the gaps filled (a
    // continuation's restored record, row 1, has none).
    f.line(table_header_line(g, g.iend - g.istart + 1, 9));
    LineWriter t;
    if (open_water) {
        t.x(6).a("doy").x(8).a("sdold").x(10).a("add").x(12).a("meta").x(11).a("dwind").x(10).a("atop").x(11)
            .a("abot").x(11).a("sd").x(13).a("delta sd").x(1).a("mode").x(7).a("diameter");
    } else {
        t.x(6).a("year").x(8).a("doy").x(8).a("sdold").x(10).a("add").x(12).a("meta").x(11).a("dwind").x(10)
            .a("atop").x(11).a("abot").x(11).a("sd").x(11).a("delta sd").x(3).a("mode").x(7).a("diameter").x(12)
            .a("swe").x(11).a("%wet");
    }
    f.line(t.str());
}

}  // namespace zirta
