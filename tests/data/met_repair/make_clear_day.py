#!/usr/bin/env python3
"""Builds clear_day_45n.met: the clear day of 15 June 2006 at Col de Porte (45.30 N, 5.77 E,
1325 m) from the measured hourly forcing, as a meteorological file of the program with a clear sky
(no cloud, base heights 0) and every radiation column (23 to 30) missing.

Usage: make_clear_day.py [SOURCE]   (SOURCE defaults to the shared forcing file next to the repository)
"""
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
DEFAULT = HERE.parents[2] / ".." / "shared" / "data" / "forcing" / "col_de_porte_2005-06_hourly.txt"
MFLAG = -9999.0
DAY = (2006, 6, 15)
DOY = 166  # 15 June of a year not divisible by 4


def main() -> None:
    src = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else DEFAULT
    rows = []
    for line in src.read_text().splitlines():
        p = line.split()
        if len(p) < 12 or tuple(int(x) for x in p[:3]) != DAY:
            continue
        hour = int(p[3])
        rain = float(p[7]) * 3600.0  # kg/m²/s over the hour -> mm per record
        snow = float(p[6]) * 3600.0
        vals = [2006, DOY, hour, 0,
                float(p[11]) / 100.0,        # Pa -> hPa
                float(p[8]) - 273.15,        # K -> °C
                float(p[9]), float(p[10]),   # relative humidity %, wind m/s
                MFLAG,                       # wind direction not measured
                rain, 2 if rain > 0.0001 else 1, snow, 3 if snow > 0.0001 else 1,
                0.0, 0.0, 0, 0.0, 0.0, 0, 0.0, 0.0, 0]  # clear sky: three empty cloud layers
        vals += [MFLAG] * 8                  # 23-30: solar, longwave, zenith and azimuth missing
        vals += [MFLAG, MFLAG]               # 31 snow depth, 32 surface temperature not measured
        rows.append(vals)
    if len(rows) != 24:
        sys.exit(f"expected 24 hourly records of {DAY}, found {len(rows)}")
    out = [f"{len(rows)} 32 45.30 5.77 1325.0 1 1 0.0 1.0 {MFLAG} 2.0",
           "Col de Porte, 15 June 2006, clear day: radiation columns missing",
           "Year JD Hr M APres ATemp RH WnSp WDir Prec PT Prec2 PT2 LC.. MC.. HC.. STot SDir SDif UpSol IR IRUp SZen SAz Snow Grtemp"]
    for v in rows:
        out.append(" ".join(f"{x:g}" if isinstance(x, float) else str(x) for x in v))
    (HERE / "clear_day_45n.met").write_text("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
