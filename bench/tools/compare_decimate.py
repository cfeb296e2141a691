#!/usr/bin/python3
"""Measures drevane-decimate end to end beside DuckDB, polars and pandas, and against itself at
growing sizes.

Every program runs on the same generated file of each shape, one after the other for every
policy, in rounds, so that a change of the machine's load falls on all of them; each figure is
the median of its rounds. Peak memory is the child's maximum resident set size as the kernel
reports it on exit. The first round of each policy also checks that every peer gives the same
values as drevane-decimate. The result is written as JSON.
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
TWO_CPUS = ["taskset", "-c", "0,1"]


@dataclasses.dataclass
class Shape:
    key: str
    title: str
    rows: int
    options: list
    unit: str  # of the time column, as drevane-decimate's --time-unit names it
    once: bool = False  # one round, and no runs on two CPUs: time and memory only
    grows: str = ""  # the key of the same shape with fewer rows, beside which peak memory stays flat

    @property
    def period(self):
        """One second in the unit of the time column."""
        return {"ms": "1000", "s": "1"}[self.unit]


FULL = ["--values", "full", "--time-unit", "ms"]
SHAPES = [
    Shape("full-8", "1 000 000 rows × 8 quantities, 17 significant digits, integer ms", 1_000_000,
          ["-q", "8", *FULL], "ms"),
    Shape("full-64", "200 000 rows × 64 quantities, 17 significant digits, integer ms", 200_000,
          ["-q", "64", *FULL], "ms"),
    Shape("decimals4-1", "5 000 000 rows × 1 quantity, 4 decimals, time in s", 5_000_000,
          ["-q", "1", "--values", "fixed", "--decimals", "4"], "s"),
    Shape("sparse-16", "1 000 000 rows × 16 quantities, a third of the cells empty, 6 significant digits, "
          "uneven times in µs-resolved s", 1_000_000,
          ["-q", "16", "--values", "short", "--empty", "0.3333", "--time-decimals", "6", "--irregular"], "s"),
    Shape("decimals6-8", "1 000 000 rows × 8 quantities, 6 decimals, time in s", 1_000_000,
          ["-q", "8", "--values", "fixed", "--decimals", "6"], "s"),
    Shape("full-8-large", "10 000 000 rows × 8 quantities, 17 significant digits, integer ms", 10_000_000,
          ["-q", "8", *FULL], "ms", once=True, grows="full-8"),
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
    role: str  # "ours", "peer" (judged against), "reference" (shown only) or "variant" (of ours)
    # Extra generator options: the program reads its own copy of the shape, written with them.
    input_options: tuple = ()
    checked: bool = True  # its output is compared with drevane-decimate's
    relative_tolerance: float = 0.0  # outside the average, whose summation order differs


def drevane(run, *extra, policy=None):
    return [run.tools.program, "-f", "csv", "--time-unit", run.shape.unit, "--period", "1s",
            "--policy", policy or run.policy, "--close-last", *extra, "-o", run.target, run.source]


def peer(script, interpreter):
    return lambda run: [interpreter(run.tools), os.path.join(PEERS, script), run.source, run.shape.period,
                        run.policy, run.target]


# A variant of the program is one more line here, and the report gives it a row of its own in
# every shape's table; for example
#   Program("drevane-decimate, min,max,average at once", lambda run: drevane(run, policy="min,max,average"),
#           "variant", checked=False),
# or, with the generator writing the same shape with other times,
#   Program("drevane-decimate, ISO times", drevane, "variant", input_options=("--time-format", "iso")),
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


def generate(generator, shape, options, directory):
    path = os.path.join(directory, f"{shape.key}{''.join(options)}.csv")
    if not os.path.exists(path):
        subprocess.run([generator, str(shape.rows), path, *shape.options, *options], check=True)
    return path


def measure_shape(args, shape, directory):
    sources = {program.name: generate(args.generator, shape, program.input_options, directory)
               for program in PROGRAMS}
    targets = {program.name: os.path.join(directory, f"out-{index}.csv") for index, program in enumerate(PROGRAMS)}
    runs = {(policy, program.name): [] for policy in POLICIES for program in PROGRAMS}
    pinned = {program.name: [] for program in PROGRAMS}
    floor = []
    compared = {policy: {} for policy in POLICIES}
    rounds = 1 if shape.once else args.rounds
    for round_index in range(rounds):
        floor.append(run(["cat", sources[PROGRAMS[0].name]]))
        for policy in POLICIES:
            for program in PROGRAMS:
                job = Run(args, shape, policy, sources[program.name], targets[program.name])
                runs[policy, program.name].append(run(program.command(job)))
            if round_index == 0:
                compared[policy] = check(shape, policy, targets)
        if not shape.once:
            # The average only: the two-CPU figures are reported beside the others, not judged.
            for program in PROGRAMS:
                job = Run(args, shape, "average", sources[program.name], targets[program.name])
                pinned[program.name].append(run(TWO_CPUS + program.command(job)))
    file_mib = os.path.getsize(sources[PROGRAMS[0].name]) / 2**20
    for path in set(sources.values()):
        os.remove(path)
    return {
        "key": shape.key, "title": shape.title, "rows": shape.rows, "rounds": rounds, "grows": shape.grows,
        "file_mib": file_mib, "floor": summary(floor),
        "policies": [{"policy": policy, "compared": compared[policy],
                      "programs": {name: summary(runs[policy, name]) for name in (p.name for p in PROGRAMS)}}
                     for policy in POLICIES],
        "two_cpus": {name: summary(figures) for name, figures in pinned.items() if figures},
    }


def check(shape, policy, targets):
    """drevane-decimate's rows and the periods compared with each checked program; exits at the
    first difference."""
    ours = periods.read(targets[PROGRAMS[0].name])
    compared = {}
    for program in PROGRAMS[1:]:
        if program.checked:
            tolerance = 1e-9 if policy == "average" else program.relative_tolerance
            difference = periods.difference(ours, periods.read(targets[program.name]), tolerance)
            if difference:
                sys.exit(f"{shape.title}, {policy}: drevane-decimate and {program.name} differ: {difference}")
            compared[program.name] = len(ours)
    return {"rows": periods.count_rows(targets[PROGRAMS[0].name]), "periods": compared}


def scaling(args, directory):
    """Each round runs every size once, so that a slow spell of the machine falls on all sizes."""
    sizes = {rows: Shape(f"rows-{rows}", "", rows, [], "s") for rows in args.scaling_rows}
    sources = {rows: generate(args.generator, shape, (), directory) for rows, shape in sizes.items()}
    target = os.path.join(directory, "drevane.csv")
    runs = {rows: [] for rows in sizes}
    for _ in range(args.rounds):
        for rows, shape in sizes.items():
            runs[rows].append(run(drevane(Run(args, shape, "average", sources[rows], target))))
    for source in sources.values():
        os.remove(source)
    return [{"rows": rows, **summary(runs[rows])} for rows in sizes]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True, help="drevane-decimate")
    parser.add_argument("--generator", required=True, help="drevane-bench-csv")
    parser.add_argument("--node", default=shutil.which("node"), help="node, with bench/node_modules installed")
    parser.add_argument("--rounds", type=int, default=5, help="rounds per shape; the largest shape runs once")
    parser.add_argument("--shapes", nargs="+", choices=[shape.key for shape in SHAPES],
                        default=[shape.key for shape in SHAPES])
    parser.add_argument("--scaling-rows", type=int, nargs="+", default=[100_000, 1_000_000, 10_000_000])
    parser.add_argument("--output", required=True, help="the JSON file to write")
    args = parser.parse_args()
    if not args.node:
        sys.exit("node was not found; the DuckDB and polars peers need it")

    with tempfile.TemporaryDirectory(prefix="drevane-bench-") as directory:
        shapes = []
        for shape in SHAPES:
            if shape.key in args.shapes:
                print(f"{shape.title} …", file=sys.stderr, flush=True)
                shapes.append(measure_shape(args, shape, directory))
        result = {"programs": [{"name": program.name, "role": program.role} for program in PROGRAMS],
                  "shapes": shapes, "scaling": scaling(args, directory)}
    with open(args.output, "w") as file:
        json.dump(result, file, indent=2)


if __name__ == "__main__":
    main()
