#!/usr/bin/env python3
"""Builds cdp_new_year.met: the Col de Porte hourly forcing of 30 December 2005 00:00 to
1 January 2006 23:00 (72 records across a change of year) as a meteorological file of 32 columns.

Usage: make_cdp_new_year.py [FORCING_FILE] > cdp_new_year.met
FORCING_FILE defaults to ../shared/data/forcing/col_de_porte_2005-06_hourly.txt beside the repository.
"""
import datetime
import pathlib
import sys

MISSING = -999.0


def fmt(v):
    return f"{v:.4f}".rstrip("0").rstrip(".") if v != MISSING else "-999"


def main():
    repo = pathlib.Path(__file__).resolve().parents[3]
    src = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else \
        repo.parent / "shared/data/forcing/col_de_porte_2005-06_hourly.txt"
    first = datetime.datetime(2005, 12, 30, 0)
    last = datetime.datetime(2006, 1, 1, 23)
    rows = []
    for line in src.read_text().split("\n"):
        f = line.split()
        if len(f) != 12:
            continue
        y, mo, d, h = (int(x) for x in f[:4])
        t = datetime.datetime(y, mo, d, h)
        if not first <= t <= last:
            continue
        sw, lw, snow, rain, ta, rh, wind, ps = (float(x) for x in f[4:])
        row = [MISSING] * 32
        row[0:4] = [y, t.timetuple().tm_yday, h, 0]
        row[4] = ps / 100.0                # hPa
        row[5] = round(ta - 273.15, 2)     # C
        row[6] = rh
        row[7] = wind
        row[9] = round(rain * 3600.0, 4)   # mm per hour
        row[10] = 2 if row[9] > 0 else 1
        row[11] = round(snow * 3600.0, 4)
        row[12] = 3 if row[11] > 0 else 1
        row[22] = sw                       # total incoming shortwave
        row[26] = lw                       # downwelling longwave
        rows.append(row)
    out = [f"{len(rows)} 32 45.30 5.77 1325 38 1 0.4 1.0 -999.0 2.0",
           "Col de Porte, 30 Dec 2005 - 1 Jan 2006, hourly",
           "Year JD Hr M APres ATemp RH WnSp WDir Prec PT Prec2 PT2 ... STot ... IR ..."]
    out += [" ".join(fmt(float(v)) for v in r) for r in rows]
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
