#!/usr/bin/python3
"""Writes docs/benchmarks.md from one run of the benchmarks: every ratio is of two figures of
that run, with the absolute figures beside it."""
import argparse
import datetime
import json
import os
import platform
import subprocess


def medians(path):
    """{benchmark name: median aggregate} of a Google Benchmark JSON file."""
    with open(path) as file:
        runs = json.load(file)["benchmarks"]
    return {run["run_name"]: run for run in runs if run.get("aggregate_name") == "median"}


def ns_per_item(run):
    return 1e9 / run["items_per_second"]


def grouped(number):
    """1 000 000: digits grouped by thin blanks, as in the rest of the document."""
    return f"{number:,.0f}".replace(",", " ")


def met(ok):
    return "yes" if ok else "**no**"


def mib(kib):
    return kib / 1024


def decimator_rows(window):
    lines = ["| policy | quantities | decimator ÷ floor (≤ 8) | decimator ÷ making (≤ 0.5) | met? "
             "| decimator | making the items | floor |",
             "|---|---|---|---|---|---|---|---|"]
    for quantities in (8, 1):
        making = ns_per_item(window[f"MakingItems/q{quantities}"])
        for policy in ("Average", "Min", "Max", "Median", "Last"):
            ours = ns_per_item(window[f"DecimatingProcessor/{policy}/q{quantities}"])
            floor = ns_per_item(window[f"FlatArrays/{policy}/q{quantities}"])
            verdict = met(ours / floor <= 8 and ours / making <= 0.5) if quantities == 8 else "(no goal)"
            lines.append(f"| {policy} | {quantities} | {ours / floor:.2f} | {ours / making:.2f} | {verdict} "
                         f"| {ours:.1f} ns/item | {making:.1f} ns/item | {floor:.1f} ns/item |")
    return lines


def median_rows(policies):
    lines = ["| n | ours ÷ nth_element (≤ 1.1) | sort ÷ ours (≥ 3 at n = 1 000) | met? "
             "| decimateToMedian | nth_element + scan | sort + middle |",
             "|---|---|---|---|---|---|---|"]
    for n in (10, 100, 1000, 10000, 100000):
        ours, nth, sort = (policies[f"{name}/{n}"]["real_time"] for name in
                           ("DecimateToMedian", "NthElementMedian", "SortedMedian"))
        ok = ours / nth <= 1.1 and (n != 1000 or sort / ours >= 3)
        unit = policies[f"DecimateToMedian/{n}"]["time_unit"]
        lines.append(f"| {grouped(n)} | {ours / nth:.2f} | {sort / ours:.2f} | {met(ok)} "
                     f"| {grouped(ours)} {unit} | {grouped(nth)} {unit} | {grouped(sort)} {unit} |")
    return lines


def sink_rows(sink):
    lines = ["| logger level | sink ÷ direct spdlog | goal | met? | sink | direct spdlog | lines per item |",
             "|---|---|---|---|---|---|---|"]
    sink_at_info = ns_per_item(sink["LoggingSink/info"])
    for level in ("info", "warn"):
        ours, direct = ns_per_item(sink[f"LoggingSink/{level}"]), ns_per_item(sink[f"DirectSpdlog/{level}"])
        lines_per_item = sink[f"LoggingSink/{level}"]["lines_per_item"]
        if level == "info":
            goal, ok = "≤ 1.2", ours / direct <= 1.2
        else:
            goal, ok = f"nothing formatted (sink at warn ÷ at info: {ours / sink_at_info:.3f})", lines_per_item == 0
        lines.append(f"| {level} | {ours / direct:.2f} | {goal} | {met(ok)} | {grouped(ours)} ns/item "
                     f"| {grouped(direct)} ns/item | {lines_per_item:.0f} |")
    return lines


GOAL_TIME, GOAL_MEMORY = 0.8, 1 / 20


def figure(run):
    return f"{run['seconds']:.3f} s, {mib(run['peak_kib']):.1f} MiB"


def ratios(programs, names):
    """Ours ÷ the faster peer in wall time, and ÷ the leaner peer in peak memory."""
    ours = programs[names["ours"]]
    peers = [programs[name] for name in names["peer"]]
    return (ours["seconds"] / min(run["seconds"] for run in peers),
            ours["peak_kib"] / min(run["peak_kib"] for run in peers))


def roles(program):
    names = {"ours": None, "peer": []}
    for entry in program["programs"]:
        if entry["role"] == "ours":
            names["ours"] = entry["name"]
        elif entry["role"] == "peer":
            names["peer"].append(entry["name"])
    return names


def shape_rows(shape, program):
    names = roles(program)
    peers = " and ".join(names["peer"])
    policies = shape["policies"]
    rounds = "one run" if shape["rounds"] == 1 else f"median of {shape['rounds']} rounds"
    lines = [f"{shape['file_mib']:.0f} MiB of CSV, 1 s periods, CSV out; {rounds}.", "",
             "| program | " + " | ".join(entry["policy"] for entry in policies) + " |",
             "|---" * (len(policies) + 1) + "|"]
    for entry in program["programs"]:
        lines.append(f"| {entry['name']} | " +
                     " | ".join(figure(policy["programs"][entry["name"]]) for policy in policies) + " |")
    measured = [ratios(policy["programs"], names) for policy in policies]
    lines += [f"| {names['ours']} ÷ faster of {peers}, wall (goal 1: ≤ {GOAL_TIME}) | " +
              " | ".join(f"{time:.2f}" for time, _ in measured) + " |",
              f"| {names['ours']} ÷ leaner of {peers}, peak memory (goal 2: ≤ 1/20 = {GOAL_MEMORY}) | " +
              " | ".join(f"{memory:.3f}" for _, memory in measured) + " |",
              "| goals met? | " + " | ".join(f"1 {met(time <= GOAL_TIME)}, 2 {met(memory <= GOAL_MEMORY)}"
                                          for time, memory in measured) + " |",
              f"| periods compared equal, of {names['ours']}'s rows | " +
              " | ".join(compared_cell(policy["compared"]) for policy in policies) + " |"]
    return lines


def compared_cell(compared):
    counts = ", ".join(grouped(count) for count in sorted(set(compared["periods"].values())))
    return f"{counts} of {grouped(compared['rows'])}"


def goal_summary_rows(program):
    names = roles(program)
    slower = []
    lines = ["| shape | ours ÷ faster peer, wall, worst policy (≤ 0.8) | ours ÷ leaner peer, memory, worst policy "
             "(≤ 0.05) | goal 1 | goal 2 |", "|---|---|---|---|---|"]
    for shape in program["shapes"]:
        measured = [ratios(policy["programs"], names) for policy in shape["policies"]]
        time, memory = max(time for time, _ in measured), max(memory for _, memory in measured)
        lines.append(f"| {shape['title']} | {time:.2f} | {memory:.3f} | {met(time <= GOAL_TIME)} "
                     f"| {met(memory <= GOAL_MEMORY)} |")
        if time > 1:
            slower.append(shape["title"])
    verdict = (f"{names['ours']} is slower than the faster of {' and '.join(names['peer'])} under at least one "
               f"policy on: {'; '.join(slower)}." if slower else
               f"{names['ours']} is at least as fast as the faster of {' and '.join(names['peer'])} everywhere.")
    return [verdict, "", *lines]


def two_cpu_rows(program):
    names = roles(program)
    shapes = [shape for shape in program["shapes"] if shape["two_cpus"]]
    columns = [entry["name"] for entry in program["programs"]]
    lines = ["| shape | " + " | ".join(columns) + f" | {names['ours']} ÷ faster of {' and '.join(names['peer'])} |",
             "|---" * (len(columns) + 2) + "|"]
    for shape in shapes:
        time, _ = ratios(shape["two_cpus"], names)
        lines.append(f"| {shape['title']} | " + " | ".join(figure(shape["two_cpus"][name]) for name in columns) +
                     f" | {time:.2f} |")
    return lines


def read_floor_rows(program):
    ours = roles(program)["ours"]
    lines = [f"| shape | CSV | `cat FILE > /dev/null` | {ours}, average | {ours} ÷ cat |", "|---|---|---|---|---|"]
    for shape in program["shapes"]:
        floor, run = shape["floor"]["seconds"], shape["policies"][0]["programs"][ours]["seconds"]
        lines.append(f"| {shape['title']} | {shape['file_mib']:.0f} MiB | {floor:.3f} s | {run:.3f} s "
                     f"| {run / floor:.0f} |")
    return lines


def memory_flatness(program):
    """Ours' peak memory on a larger shape ÷ on the smaller one of the same columns."""
    ours = roles(program)["ours"]
    by_key = {shape["key"]: shape for shape in program["shapes"]}
    lines = []
    for large in program["shapes"]:
        small = by_key.get(large["grows"])
        if small:
            ratio = max(big["programs"][ours]["peak_kib"] / little["programs"][ours]["peak_kib"]
                        for little, big in zip(small["policies"], large["policies"]))
            lines += [f"Peak memory flat in rows: {ours} at {grouped(large['rows'])} ÷ at {grouped(small['rows'])} "
                      f"rows of the same columns, worst policy: {ratio:.2f} (goal 2: flat, ≤ 1.25) — "
                      f"{met(ratio <= 1.25)}.", ""]
    return lines


def peer_sections(program):
    lines = ["## 4. drevane-decimate beside DuckDB, polars and pandas", "",
             "Each shape is one generated file; on it every program runs once per policy, in rounds, one program "
             "after the other, and each figure is the median of its rounds: wall time and the process's peak "
             "resident memory. The first round of each policy checks that every peer gives drevane-decimate's "
             "values in every period that has any (within 1e-9 relative for the average, whose summation order "
             "differs, and 1e-15 for pandas, whose default float parser can miss by an ulp; exactly otherwise); "
             "a difference stops the benchmark. drevane-decimate runs with `--close-last`; its rows also include "
             "the opening row without values. Goal 1: wall ≤ 0.8 × the faster of DuckDB and polars; goal 2: peak "
             "memory ≤ 1/20 of the leaner, and flat in the number of rows. pandas is shown, not judged against.",
             "",
             "Each peer is the short script its user would write (`bench/peers/`): DuckDB one `COPY` of a "
             "`GROUP BY` over `(floor(time / P) + 1) * P`, polars a lazy `scanCSV` grouped by the same "
             "expression, pandas `read_csv` and `groupby`. That expression puts a time exactly on a boundary into "
             "the period after it, as drevane-decimate does. All three read an empty cell as missing and leave it "
             "out of every reduction, as drevane-decimate does, except where their `last` would not: DuckDB's "
             "`last()` keeps NULLs and takes the rows in no set order, so its `last` is `arg_max(q, time)`; "
             "polars' `last()` keeps nulls, so its `last` is `dropNulls().last()`; pandas' `last` skips NaN.",
             "", *goal_summary_rows(program), "", *memory_flatness(program)]
    for number, shape in enumerate(program["shapes"], 1):
        lines += [f"### 4.{number}. {shape['title']}", "", *shape_rows(shape, program), ""]
    lines += ["### Held to 2 CPUs", "",
              "Policy average, every program started under `taskset -c 0,1`, in the same rounds as the rest of its "
              "shape; reported, no goal.", "", *two_cpu_rows(program), "",
              "### The read floor", "",
              "What reading the file alone costs, from the page cache, measured in the same rounds.", "",
              *read_floor_rows(program), ""]
    return lines


def scaling_rows(program):
    sizes = program["scaling"]
    first, last = sizes[0], sizes[-1]
    # The cost of each further row, between consecutive sizes; start-up cost drops out.
    slopes = [(b["seconds"] - a["seconds"]) / (b["rows"] - a["rows"]) for a, b in zip(sizes, sizes[1:])]
    slope_ratio = max(slopes) / min(slopes)
    memory_ratio = last["peak_kib"] / first["peak_kib"]
    lines = ["| rows | time | per row | peak memory |", "|---|---|---|---|"]
    for size in sizes:
        lines.append(f"| {grouped(size['rows'])} | {size['seconds']:.3f} s "
                     f"| {1e9 * size['seconds'] / size['rows']:.0f} ns | {mib(size['peak_kib']):.1f} MiB |")
    lines += ["",
              "| figure | ratio | goal | met? |", "|---|---|---|---|",
              f"| time per further row, largest ÷ smallest between consecutive sizes | {slope_ratio:.2f} "
              f"| ≤ 1.25 (linear) | {met(slope_ratio <= 1.25)} |",
              f"| peak memory at {grouped(last['rows'])} ÷ at {grouped(first['rows'])} rows | {memory_ratio:.2f} "
              f"| ≤ 1.25 (flat) | {met(memory_ratio <= 1.25)} |"]
    return lines


def machine():
    lscpu = dict(line.split(":", 1) for line in subprocess.run(["lscpu"], capture_output=True, text=True,
                                                               check=True).stdout.splitlines() if ":" in line)
    with open("/proc/meminfo") as file:
        memory_kib = int(next(line for line in file if line.startswith("MemTotal")).split()[1])
    compiler = subprocess.run(["c++", "--version"], capture_output=True, text=True).stdout.splitlines()[0]
    return [f"- CPU: {lscpu['Model name'].strip()}, {lscpu['CPU(s)'].strip()} logical CPUs",
            f"- Memory: {memory_kib / 1024 / 1024:.1f} GiB",
            f"- System: {platform.system()} {platform.release()}, {compiler}, Release build",
            f"- Run: {datetime.datetime.now().astimezone():%Y-%m-%d %H:%M %Z}, load average at the end "
            f"{os.getloadavg()[0]:.1f} (other work on the machine shares its caches and cores)"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for name in ("window", "policies", "sink"):
        parser.add_argument(f"--{name}", required=True, help="Google Benchmark JSON output")
    parser.add_argument("--program", help="compare_decimate.py JSON output; left out if the program is missing")
    parser.add_argument("--optimisations", required=True, help="the hand-written account of the optimisations")
    parser.add_argument("--command", required=True, help="the command that reproduces the figures")
    parser.add_argument("--output", required=True)
    args = parser.parse_args()

    lines = ["# Benchmarks", "",
             "Every ratio below compares two figures measured in the same run on the same machine; the absolute "
             "figures stand beside it. Benchmarks 1–3 are medians of 5 repetitions, run in random interleaved "
             "order.", "",
             "Reproduce with:", "", "```sh", args.command, "```", "",
             "Machine:", "", *machine(), "",
             "## 1. Decimator cost per item", "",
             "`processItem` including the closings, through a source, the scheduler and a null consumer of the "
             "output; 1 kHz items in 1 s periods. *Making the items* is the host's cost of building the same items "
             "(values hash and item) and releasing them. The *floor* reads the same values from flat rows, leaves "
             "NaN out, and reduces each quantity's list of a period with the same function.", "",
             *decimator_rows(medians(args.window)), "",
             "## 2. decimateToMedian", "",
             "Each call gets its own shuffled copy of the values; every copy differs, so the branch predictor "
             "cannot learn one order.", "",
             *median_rows(medians(args.policies)), "",
             "## 3. LoggingSink::processItem", "",
             "One item of 8 quantities, 9 lines, into a logger with a sink that only counts lines. *Direct spdlog* "
             "writes the same lines with the same format strings and stream operators.", "",
             *sink_rows(medians(args.sink)), ""]
    if args.program:
        with open(args.program) as file:
            program = json.load(file)
        lines += [*peer_sections(program),
                  "## 5. drevane-decimate at growing sizes", "",
                  "Policy average; the sizes run in rounds, one run of each per round.", "",
                  *scaling_rows(program), ""]
    else:
        lines += ["## 4. and 5. drevane-decimate", "", "Not measured: the program was not built.", ""]
    with open(args.optimisations) as file:
        lines += [file.read().rstrip(), ""]

    os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
    with open(args.output, "w") as file:
        file.write("\n".join(lines))


if __name__ == "__main__":
    main()
