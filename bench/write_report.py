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


def program_rows(program):
    pandas = program["against_pandas"]
    lines = [f"{grouped(pandas['rows'])} rows × 8 quantities, 1 ms apart, 1 s periods, CSV out; "
             f"median of {pandas['policies'][0]['program']['runs']} alternating runs each.",
             "",
             "| policy | pandas ÷ ours, time (≥ 3) | pandas ÷ ours, peak memory (≥ 10) | met? "
             "| drevane-decimate | pandas | periods compared equal |",
             "|---|---|---|---|---|---|---|"]
    for entry in pandas["policies"]:
        ours, theirs = entry["program"], entry["pandas"]
        speed, memory = theirs["seconds"] / ours["seconds"], theirs["peak_kib"] / ours["peak_kib"]
        lines.append(f"| {entry['policy']} | {speed:.2f} | {memory:.1f} | {met(speed >= 3 and memory >= 10)} "
                     f"| {ours['seconds']:.3f} s, {mib(ours['peak_kib']):.1f} MiB "
                     f"| {theirs['seconds']:.3f} s, {mib(theirs['peak_kib']):.1f} MiB | {entry['agreeing_periods']} |")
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
        lines += ["## 4. drevane-decimate against pandas", "", *program_rows(program), "",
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
