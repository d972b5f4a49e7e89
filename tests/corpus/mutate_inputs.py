#!/usr/bin/env python3
"""Bad-input corpus: mutates small valid fixtures of every reader of zirta (input file, canopy
layer records, low-vegetation records, meteorological file, site records of a fresh run and of a
continuation, with and without low vegetation, user soils, soil-layer table, carry-over files) and
runs the program on each mutant. Every case must end with exit status 0 and finite, plausible tables
(ground and foliage temperatures, emissivities), or with exit status 1 and a message on standard
output, within its time limit and without a sanitizer report.

    mutate_inputs.py --exe build/test/zirta --source . --work build/test/corpus [--cases N]

The mutants are generated from a fixed seed, so a failing case is reproduced by rerunning; its
folder is kept under --work with the mutation named in case.txt.
"""
import argparse
import concurrent.futures
import os
import random
import re
import shutil
import struct
import subprocess
import sys

TIME_LIMIT_S = 90  # per case, under the sanitizers on a slow machine
BAD_VALUES = ["0", "-1", "1e308", "-1e308", "99999", "1e-300", "/", "x", "2147483648", "-2147483649",
              "nan", "1e30", "-0", "0.5", "366", "25", "1,,2", "999", "1e20", "1,5", "11"]
TABLE_SUFFIXES = (".out", ".zrt", ".grd", ".flx", ".snw", ".vgt")
NOT_FINITE = re.compile(r"(?i)(?<![a-z])(nan|inf|infinity)(?![a-z])")
# Finite is not enough: a run on a value beyond its domain may go on with garbage (a low-vegetation
# emissivity of 99999 ran to its end). Temperatures (K) of the ground and the foliage stay within
# what the Earth's surface has had, with room, and emissivities within 0 to 1; -9999 is the missing flag.
PLAUSIBLE_K = (150.0, 400.0)
VEG_TEMPERATURES = (5, 9, 10, 11, 14, 15)  # LVegTmp, CTopTmp, CMTmp, CLTmp, SurfTmp, Grtemp
VEG_EMISSIVITIES = (6, 12)                 # LVegEms, CAvEms
SANITIZER = re.compile(r"runtime error|AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer")

USER_SOIL_VALUES = {2: "1.45", 5: "0.45", 6: "0.25", 7: "0.95", 12: "1e-4", 13: "0.06", 14: "0.44",
                    15: "50", 16: "1.4", 17: "0.2", 18: "0.6", 19: "0.2"}


def user_soils():
    return ("MYSO\n9   soil code\n" +
            "".join(f"{USER_SOIL_VALUES.get(k, '999')}   value {k}\n" for k in range(2, 23)) + "free line\n")


def single_input(met, infer=0):
    return (f"{met} !\n{infer} 0 2.0 -1\n-1.0 0.0 1 1 1 50 0\n1\nmain.out !\nnodes.out !\nflux.out !\n"
            "veg.out !\nsnow.out !\n0 0\n0.0\n0\n0 999\n0\n0\n0\n2\n-1 0.3\nMYSO\n103 1.7\nusers.inp !\nn\nn\n")


def canopy_input(met):
    """A single point under a canopy of three layers, two of them with values of the user's."""
    return (f"{met} !\n0 0 2.0 -1\n-1.0 60.0 1 1 1 50 0\n1\nmain.out !\nnodes.out !\nflux.out !\n"
            "veg.out !\nsnow.out !\n0 0\n0.0\n0\n0.2 999\n0.01\n0\n3\n999 999\n"
            "6 999 0.5 999 0.1 0.05 0.95 0.97\n999 999 999 999 999 999 999 999\n3 2 1 999 0.2 0.01 0.9 0.96\n"
            "1\n103 2.0\nn\nn\n")


def lowveg_input(met, infer=0):
    """A single point under short grass 0.3 m tall with values of the user's, standing through a 0.1 m
    pack (a continuation's input file ends after the water flag)."""
    head = (f"{met} !\n{infer} 0 2.0 -1\n-1.0 60.0 1 1 1 50 0\n1\nmain.out !\nnodes.out !\nflux.out !\n"
            "veg.out !\nsnow.out !\n0 0\n0.0\n0\n")
    return head if infer else head + "0.1 999\n0\n2\n0.8\n0.97\n0.85\n0.3\n0\n1\n103 2.0\nn\nn\n"


MULTI_INPUT = "sites.met !\n0 1 1.0 -1\n-1.0 0.0 1 1 1 50 0\nsites.txt !\nusers.inp !\n"
SITES = ("site records\n"
         "101 11 0 0 1325 0 -1 -1 0 0 0 0 0 0 0 0 2 999 0 0\n"
         "102 22 10 180 1325 0 -1 -1 0 0 0 0 0 0 2 0 3 999 1 2 7 30 NA__ 10 170 NA__\n"
         "103 33 0 0 1325 1 -1 -1 15 0 0 0 0 0 0 0 1 999 0 0\n")

# Low vegetation at three sites: short grass with its cover and height, tall grass under a canopy, and
# a bog (a water body with its low vegetation).
LOWVEG_SITES = ("site records\n"
                "104 11 0 0 1325 0 -1 -1 2 80 1 0 0 0 0 0 2 999 0 0\n"
                "105 22 0 0 1325 0 -1 -1 7 60 2 3 70 20 0 0 3 999 1 2 7 30 NA__ 10 170 NA__\n"
                "106 33 0 0 1325 1 3 -1 13 90 1 0 0 0 0 0 1 999 0 0\n")


def first_records(text, n):
    """A meteorological file cut to the first n records of each block."""
    lines = text.split("\n")
    out, i = [], 0
    while i < len(lines) and lines[i].strip():
        head = lines[i].split()
        records = int(head[0])
        out.append(str(n) + lines[i][len(head[0]):])
        out += lines[i + 1:i + 3]
        out += lines[i + 3:i + 3 + n]
        i += 3 + records
    return "\n".join(out) + "\n"


# ---- mutations of text ----

def lines_of(text):
    return text.split("\n")


def replace_token(rng, text, first_line=0):
    ls = lines_of(text)
    candidates = [k for k in range(first_line, len(ls)) if ls[k].split()]
    if not candidates:
        return text, "no token"
    k = rng.choice(candidates)
    toks = ls[k].split()
    j = rng.randrange(len(toks))
    bad = rng.choice(BAD_VALUES)
    toks[j] = bad
    ls[k] = " ".join(toks)
    return "\n".join(ls), f"line {k + 1} token {j + 1} -> {bad}"


def delete_line(rng, text, first_line=0):
    ls = lines_of(text)
    k = rng.randrange(first_line, max(first_line + 1, len(ls) - 1))
    del ls[k]
    return "\n".join(ls), f"line {k + 1} deleted"


def duplicate_line(rng, text, first_line=0):
    ls = lines_of(text)
    k = rng.randrange(first_line, max(first_line + 1, len(ls) - 1))
    ls.insert(k, ls[k])
    return "\n".join(ls), f"line {k + 1} doubled"


def swap_lines(rng, text, first_line=0):
    ls = lines_of(text)
    if len(ls) - 1 - first_line < 2:
        return text, "too short to swap"
    a, b = rng.sample(range(first_line, len(ls) - 1), 2)
    ls[a], ls[b] = ls[b], ls[a]
    return "\n".join(ls), f"lines {a + 1} and {b + 1} swapped"


def stray_token(rng, text, first_line=0):
    ls = lines_of(text)
    k = rng.randrange(first_line, max(first_line + 1, len(ls) - 1))
    toks = ls[k].split()
    j = rng.randrange(len(toks) + 1)
    toks.insert(j, rng.choice(["x", "7", "-1", "1e5"]))
    ls[k] = " ".join(toks)
    return "\n".join(ls), f"stray token in line {k + 1} at {j + 1}"


def truncate(rng, text, first_line=0):
    cut = rng.randrange(len(text) + 1)
    return text[:cut], f"cut after {cut} characters"


TEXT_MUTATIONS = [replace_token, replace_token, replace_token, delete_line, duplicate_line, swap_lines,
                  stray_token, truncate]


# ---- mutations of the binary carry-over files ----

def mutate_bytes(rng, data):
    kind = rng.choice(["flip", "truncate", "double", "int"])
    b = bytearray(data)
    if kind == "truncate":
        cut = rng.randrange(len(b) + 1)
        return bytes(b[:cut]), f"cut after {cut} bytes"
    pos = rng.randrange(0, max(1, len(b) - 8))
    if kind == "flip":
        b[pos] ^= 1 << rng.randrange(8)
        return bytes(b), f"bit flipped at byte {pos}"
    if kind == "double":
        v = rng.choice([1e308, float("nan"), -1e30, 1e9, 2005.0])
        b[pos:pos + 8] = struct.pack("<d", v)
        return bytes(b), f"{v} written at byte {pos}"
    b[pos:pos + 4] = struct.pack("<i", rng.choice([-2147483648, 2147483647, 101, -2]))
    return bytes(b), f"integer written at byte {pos}"


# ---- the cases ----

class Fixtures:
    def __init__(self, source, exe, work):
        data = os.path.join(source, "tests", "data")
        with open(os.path.join(data, "steps", "cdp_autumn72.met")) as f:
            self.met = first_records(f.read(), 6)
        with open(os.path.join(data, "runloop", "three_points.met")) as f:
            self.sites_met = first_records(f.read(), 4)
        with open(os.path.join(data, "runloop", "autumn_next.met")) as f:
            self.next_met = first_records(f.read(), 4)
        with open(os.path.join(data, "runloop", "three_points_next.met")) as f:
            self.sites_next_met = first_records(f.read(), 4)
        with open(os.path.join(source, "data", "ZIRTA_defaultlayerprop.inp")) as f:
            self.layer_table = f.read()
        # The carry-over files of the single point and of the three site records, for the
        # continuation cases.
        self.carry_soil, self.carry_times = self.carry_over(exe, work, "single point", self.single())
        self.multi_carry_soil, self.multi_carry_times = self.carry_over(exe, work, "multi-point run", self.multi())
        self.lowveg_carry = self.carry_over(exe, work, "low vegetation", self.lowveg())
        self.lowveg_sites_carry = self.carry_over(exe, work, "low-vegetation sites", self.multi_lowveg())

    def carry_over(self, exe, work, what, files):
        """The two carry-over files an unmutated run of `files` leaves."""
        base = os.path.join(work, "_base_" + what.replace(" ", "_"))
        shutil.rmtree(base, ignore_errors=True)
        os.makedirs(base)
        self.write(base, files)
        r = subprocess.run([exe, "in.inp"], cwd=base, capture_output=True, text=True, timeout=TIME_LIMIT_S)
        if r.returncode != 0:
            sys.exit(f"the unmutated {what} does not run:\n{r.stdout}{r.stderr}")
        out = []
        for name in ("zirta_ro_soil.dat", "zirta_ro_times.dat"):
            with open(os.path.join(base, name), "rb") as f:
                out.append(f.read())
        return out

    @staticmethod
    def write(folder, files):
        for name, content in files.items():
            with open(os.path.join(folder, name), "wb" if isinstance(content, bytes) else "w") as f:
                f.write(content)

    def single(self):
        return {"cdp.met": self.met, "in.inp": single_input("cdp.met"), "users.inp": user_soils()}

    def multi(self):
        return {"sites.met": self.sites_met, "in.inp": MULTI_INPUT, "sites.txt": SITES, "users.inp": user_soils()}

    def canopy(self):
        return {"cdp.met": self.met, "in.inp": canopy_input("cdp.met")}

    def multi_continuation(self):
        return {"sites.met": self.sites_next_met, "in.inp": MULTI_INPUT.replace("0 1 1.0", "1 1 1.0"),
                "sites.txt": SITES, "users.inp": user_soils(), "zirta_ro_soil.dat": self.multi_carry_soil,
                "zirta_ro_times.dat": self.multi_carry_times}

    def lowveg(self):
        return {"cdp.met": self.met, "in.inp": lowveg_input("cdp.met")}

    def lowveg_continuation(self):
        return {"next.met": self.next_met, "in.inp": lowveg_input("next.met", 1),
                "zirta_ro_soil.dat": self.lowveg_carry[0], "zirta_ro_times.dat": self.lowveg_carry[1]}

    def multi_lowveg(self):
        return dict(self.multi(), **{"sites.txt": LOWVEG_SITES})

    def multi_lowveg_continuation(self):
        return dict(self.multi_lowveg(), **{
            "sites.met": self.sites_next_met, "in.inp": MULTI_INPUT.replace("0 1 1.0", "1 1 1.0"),
            "zirta_ro_soil.dat": self.lowveg_sites_carry[0], "zirta_ro_times.dat": self.lowveg_sites_carry[1]})

    def continuation(self):
        return {"next.met": self.next_met, "in.inp": single_input("next.met", 1), "users.inp": user_soils(),
                "zirta_ro_soil.dat": self.carry_soil, "zirta_ro_times.dat": self.carry_times}


def make_cases(fx, rng, per_reader):
    """(name, files, what) for each case: the files of a run with one of them mutated."""
    plans = [  # (reader, base run, file mutated, first line a mutation may touch)
        ("input", fx.single, "in.inp", 0),
        ("met", fx.single, "cdp.met", 0),
        ("met", fx.single, "cdp.met", 3),
        ("sites", fx.multi, "sites.txt", 1),
        ("users", fx.single, "users.inp", 0),
        ("layers", fx.single, "ZIRTA_defaultlayerprop.inp", 20),
        ("canopy", fx.canopy, "in.inp", 12),
        ("sites", fx.multi_continuation, "sites.txt", 1),
        ("carry", fx.continuation, "zirta_ro_soil.dat", 0),
        ("carry", fx.continuation, "zirta_ro_times.dat", 0),
        ("lowveg", fx.lowveg, "in.inp", 12),
        ("sites", fx.multi_lowveg, "sites.txt", 1),
        ("sites", fx.multi_lowveg_continuation, "sites.txt", 1),
        ("carry", fx.lowveg_continuation, "zirta_ro_soil.dat", 0),
    ]
    cases = []
    for reader, base, target, first_line in plans:
        for k in range(per_reader):
            files = base()
            if target == "ZIRTA_defaultlayerprop.inp":
                files[target] = fx.layer_table
            if isinstance(files[target], bytes):
                files[target], what = mutate_bytes(rng, files[target])
            else:
                mutation = rng.choice(TEXT_MUTATIONS)
                files[target], what = mutation(rng, files[target], first_line)
            cases.append((f"{reader}_{base.__name__}_{target.replace('.', '_')}_{first_line}_{k:02d}", files, f"{target}: {what}"))
    # Valid runs of the real readers, with whole-file faults.
    for target in ("cdp.met", "in.inp", "users.inp"):
        files = fx.single()
        files[target] = ""
        cases.append((f"empty_{target.replace('.', '_')}", files, f"{target}: empty"))
    cases.append(("unmutated_single", fx.single(), "none"))
    cases.append(("unmutated_multi", fx.multi(), "none"))
    cases.append(("unmutated_continuation", fx.continuation(), "none"))
    cases.append(("unmutated_canopy", fx.canopy(), "none"))
    cases.append(("unmutated_multi_continuation", fx.multi_continuation(), "none"))
    cases.append(("unmutated_lowveg", fx.lowveg(), "none"))
    cases.append(("unmutated_lowveg_continuation", fx.lowveg_continuation(), "none"))
    cases.append(("unmutated_multi_lowveg", fx.multi_lowveg(), "none"))
    cases.append(("unmutated_multi_lowveg_continuation", fx.multi_lowveg_continuation(), "none"))
    return cases


def implausible(path, table):
    """The first value of a main or vegetation table outside its plausible range, or None."""
    with open(path, errors="replace") as f:
        lines = f.read().split("\n")
    ground = None  # end of the main table's ground temperature field, from its header
    for line in lines:
        if " Grtemp" in line and table.endswith((".zrt", "main.out")):
            ground = line.index(" Grtemp") + len(" Grtemp")
        if not line[:2] in ("19", "20"):
            continue
        checks = []
        if ground is not None:
            checks.append(("Grtemp", line[ground - 8:ground], PLAUSIBLE_K))
        if table.endswith((".vgt", "veg.out")):
            f = line.split()
            checks += [(f"column {k + 1}", f[k], PLAUSIBLE_K) for k in VEG_TEMPERATURES if k < len(f)]
            checks += [(f"column {k + 1}", f[k], (0.0, 1.0)) for k in VEG_EMISSIVITIES if k < len(f)]
        for name, text, (lo, hi) in checks:
            try:
                x = float(text)
            except ValueError:
                continue
            if x != -9999.0 and not lo <= x <= hi:
                return f"{name} {text.strip()} outside {lo:g} to {hi:g} in the row {line[:16]}"
    return None


def run_case(exe, work, case):
    name, files, what = case
    folder = os.path.join(work, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    Fixtures.write(folder, files)
    with open(os.path.join(folder, "case.txt"), "w") as f:
        f.write(what + "\n")
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0:exitcode=99", UBSAN_OPTIONS="halt_on_error=1:exitcode=98",
               ZIRTA_THREADS="1")
    try:
        r = subprocess.run([exe, "in.inp"], cwd=folder, capture_output=True, text=True, timeout=TIME_LIMIT_S,
                           env=env, errors="replace")
    except subprocess.TimeoutExpired:
        return name, what, f"no end within {TIME_LIMIT_S} s"
    if SANITIZER.search(r.stderr):
        return name, what, "sanitizer report:\n" + r.stderr[-3000:]
    if r.returncode == 1:
        if not r.stdout.strip():
            return name, what, "exit status 1 without a message"
    elif r.returncode == 0:
        for table in sorted(os.listdir(folder)):
            if table.endswith(TABLE_SUFFIXES) and table != "inferred.out":  # messages may quote a token
                with open(os.path.join(folder, table), errors="replace") as f:
                    m = NOT_FINITE.search(f.read())
                if m:
                    return name, what, f"exit status 0 with '{m.group(0)}' in {table}"
                odd = implausible(os.path.join(folder, table), table)
                if odd:
                    return name, what, f"exit status 0 with {odd} of {table}"
    else:
        return name, what, f"exit status {r.returncode}\n{r.stdout[-2000:]}\n{r.stderr[-2000:]}"
    shutil.rmtree(folder, ignore_errors=True)
    return name, what, None


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--exe", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--cases", type=int, default=9, help="mutants per reader and file")
    ap.add_argument("--seed", type=int, default=19)
    ap.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 2))
    args = ap.parse_args()
    exe = os.path.abspath(args.exe)
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    fx = Fixtures(os.path.abspath(args.source), exe, work)
    cases = make_cases(fx, random.Random(args.seed), args.cases)
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for name, what, fault in pool.map(lambda c: run_case(exe, work, c), cases):
            if fault:
                failures.append(name)
                print(f"FAIL {name} ({what}): {fault}")
    print(f"{len(cases) - len(failures)} of {len(cases)} cases end with finite, plausible tables or a message")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
