#!/usr/bin/python3
"""Measures drevane-decimate end to end beside DuckDB, polars and pandas, with all CPUs and held
to two; against itself at growing sizes, through a long pause, and with further policies.

Every program runs on the same generated file of each shape, one after the other for every
policy and set of CPUs, in rounds, so that a change of the machine's load falls on all of them;
each figure is the median of its rounds. Peak memory is the child's maximum resident set size as
the kernel reports it on exit. The first round of each policy also checks that every peer gives
the same values as drevane-decimate. The result is written as JSON.
"""
import argparse
import dataclasses
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from typing import Callable

import periods

POLICIES = ["average", "min", "max", "median", "last"]
HERE = os.path.dirname(os.path.abspath(__file__))
PEERS = os.path.join(os.path.dirname(HERE), "peers")
# Each set of CPUs by its key: what every program's command starts with, and its title.
CPU_SETS = {"all": ([], f"all {len(os.sched_getaffinity(0))} CPUs"),
            "two": (["taskset", "-c", "0,1"], "2 CPUs")}
# Parts run besides the shapes.
SCALING, POLICY_COST, PAUSE = "scaling", "policy-cost", "pause"
# The policies whose cost is judged against the average's, and the shape whose file they run on.
FURTHER_POLICIES, POLICY_COST_SHAPE = "count,sum,first,stddev", "full-8"


@dataclasses.dataclass
class Shape:
    key: str
    title: str
    rows: int
    options: list
    unit: str  # of the time column, as drevane-decimate's --time-unit names it, or "iso"
    policies: list = dataclasses.field(default_factory=lambda: POLICIES)
    gzip: bool = False  # every program reads the file compressed
    once: bool = False  # one round: time and memory, and the check
    grows: str = ""  # the key of the same shape with fewer rows, beside which peak memory stays flat
    span: str = "1s"  # drevane-decimate's --period

    @property
    def period(self):
        """One second as the peers are given it: in the unit of the time column, or in seconds
        marked "s" for dates and times."""
        return {"ms": "1000", "s": "1", "iso": "1s"}[self.unit]

    @property
    def time_unit(self):
        return "s" if self.unit == "iso" else self.unit


FULL = ["--values", "full", "--time-unit", "ms"]
FULL_8 = ["-q", "8", *FULL]
DECIMALS_6 = ["-q", "8", "--values", "fixed", "--decimals", "6"]
SHAPES = [
    Shape("full-8", "1 000 000 rows × 8 quantities, 17 significant digits, integer ms", 1_000_000, FULL_8, "ms"),
    Shape("full-64", "200 000 rows × 64 quantities, 17 significant digits, integer ms", 200_000,
          ["-q", "64", *FULL], "ms"),
    Shape("decimals4-1", "5 000 000 rows × 1 quantity, 4 decimals, time in s", 5_000_000,
          ["-q", "1", "--values", "fixed", "--decimals", "4"], "s"),
    Shape("sparse-16", "1 000 000 rows × 16 quantities, a third of the cells empty, 6 significant digits, "
          "uneven times in µs-resolved s", 1_000_000,
          ["-q", "16", "--values", "short", "--empty", "0.3333", "--time-decimals", "6", "--irregular"], "s"),
    Shape("decimals6-8", "1 000 000 rows × 8 quantities, 6 decimals, time in s", 1_000_000, DECIMALS_6, "s"),
    # 2025-06-01T08:00:00.000Z, 08:00:00.020Z, ...
    Shape("logger-iso", "2 000 000 rows × 6 channels at 50 Hz, 3 decimals, ISO times with milliseconds", 2_000_000,
          ["-q", "6", "--values", "fixed", "--decimals", "3", "--time-unit", "iso", "--rate", "50",
           "--start", "1748764800"], "iso"),
    Shape("envelope-8", "1 000 000 rows × 8 quantities, 17 significant digits, integer ms: the envelope, "
          "three policies in one run", 1_000_000, FULL_8, "ms", policies=["min,max,average"]),
    Shape("gzip-8", "1 000 000 rows × 8 quantities, 6 decimals, time in s, gzip-compressed", 1_000_000,
          DECIMALS_6, "s", gzip=True),
    Shape("full-8-large", "10 000 000 rows × 8 quantities, 17 significant digits, integer ms", 10_000_000,
          FULL_8, "ms", once=True, grows="full-8"),
]


@dataclasses.dataclass
class Run:
    """What one command is given: the tools, the shape's file and where to write the result."""
    tools: argparse.Namespace
    shape: Shape
    policy: str
    source: str
    target: str


@dataclasses.dataclass
class Program:
    name: str
    command: Callable[[Run], list]
    # "ours", "peer" (judged against), "variant" (of ours) or "reference": shown only, and run
    # once per policy, in the first round with the first set of CPUs.
    role: str
    checked: bool = True  # its output is compared with drevane-decimate's
    relative_tolerance: float = 0.0  # outside the average, whose summation order differs


def drevane(run, *extra):
    return [run.tools.program, "-f", "csv", "--time-unit", run.shape.time_unit, "--period", run.shape.span,
            "--policy", run.policy, "--close-last", *extra, "-o", run.target, run.source]


def peer(script, interpreter):
    return lambda run: [interpreter(run.tools), os.path.join(PEERS, script), run.source, run.shape.period,
                        run.policy, run.target]


# A variant of the program is one more line here, and the report gives it a row of its own in
# every shape's table; for example
#   Program("drevane-decimate, --threads 1", lambda run: drevane(run, "--threads", "1"), "variant"),
PROGRAMS = [
    Program("drevane-decimate", drevane, "ours"),
    Program("DuckDB", peer("decimate_with_duckdb.mjs", lambda tools: tools.node), "peer"),
    Program("polars", peer("decimate_with_polars.mjs", lambda tools: tools.node), "peer"),
    # pandas' default float parser may miss the nearest double by an ulp on 17-digit values.
    Program("pandas", peer("decimate_with_pandas.py", lambda tools: sys.executable), "reference",
            relative_tolerance=1e-15),
]


def run(command):
    """Runs `command` to its end; returns its wall time in seconds and its peak memory in KiB.

    The command is started by GNU time, which reports its peak memory: a child forked from this
    interpreter would carry the interpreter's own resident size into its peak."""
    with tempfile.NamedTemporaryFile() as peak, tempfile.TemporaryFile() as errors:
        start = time.perf_counter()
        code = subprocess.call(["/usr/bin/time", "-f", "%M", "-o", peak.name, *command],
                               stdout=subprocess.DEVNULL, stderr=errors)
        seconds = time.perf_counter() - start
        if code != 0:
            errors.seek(0)
            sys.exit(f"{' '.join(command)} failed ({code}):\n{errors.read().decode(errors='replace')}")
        return seconds, int(peak.read().split()[-1])


def summary(runs):
    return {
        "seconds": statistics.median(seconds for seconds, _ in runs),
        "peak_kib": statistics.median(peak for _, peak in runs),
        "runs": len(runs),
    }


def generate(generator, shape, directory):
    path = os.path.join(directory, f"{shape.key}.csv")
    subprocess.run([generator, str(shape.rows), path, *shape.options], check=True)
    if shape.gzip:
        subprocess.run(["gzip", path], check=True)
        path += ".gz"
    return path


def measure_shape(args, shape, directory):
    source = generate(args.generator, shape, directory)
    targets = {program.name: os.path.join(directory, f"out-{index}.csv") for index, program in enumerate(PROGRAMS)}
    runs = {(policy, cpus, program.name): [] for policy in shape.policies for cpus in args.cpus
            for program in PROGRAMS}
    floor = []
    compared = {}
    rounds = 1 if shape.once else args.rounds
    for round_index in range(rounds):
        floor.append(run(["gzip", "-dc", source] if shape.gzip else ["cat", source]))
        for policy in shape.policies:
            for cpus in args.cpus:
                first = round_index == 0 and cpus == args.cpus[0]
                for program in PROGRAMS:
                    if program.role != "reference" or first:
                        job = Run(args, shape, policy, source, targets[program.name])
                        runs[policy, cpus, program.name].append(run(CPU_SETS[cpus][0] + program.command(job)))
                if first:
                    compared[policy] = check(shape, policy, targets)
    file_mib = os.path.getsize(source) / 2**20
    os.remove(source)
    return {
        "key": shape.key, "title": shape.title, "rows": shape.rows, "rounds": rounds, "grows": shape.grows,
        "file_mib": file_mib, "gzip": shape.gzip, "floor": summary(floor), "load": os.getloadavg()[0],
        "policies": [{"policy": policy, "compared": compared[policy],
                      "cpus": {cpus: {program.name: summary(runs[policy, cpus, program.name])
                                      for program in PROGRAMS if runs[policy, cpus, program.name]}
                               for cpus in args.cpus}}
                     for policy in shape.policies],
    }


def check(shape, policy, targets):
    """drevane-decimate's rows and the periods compared with each checked program; exits at the
    first difference."""
    ours = periods.read(targets[PROGRAMS[0].name])
    compared = {}
    for program in PROGRAMS[1:]:
        if program.checked:
            tolerance = 1e-9 if "average" in policy else program.relative_tolerance
            difference = periods.difference(ours, periods.read(targets[program.name]), tolerance)
            if difference:
                sys.exit(f"{shape.title}, {policy}: drevane-decimate and {program.name} differ: {difference}")
            compared[program.name] = len(ours)
    return {"rows": periods.count_rows(targets[PROGRAMS[0].name]), "periods": compared}


def scaling(args, directory):
    """Each round runs every size once, so that a slow spell of the machine falls on all sizes."""
    sizes = {rows: Shape(f"rows-{rows}", "", rows, [], "s") for rows in args.scaling_rows}
    sources = {rows: generate(args.generator, shape, directory) for rows, shape in sizes.items()}
    target = os.path.join(directory, "drevane.csv")
    runs = {rows: [] for rows in sizes}
    for _ in range(args.rounds):
        for rows, shape in sizes.items():
            runs[rows].append(run(drevane(Run(args, shape, "average", sources[rows], target))))
    for source in sources.values():
        os.remove(source)
    return [{"rows": rows, **summary(runs[rows])} for rows in sizes]


def policy_cost(args, directory):
    """The further policies against the average, alternating, with each set of CPUs."""
    shape = next(shape for shape in SHAPES if shape.key == POLICY_COST_SHAPE)
    source = generate(args.generator, shape, directory)
    target = os.path.join(directory, "drevane.csv")
    policies = ["average", FURTHER_POLICIES]
    runs = {(cpus, policy): [] for cpus in args.cpus for policy in policies}
    for _ in range(args.rounds):
        for cpus in args.cpus:
            for policy in policies:
                runs[cpus, policy].append(run(CPU_SETS[cpus][0] + drevane(Run(args, shape, policy, source, target))))
    os.remove(source)
    return {"title": shape.title, "policies": policies,
            "cpus": {cpus: {policy: summary(runs[cpus, policy]) for policy in policies} for cpus in args.cpus}}


def pause(args, directory):
    """Peak memory on a recording with a long pause, with the default threads against one: while the
    pause's rows are written, the rows after it must not pile up. Beside them, the same rows without
    the pause with the default threads: what the threads cost on rows that flow, which the pause
    must not add to. One run each: writing the pause's results takes seconds, and the figure judged
    is memory, not time."""
    periods_paused = 40_000_000
    values = ["-q", "1", "--values", "fixed", "--decimals", "1"]
    pause_options = ["--pause-after", "20000", "--pause", str(2 * periods_paused)]
    files = {(rows, paused): Shape(f"pause-{rows}-{paused}", "", 20_000 + rows,
                                   values + (pause_options if paused else []), "s", span="2s")
             for rows in args.pause_rows for paused in (True, False)}
    threads = {"default": [], "1": ["--threads", "1"]}
    runs = {(rows, name): [] for rows in args.pause_rows for name in [*threads, "no_pause"]}
    for (rows, paused), shape in files.items():
        source = generate(args.generator, shape, directory)
        for name, option in threads.items() if paused else [("no_pause", [])]:
            job = Run(args, shape, "average", source, os.devnull)
            runs[rows, name].append(run(drevane(job, "--max-pause", str(periods_paused + 1), *option)))
        os.remove(source)
    return {"periods": periods_paused, "span": "2s", "before": 20_000,
            "lengths": [{"rows": rows, **{name: summary(runs[rows, name]) for name in [*threads, "no_pause"]}}
                        for rows in args.pause_rows]}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True, help="drevane-decimate")
    parser.add_argument("--generator", required=True, help="drevane-bench-csv")
    parser.add_argument("--node", default=shutil.which("node"), help="node, with bench/node_modules installed")
    parser.add_argument("--rounds", type=int, default=3, help="rounds per shape; the largest shape runs once")
    parts = [shape.key for shape in SHAPES] + [SCALING, POLICY_COST, PAUSE]
    parser.add_argument("--only", nargs="+", choices=parts, default=parts, metavar="PART",
                        help=f"what to measure, of: {', '.join(parts)} (default: all)")
    parser.add_argument("--cpus", nargs="+", choices=list(CPU_SETS), default=list(CPU_SETS),
                        help="the sets of CPUs every program runs on: all, two (default: both)")
    parser.add_argument("--scaling-rows", type=int, nargs="+", default=[100_000, 1_000_000, 10_000_000])
    parser.add_argument("--pause-rows", type=int, nargs="+", default=[12_000_000, 24_000_000],
                        help="rows after the pause, one file each")
    parser.add_argument("--output", required=True, help="the JSON file to write")
    args = parser.parse_args()
    if not args.node:
        sys.exit("node was not found; the DuckDB and polars peers need it")

    result = {"programs": [{"name": program.name, "role": program.role} for program in PROGRAMS],
              "cpus": {cpus: CPU_SETS[cpus][1] for cpus in args.cpus}, "rounds": args.rounds,
              "complete": set(args.only) == set(parts) and set(args.cpus) == set(CPU_SETS),
              "load_at_start": os.getloadavg()[0], "shapes": []}
    start = time.monotonic()

    def progress(part):
        print(f"[{time.monotonic() - start:4.0f} s] {part} …", file=sys.stderr, flush=True)

    with tempfile.TemporaryDirectory(prefix="drevane-bench-") as directory:
        for shape in SHAPES:
            if shape.key in args.only:
                progress(shape.title)
                result["shapes"].append(measure_shape(args, shape, directory))
        if POLICY_COST in args.only:
            progress(f"--policy {FURTHER_POLICIES} against --policy average")
            result["policy_cost"] = policy_cost(args, directory)
        if SCALING in args.only:
            progress("growing sizes")
            result["scaling"] = scaling(args, directory)
        if PAUSE in args.only:
            progress("a long pause")
            result["pause"] = pause(args, directory)
    progress("done")
    result["load_at_end"] = os.getloadavg()[0]
    with open(args.output, "w") as file:
        json.dump(result, file, indent=2)


if __name__ == "__main__":
    main()
