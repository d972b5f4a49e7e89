#!/usr/bin/env python3
"""Builds clear_day_45n.met: the clear day of 15 June 2006 at Col de Porte (45.30 N, 5.77 E) as a
meteorological file of the program, converted by examples/make_col_de_porte.py, then with a clear sky
(three empty cloud layers, base heights 0) and the measured incoming shortwave and longwave made
missing, so that every radiation column (23 to 30) is missing for the program to compute.

Usage: python3 tests/data/met_repair/make_clear_day.py [SOURCE]
(SOURCE: the hourly forcing file; default as for examples/make_col_de_porte.py)
"""
import datetime
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[3]
sys.path.insert(0, str(ROOT / "examples"))
import make_col_de_porte as cdp  # noqa: E402

DAY = datetime.date(2006, 6, 15)
TARGET = pathlib.Path(__file__).resolve().parent / "clear_day_45n.met"
CLEAR = ["0.0", "0.0", "0"] * 3  # columns 14-22: cover, base height, type of each layer
MISSING = f"{cdp.MISSING:.1f}"


def main():
    source = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else cdp.SOURCE
    if not source.is_file():
        sys.exit(f"forcing file not found: {source}\n(give its path as the first argument)")
    day = [r for r in cdp.read_records(source) if r[0].date() == DAY]
    if len(day) != 24:
        sys.exit(f"expected 24 hourly records of {DAY}, found {len(day)}")
    lines = []
    for r in day:
        v = cdp.met_line(r).split()
        v[13:22] = CLEAR
        v[22] = MISSING  # 23: total incoming shortwave
        v[26] = MISSING  # 27: downwelling longwave
        lines.append(" ".join(v))
    header = (f"{len(lines)} 32 {cdp.LAT:.2f} {cdp.LON:.2f} {cdp.ELEV:.1f} {cdp.POINT_ID} 1 "
              f"{cdp.TIME_OFFSET:.1f} {cdp.TIME_STEP:.1f} {cdp.MISSING:.1f} {cdp.HEIGHT:.1f}")
    titles = [f"Col de Porte (French Alps), clear day {DAY} UTC, radiation missing",
              "Year JD Hr M APres ATemp RH WnSp WDir Prec PT Prec2 PT2 LCAmt LCHt LCT MCAmt MCHt MCT HCAmt HCHt HCT "
              "STot SDir SDif UpSol IR IRUp SZen SAz Snow Grtemp"]
    TARGET.write_text("\n".join([header, *titles, *lines]) + "\n", encoding="ascii")
    print(f"{TARGET}: {len(lines)} records")


if __name__ == "__main__":
    main()
