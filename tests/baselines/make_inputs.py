#!/usr/bin/env python3
"""Cuts the meteorological inputs of the baseline cases from the shared Col de Porte forcing.

The cases own their inputs (they do not read examples/), so a longer example season leaves them
short. Run from anywhere:
    python3 tests/baselines/make_inputs.py [PATH/TO/col_de_porte_2005-06_hourly.txt]
"""
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.dont_write_bytecode = True
sys.path.insert(0, str(HERE.parent / "data" / "runloop"))
from make_fixtures import cut, with_block_header  # noqa: E402  (the same cutter as the run-loop fixtures)


def blocks(lines, point_ids):
    """The same stretch as one block per point id."""
    out = []
    for pid in point_ids:
        out += with_block_header(lines, pid, len(point_ids))
    return out


def write(name, lines):
    (HERE / "inputs" / name).write_text("\n".join(lines) + "\n", encoding="ascii")
    print(HERE / "inputs" / name)


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else None
    # A snow-free week from 2 October 2005 12:00 (two days of rain, then dry).
    write("cdp_week.met", cut(37, 204, source))
    # Five days from 15 November 2005 00:00: the first frosts before the winter's first snowfall.
    write("cdp_frost.met", cut(1081, 1200, source))
    # Three days from 23 November 2005 00:00: snow on bare ground, the winter's first pack on the 25th.
    write("cdp_first_snow.met", cut(1273, 1344, source))
    # Two days from 2 October 12:00 as three points (ids 11, 22, 33).
    write("three_sites.met", blocks(cut(37, 84, source), (11, 22, 33)))
    # A day from 2 October 12:00, and the 12 hours that follow it (a continuation).
    write("cdp_day.met", cut(37, 60, source))
    write("cdp_day_next.met", cut(61, 72, source))
    # A clear, dry day from 24 May 2006 00:00: the sun melts a thin pack out in the late morning.
    write("cdp_melt_out.met", cut(5641, 5664, source))


if __name__ == "__main__":
    main()
