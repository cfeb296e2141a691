#!/usr/bin/python3
"""Measures drevane-decimate end to end beside pandas, and against itself at growing sizes.

The two programs run alternately on the same generated file, and the sizes in rounds, so that a
change of the machine's load falls on all of them; each figure is the median of its runs. Peak
memory is the child's maximum resident set size as the kernel reports it on exit. The result is
written as JSON.
"""
import argparse
import csv
import json
import math
import os
import statistics
import subprocess
import sys
import tempfile
import time

POLICIES = ["average", "min", "max", "median", "last"]


def run(command):
    """Runs `command` to its end; returns its wall time in seconds and its peak memory in KiB."""
    with tempfile.TemporaryFile() as errors:
        start = time.perf_counter()
        process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=errors)
        _, status, usage = os.wait4(process.pid, 0)
        seconds = time.perf_counter() - start
        process.returncode = os.waitstatus_to_exitcode(status)
        if process.returncode != 0:
            errors.seek(0)
            sys.exit(f"{' '.join(command)} failed ({process.returncode}):\n{errors.read().decode(errors='replace')}")
    return seconds, usage.ru_maxrss


def summary(runs):
    return {
        "seconds": statistics.median(seconds for seconds, _ in runs),
        "peak_kib": statistics.median(peak for _, peak in runs),
        "runs": len(runs),
    }


def read_periods(path):
    """The rows of a decimated CSV that carry values, as {time: {column: value}}."""
    periods = {}
    with open(path, newline="") as file:
        for row in csv.DictReader(file):
            time_text = row.pop("time")
            values = {name: float(text) for name, text in row.items() if text not in ("", None)}
            if values:
                periods[round(float(time_text), 6)] = values
    return periods


def agreeing_periods(program_output, pandas_output):
    """How many periods both programs reduced to the same values; exits if any differs."""
    ours, theirs = read_periods(program_output), read_periods(pandas_output)
    common = sorted(set(ours) & set(theirs))
    if not common:
        sys.exit(f"{program_output} and {pandas_output} have no period in common")
    for period in common:
        for name, value in theirs[period].items():
            if not math.isclose(ours[period].get(name, math.nan), value, rel_tol=1e-9, abs_tol=1e-12):
                sys.exit(f"period ending {period} s, {name}: drevane-decimate {ours[period].get(name)}, pandas {value}")
    return len(common)


def generate(generator, rows, directory):
    path = os.path.join(directory, f"rows-{rows}.csv")
    subprocess.run([generator, str(rows), path], check=True)
    return path


def decimate_command(program, policy, source, target):
    return [program, "-p", "1s", "--policy", policy, "-f", "csv", "--time-unit", "s", "-o", target, source]


def against_pandas(args, directory):
    source = generate(args.generator, args.rows, directory)
    ours, theirs = os.path.join(directory, "drevane.csv"), os.path.join(directory, "pandas.csv")
    results = []
    for policy in POLICIES:
        program_runs, pandas_runs = [], []
        for _ in range(args.repeats):
            program_runs.append(run(decimate_command(args.program, policy, source, ours)))
            pandas_runs.append(run([sys.executable, args.pandas, source, theirs, policy]))
        results.append({
            "policy": policy,
            "program": summary(program_runs),
            "pandas": summary(pandas_runs),
            "agreeing_periods": agreeing_periods(ours, theirs),
        })
    os.remove(source)
    return {"rows": args.rows, "policies": results}


def scaling(args, directory):
    """Each round runs every size once, so that a slow spell of the machine falls on all sizes."""
    sources = {rows: generate(args.generator, rows, directory) for rows in args.scaling_rows}
    target = os.path.join(directory, "drevane.csv")
    runs = {rows: [] for rows in args.scaling_rows}
    for _ in range(args.repeats):
        for rows, source in sources.items():
            runs[rows].append(run(decimate_command(args.program, "average", source, target)))
    for source in sources.values():
        os.remove(source)
    return [{"rows": rows, **summary(runs[rows])} for rows in args.scaling_rows]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True, help="drevane-decimate")
    parser.add_argument("--generator", required=True, help="drevane-bench-csv")
    parser.add_argument("--pandas", default=os.path.join(os.path.dirname(__file__), "decimate_with_pandas.py"))
    parser.add_argument("--rows", type=int, default=1_000_000)
    parser.add_argument("--scaling-rows", type=int, nargs="+", default=[100_000, 1_000_000, 10_000_000])
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--output", required=True, help="the JSON file to write")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="drevane-bench-") as directory:
        result = {"against_pandas": against_pandas(args, directory), "scaling": scaling(args, directory)}
    with open(args.output, "w") as file:
        json.dump(result, file, indent=2)


if __name__ == "__main__":
    main()
