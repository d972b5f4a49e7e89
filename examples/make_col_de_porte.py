#!/usr/bin/env python3
"""Builds the meteorological file of the Col de Porte example from the measured hourly forcing.

Reads shared/data/forcing/col_de_porte_2005-06_hourly.txt (beside the repository: ../shared/data
relative to the repository root, or the path given as the first argument) and writes
examples/col-de-porte/col_de_porte.met in the program's meteorological file layout: one header line,
two title lines, then one line of 32 values per hourly record.

By default the whole season is written: 1 October 2005 00:00 to 30 June 2006 23:00, 6552 records,
from the snow-free autumn through the winter's snowpack to its melt in spring. Rain goes into the
first precipitation stream (type 2), snow into the second (type 3). Wind direction, clouds, the direct/diffuse split of the
shortwave, reflected shortwave, upwelling longwave, solar angles, snow depth and surface temperature
are not measured here: they are written as missing for the program to repair or compute.

Python 3 standard library only. Run from anywhere:  python3 examples/make_col_de_porte.py
Test fixtures are cut from the same forcing with --records FIRST:LAST (1-based lines of the source,
inclusive) and --out PATH.
"""
import argparse
import datetime
import pathlib
import sys

MISSING = -9999.0
LAT, LON, ELEV = 45.30, 5.77, 1325.0  # degrees N, degrees E, m (README of the forcing)
POINT_ID = 1
TIME_OFFSET = 0.0  # the record hours are UTC; the program adds 4 min per degree of longitude for solar time
TIME_STEP = 1.0    # h
HEIGHT = 2.0       # m, measurement height (the program's default)

ROOT = pathlib.Path(__file__).resolve().parent.parent
SOURCE = ROOT.parent / "shared" / "data" / "forcing" / "col_de_porte_2005-06_hourly.txt"
TARGET = ROOT / "examples" / "col-de-porte" / "col_de_porte.met"


def read_records(path):
    records = []
    with open(path, encoding="ascii") as f:
        for line in f:
            v = line.split()
            if not v:
                continue
            year, month, day, hour = (int(x) for x in v[:4])
            sw, lw, snow, rain, temp, rh, wind, pres = (float(x) for x in v[4:12])
            records.append((datetime.datetime(year, month, day, hour), sw, lw, snow, rain, temp, rh, wind, pres))
    return records


def num(x, decimals):
    return f"{x:.{decimals}f}"


def met_line(r):
    when, sw, lw, snow, rain, temp, rh, wind, pres = r
    rain_mm = rain * 3600.0  # kg/m²/s over the hour -> mm per record
    snow_mm = snow * 3600.0
    m = num(MISSING, 1)
    values = [
        str(when.year), str(when.timetuple().tm_yday), str(when.hour), "0",
        num(pres / 100.0, 2),            # hPa
        num(temp - 273.15, 2),           # degrees C
        num(rh, 1), num(wind, 1),
        m,                               # wind direction
        num(rain_mm, 5), "2" if rain_mm > 0.0 else "1",
        num(snow_mm, 5), "3" if snow_mm > 0.0 else "1",
        m, m, m, m, m, m, m, m, m,       # low, middle and high cloud: cover, base, type
        num(sw, 1),                      # total incoming shortwave
        m, m,                            # direct and diffuse
        m,                               # reflected shortwave
        num(lw, 1),                      # downwelling longwave
        m,                               # upwelling longwave
        m, m,                            # solar zenith and azimuth
        m,                               # snow depth
        m,                               # surface temperature
    ]
    assert len(values) == 32
    return " ".join(values)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("source", nargs="?", default=str(SOURCE), help="the hourly forcing file")
    parser.add_argument("--records", help="FIRST:LAST, 1-based source lines (default: the whole season)")
    parser.add_argument("--out", default=str(TARGET), help="meteorological file to write")
    args = parser.parse_args()
    source = pathlib.Path(args.source)
    if not source.is_file():
        sys.exit(f"forcing file not found: {source}\n(give its path as the first argument)")
    records = read_records(source)
    if args.records:
        a, b = (int(x) for x in args.records.split(":"))
        first, end = a - 1, b
    else:
        first, end = 0, len(records)
    stretch = records[first:end]
    if not stretch:
        sys.exit("no records in the chosen stretch")
    target = pathlib.Path(args.out)
    header = (f"{len(stretch)} 32 {LAT:.2f} {LON:.2f} {ELEV:.1f} {POINT_ID} 1 "
              f"{TIME_OFFSET:.1f} {TIME_STEP:.1f} {MISSING:.1f} {HEIGHT:.1f}")
    t0, t1 = stretch[0][0], stretch[-1][0]
    titles = [
        f"Col de Porte (French Alps), hourly forcing {t0:%Y-%m-%d %H:%M} to {t1:%Y-%m-%d %H:%M} UTC",
        "Year JD Hr M APres ATemp RH WnSp WDir Prec PT Prec2 PT2 LCAmt LCHt LCT MCAmt MCHt MCT HCAmt HCHt HCT "
        "STot SDir SDif UpSol IR IRUp SZen SAz Snow Grtemp",
    ]
    target.parent.mkdir(parents=True, exist_ok=True)
    with open(target, "w", encoding="ascii", newline="\n") as out:
        out.write(header + "\n")
        for t in titles:
            out.write(t + "\n")
        for r in stretch:
            out.write(met_line(r) + "\n")
    print(f"{target}: {len(stretch)} records, {t0:%Y-%m-%d %H:%M} to {t1:%Y-%m-%d %H:%M}")


if __name__ == "__main__":
    main()
