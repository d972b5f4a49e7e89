#!/usr/bin/env python3
"""Builds the meteorological fixtures of the run-loop tests from the shared Col de Porte forcing.

Cuts hourly stretches of the snow-free autumn of 2005 with examples/make_col_de_porte.py and, for
the multi-point fixture, repeats one stretch as blocks of several point ids. Run from anywhere:
    python3 tests/data/runloop/make_fixtures.py [PATH/TO/col_de_porte_2005-06_hourly.txt]
"""
import pathlib
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent.parent.parent
CONVERTER = ROOT / "examples" / "make_col_de_porte.py"


def cut(first, last, source):
    """Lines of a one-block meteorological file of source lines first..last."""
    with tempfile.TemporaryDirectory() as tmp:
        out = pathlib.Path(tmp) / "cut.met"
        cmd = [sys.executable, str(CONVERTER)] + ([source] if source else []) + [
            "--records", f"{first}:{last}", "--out", str(out)]
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
        return out.read_text(encoding="ascii").splitlines()


def with_block_header(lines, point_id, met_count):
    head = lines[0].split()
    head[5] = str(point_id)
    head[6] = str(met_count)
    return [" ".join(head)] + lines[1:]


def write(name, lines):
    (HERE / name).write_text("\n".join(lines) + "\n", encoding="ascii")
    print(HERE / name)


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else None
    # 2 October 2005 12:00 to 3 October 11:00: 24 hourly records without snow.
    day = cut(37, 60, source)
    write("autumn24.met", day)
    # The same day as three points (ids 11, 22, 33).
    blocks = []
    for pid in (11, 22, 33):
        blocks += with_block_header(day, pid, 3)
    write("three_points.met", blocks)
    # Continuations of the day: from the hour after its last record, and from its 13th record on
    # (the time of the 4th of the 15 records a run of the day saves).
    write("autumn_next.met", cut(61, 70, source))
    write("autumn_from13.met", cut(49, 70, source))
    three = []
    for pid in (11, 22, 33):
        three += with_block_header(cut(61, 70, source), pid, 3)
    write("three_points_next.met", three)


if __name__ == "__main__":
    main()
