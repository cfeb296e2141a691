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


def further_policies_line(window):
    """Several decimators on one source against one, as a run with the further policies has them."""
    figures = []
    for quantities in (8, 1):
        name = f"DecimatingProcessors/Count,Sum,First,StdDev/q{quantities}"
        if name in window:
            four, average = ns_per_item(window[name]), ns_per_item(window[f"DecimatingProcessor/Average/q{quantities}"])
            figures.append(f"{quantities} quantit{'ies' if quantities > 1 else 'y'}: {four:.1f} ns/item, "
                           f"{four / average:.2f} × one average decimator")
    return ([f"Count, sum, first and stddev in one run, a decimator each on one source: {'; '.join(figures)} "
             "(the program's figure beside the same goal, ≤ 1.5, is in section 6).", ""] if figures else [])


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


# Goals: ours ÷ the faster peer in wall time with all CPUs and held to two; ours ÷ the leaner peer
# in peak memory; ours at ten times the rows ÷ ours; the further policies ÷ the average.
GOAL_TIME = {"all": 0.5, "two": 0.8}
GOAL_MEMORY, GOAL_GROWTH, GOAL_POLICY_COST = 1 / 20, 1.25, 1.5


def figure(run):
    return f"{run['seconds']:.3f} s, {mib(run['peak_kib']):.1f} MiB"


def roles(program):
    names = {"ours": None, "peer": []}
    for entry in program["programs"]:
        if entry["role"] == "ours":
            names["ours"] = entry["name"]
        elif entry["role"] == "peer":
            names["peer"].append(entry["name"])
    return names


def ratios(programs, names):
    """Ours ÷ the faster peer in wall time, and ÷ the leaner peer in peak memory."""
    ours = programs[names["ours"]]
    peers = [programs[name] for name in names["peer"]]
    return (ours["seconds"] / min(run["seconds"] for run in peers),
            ours["peak_kib"] / min(run["peak_kib"] for run in peers))


def worst(shape, names):
    """{set of CPUs: (worst wall ratio, worst memory ratio)} over the shape's policies."""
    measured = {}
    for policy in shape["policies"]:
        for cpus, programs in policy["cpus"].items():
            time, memory = ratios(programs, names)
            before = measured.get(cpus, (0, 0))
            measured[cpus] = (max(before[0], time), max(before[1], memory))
    return measured


def time_goal(cpus):
    return f"≤ {GOAL_TIME[cpus]}"


def shape_rows(shape, program):
    names = roles(program)
    peers = " and ".join(names["peer"])
    policies = shape["policies"]
    rounds = "one run" if shape["rounds"] == 1 else f"medians of {shape['rounds']} rounds (pandas: one run)"
    compressed = " gzip-compressed" if shape["gzip"] else ""
    lines = [f"{shape['file_mib']:.0f} MiB of{compressed} CSV, 1 s periods, CSV out; {rounds}.", "",
             "| program | CPUs | " + " | ".join(f"`{entry['policy']}`" for entry in policies) + " |",
             "|---" * (len(policies) + 2) + "|"]
    for cpus, title in program["cpus"].items():
        for entry in program["programs"]:
            if entry["name"] in policies[0]["cpus"][cpus]:
                lines.append(f"| {entry['name']} | {title} | " +
                             " | ".join(figure(policy["cpus"][cpus][entry["name"]]) for policy in policies) + " |")
    for cpus, title in program["cpus"].items():
        measured = [ratios(policy["cpus"][cpus], names) for policy in policies]
        lines += [f"| {names['ours']} ÷ faster of {peers}, wall (goal {time_goal(cpus)}) | {title} | " +
                  " | ".join(f"{time:.2f}" for time, _ in measured) + " |",
                  f"| {names['ours']} ÷ leaner of {peers}, peak memory (goal ≤ 1/20 = {GOAL_MEMORY}) | {title} | " +
                  " | ".join(f"{memory:.3f}" for _, memory in measured) + " |",
                  f"| goals met? wall, memory | {title} | " +
                  " | ".join(f"{met(time <= GOAL_TIME[cpus])}, {met(memory <= GOAL_MEMORY)}"
                             for time, memory in measured) + " |"]
    lines += [f"| periods compared equal, of {names['ours']}'s rows | | " +
              " | ".join(compared_cell(policy["compared"]) for policy in policies) + " |"]
    return lines


def compared_cell(compared):
    counts = ", ".join(grouped(count) for count in sorted(set(compared["periods"].values())))
    return f"{counts} of {grouped(compared['rows'])}"


def goal_summary_rows(program):
    names = roles(program)
    sets = program["cpus"]
    header = ["shape"]
    for cpus, title in sets.items():
        header += [f"{title}: wall ÷ faster peer ({time_goal(cpus)})", "met?"]
    worse = ", the worse set of CPUs" if len(sets) > 1 else ""
    header += [f"peak memory ÷ leaner peer{worse} (≤ {GOAL_MEMORY})", "met?"]
    lines = ["| " + " | ".join(header) + " |", "|---" * len(header) + "|"]
    missed = []
    for shape in program["shapes"]:
        measured = worst(shape, names)
        cells = [shape["title"]]
        for cpus in sets:
            time = measured[cpus][0]
            cells += [f"{time:.2f}", met(time <= GOAL_TIME[cpus])]
            if time > GOAL_TIME[cpus]:
                missed.append(f"{shape['title']} ({sets[cpus]}, {time:.2f})")
        memory = max(memory for _, memory in measured.values())
        cells += [f"{memory:.3f}", met(memory <= GOAL_MEMORY)]
        lines.append("| " + " | ".join(cells) + " |")
    verdict = (f"Wall time misses its goal under at least one policy on: {'; '.join(missed)}." if missed else
               "Wall time meets its goals on every shape, under every policy.")
    return ["Worst policy of each shape:", "", *lines, "", verdict]


def read_floor_rows(program):
    ours = roles(program)["ours"]
    cpus, title = next(iter(program["cpus"].items()))
    lines = [f"| shape | file | reading it: `cat FILE` (`gzip -dc FILE`) | {ours}, the shape's first policy, "
             f"{title} | {ours} ÷ reading |", "|---|---|---|---|---|"]
    for shape in program["shapes"]:
        floor, run = shape["floor"]["seconds"], shape["policies"][0]["cpus"][cpus][ours]["seconds"]
        lines.append(f"| {shape['title']} | {shape['file_mib']:.0f} MiB | {floor:.3f} s | {run:.3f} s "
                     f"| {run / floor:.0f} |")
    return lines


def memory_growth(program):
    """Ours' peak memory on a larger shape ÷ on the smaller one of the same columns."""
    ours = roles(program)["ours"]
    by_key = {shape["key"]: shape for shape in program["shapes"]}
    lines = []
    for large in program["shapes"]:
        small = by_key.get(large["grows"])
        if small:
            for cpus, title in program["cpus"].items():
                ratio = max(big["cpus"][cpus][ours]["peak_kib"] / little["cpus"][cpus][ours]["peak_kib"]
                            for little, big in zip(small["policies"], large["policies"]))
                lines += [f"- Peak memory, {title}: {ours} at {grouped(large['rows'])} ÷ at {grouped(small['rows'])} "
                          f"rows of the same columns, worst policy: {ratio:.2f} (goal ≤ {GOAL_GROWTH}) — "
                          f"{met(ratio <= GOAL_GROWTH)}."]
    return lines + [""] if lines else []


def peer_sections(program):
    names = roles(program)
    sets = " and ".join(program["cpus"].values())
    lines = ["## 4. drevane-decimate beside DuckDB, polars and pandas", "",
             f"Each shape is one generated file. In each round, for every policy, every program runs on it once "
             f"with each set of CPUs ({sets}), one program after the other, so that a slow spell of the machine "
             "falls on all of them; each figure is the median of its rounds: wall time and the process's peak "
             "resident memory. pandas is shown, not judged against, and runs once per policy, in the first round "
             "with the first set of CPUs. That first round checks that every peer gives drevane-decimate's "
             "values in every period that has any (within 1e-9 relative where the average is among the "
             "policies, whose summation order differs, and 1e-15 for pandas, whose default float parser can "
             "miss by an ulp; exactly otherwise); a difference stops the benchmark. drevane-decimate runs with "
             "`--close-last`; its rows also include the opening row without values.", "",
             f"Goals: wall ≤ {GOAL_TIME['all']} × the faster of {' and '.join(names['peer'])} with all CPUs, "
             f"≤ {GOAL_TIME['two']} × held to 2 CPUs (every program started under `taskset -c 0,1`); peak memory ≤ 1/20 "
             f"of the leaner, at most {GOAL_GROWTH} × from 10^6 to 10^7 rows, and through a long pause at most "
             f"{GOAL_GROWTH} × the `--threads 1` figure (section 7).", "",
             "Each peer is the short script its user would write (`bench/peers/`): DuckDB one `COPY` of a "
             "`GROUP BY` over `(floor(time / P) + 1) * P`, polars a lazy `scanCSV` grouped by the same "
             "expression, pandas `read_csv` and `groupby`. That expression puts a time exactly on a boundary into "
             "the period after it, as drevane-decimate does. ISO times are read as timestamps and bucketed by "
             "the tools' own time functions, labelled at the period's end: DuckDB's `time_bucket` plus the "
             "period, polars' `groupByDynamic` with `label: 'right'`, pandas' `resample` with `closed='left', "
             "label='right'`. Several policies are one query with a column per quantity and policy. All three "
             "read a gzip-compressed file as it is, without unpacking it first (polars' `scanCSV` too). All "
             "three read an empty cell as missing and leave it out of every reduction, as drevane-decimate "
             "does, except where their `last` would not: DuckDB's `last()` keeps NULLs and takes the rows in no "
             "set order, so its `last` is `arg_max(q, time)`; polars' `last()` keeps nulls, so its `last` is "
             "`dropNulls().last()`; pandas' `last` skips NaN.", "",
             *goal_summary_rows(program), "", *memory_growth(program)]
    for number, shape in enumerate(program["shapes"], 1):
        lines += [f"### 4.{number}. {shape['title']}", "", *shape_rows(shape, program), ""]
    lines += ["### The read floor", "",
              "What reading the file alone costs, from the page cache, measured in the same rounds.", "",
              *read_floor_rows(program), ""]
    return lines


def scaling_rows(program):
    sizes = program["scaling"]
    # The cost of each further row, between consecutive sizes; start-up cost drops out.
    slopes = [(b["seconds"] - a["seconds"]) / (b["rows"] - a["rows"]) for a, b in zip(sizes, sizes[1:])]
    lines = ["| rows | time | per row | peak memory |", "|---|---|---|---|"]
    for size in sizes:
        lines.append(f"| {grouped(size['rows'])} | {size['seconds']:.3f} s "
                     f"| {1e9 * size['seconds'] / size['rows']:.0f} ns | {mib(size['peak_kib']):.1f} MiB |")
    if len(sizes) < 2:
        return lines
    # The memory goal is between the two largest sizes: below them the shared libraries dominate.
    small, large = sizes[-2], sizes[-1]
    # Worse than linear is a further row costing more at a larger size than at a smaller one; a
    # cost that falls (start-up spread out, more threads for a larger input) is not.
    growth = [later / earlier for index, earlier in enumerate(slopes) for later in slopes[index + 1:]]
    memory_ratio = large["peak_kib"] / small["peak_kib"]
    lines += ["", "| figure | ratio | goal | met? |", "|---|---|---|---|"]
    if growth:
        lines.append(f"| time per further row between consecutive sizes, at the larger ÷ at the smaller (the worst "
                     f"pair) | {max(growth):.2f} | ≤ 1.25 (linear) | {met(max(growth) <= 1.25)} |")
    return lines + [f"| peak memory at {grouped(large['rows'])} ÷ at {grouped(small['rows'])} rows | {memory_ratio:.2f} "
                    f"| ≤ {GOAL_GROWTH} | {met(memory_ratio <= GOAL_GROWTH)} |"]


def policy_cost_rows(program):
    cost = program["policy_cost"]
    average, further = cost["policies"]
    lines = [f"| CPUs | `--policy {average}` | `--policy {further}` | ratio (≤ {GOAL_POLICY_COST}) | met? |",
             "|---|---|---|---|---|"]
    for cpus, title in program["cpus"].items():
        runs = cost["cpus"][cpus]
        ratio = runs[further]["seconds"] / runs[average]["seconds"]
        lines.append(f"| {title} | {figure(runs[average])} | {figure(runs[further])} | {ratio:.2f} "
                     f"| {met(ratio <= GOAL_POLICY_COST)} |")
    return lines


def pause_rows(program):
    pause = program["pause"]
    lines = ["| rows after the pause | `--threads 1` | default threads | default ÷ `--threads 1`, peak memory "
             f"(≤ {GOAL_GROWTH}) | met? | the same rows without the pause, default threads | with the pause ÷ "
             "without |", "|---|---|---|---|---|---|---|"]
    for length in pause["lengths"]:
        ratio = length["default"]["peak_kib"] / length["1"]["peak_kib"]
        # Runs of an older report have no figure without the pause.
        flowing = length.get("no_pause")
        beside = (f"{figure(flowing)} | {length['default']['peak_kib'] / flowing['peak_kib']:.2f}" if flowing
                  else "– | –")
        lines.append(f"| {grouped(length['rows'])} | {figure(length['1'])} | {figure(length['default'])} "
                     f"| {ratio:.2f} | {met(ratio <= GOAL_GROWTH)} | {beside} |")
    return lines


def program_sections(program):
    lines = peer_sections(program) if program["shapes"] else []
    if "scaling" in program:
        lines += ["## 5. drevane-decimate at growing sizes", "",
                  "Policy average, all CPUs; the sizes run in rounds, one run of each per round.", "",
                  *scaling_rows(program), ""]
    if "policy_cost" in program:
        lines += ["## 6. The further policies against the average", "",
                  f"drevane-decimate on {program['policy_cost']['title']}, the four further policies in one run "
                  "against the average alone, alternating, in the same rounds as the rest; medians.", "",
                  *policy_cost_rows(program), ""]
    if "pause" in program:
        pause = program["pause"]
        lines += ["## 7. Memory through a long pause", "",
                  f"drevane-decimate, `--period {pause['span']}`, on {grouped(pause['before'])} rows of one quantity "
                  f"1 ms apart, a pause of {grouped(pause['periods'])} periods, then the rows below; output to "
                  "/dev/null. While the pause's repeated results are written, the rows after it must not pile up. "
                  "The last columns run the same rows without the pause: what the threads hold on rows that flow, "
                  "which the pause should not add to. All CPUs, one run each.", "", *pause_rows(program), ""]
    return lines


def machine(program):
    lscpu = dict(line.split(":", 1) for line in subprocess.run(["lscpu"], capture_output=True, text=True,
                                                               check=True).stdout.splitlines() if ":" in line)
    with open("/proc/meminfo") as file:
        memory_kib = int(next(line for line in file if line.startswith("MemTotal")).split()[1])
    compiler = subprocess.run(["c++", "--version"], capture_output=True, text=True).stdout.splitlines()[0]
    if program:
        loads = [shape["load"] for shape in program["shapes"]]
        during = f", {min(loads):.1f}–{max(loads):.1f} at the end of each shape" if loads else ""
        load = (f"load average (1 min) {program['load_at_start']:.1f} at the start of benchmark 4{during}, "
                f"{program['load_at_end']:.1f} at the end of the comparisons")
    else:
        load = f"load average (1 min) at the end {os.getloadavg()[0]:.1f}"
    return [f"- CPU: {lscpu['Model name'].strip()}, {lscpu['CPU(s)'].strip()} logical CPUs",
            f"- Memory: {memory_kib / 1024 / 1024:.1f} GiB",
            f"- System: {platform.system()} {platform.release()}, {compiler}, Release build",
            f"- Run: {datetime.datetime.now().astimezone():%Y-%m-%d %H:%M %Z}, {load} (other work on the machine "
            "shares its caches and cores)"]


def micro_sections(args):
    if not (args.window and args.policies and args.sink):
        return ["## 1.–3. The library's benchmarks", "", "Not run this time.", ""]
    return ["## 1. Decimator cost per item", "",
            "`processItem` including the closings, through a source, the scheduler and a null consumer of the "
            "output; 1 kHz items in 1 s periods. *Making the items* is the host's cost of building the same items "
            "(values hash and item) and releasing them. The *floor* reads the same values from flat rows, leaves "
            "NaN out, and reduces each quantity's list of a period with the same function.", "",
            *decimator_rows(medians(args.window)), "", *further_policies_line(medians(args.window)),
            "## 2. decimateToMedian", "",
            "Each call gets its own shuffled copy of the values; every copy differs, so the branch predictor "
            "cannot learn one order.", "",
            *median_rows(medians(args.policies)), "",
            "## 3. LoggingSink::processItem", "",
            "One item of 8 quantities, 9 lines, into a logger with a sink that only counts lines. *Direct spdlog* "
            "writes the same lines with the same format strings and stream operators.", "",
            *sink_rows(medians(args.sink)), ""]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for name in ("window", "policies", "sink"):
        parser.add_argument(f"--{name}", help="Google Benchmark JSON output; benchmarks 1-3 need all three")
    parser.add_argument("--program", help="compare_decimate.py JSON output; left out if the program is missing")
    parser.add_argument("--optimisations", required=True, help="the hand-written account of the optimisations")
    parser.add_argument("--command", required=True, help="the command that reproduces the figures")
    parser.add_argument("--output", required=True)
    args = parser.parse_args()

    program = None
    if args.program:
        with open(args.program) as file:
            program = json.load(file)
    complete = program and program["complete"] and args.window
    rounds = (f" The comparisons with the program ran {program['rounds']} "
              f"round{'s' if program['rounds'] > 1 else ''}." if program else "")
    lines = ["# Benchmarks", "",
             "Every ratio below compares two figures measured in the same run on the same machine; the absolute "
             "figures stand beside it. Benchmarks 1–3 are medians of 5 repetitions, run in random interleaved "
             f"order.{rounds}", "",
             *([] if complete else ["**A partial run**: some benchmarks or sets of CPUs were left out.", ""]),
             "Reproduce with:", "", "```sh", args.command, "```", "",
             "Machine:", "", *machine(program), "", *micro_sections(args)]
    if program:
        lines += program_sections(program)
    else:
        lines += ["## 4.–7. drevane-decimate", "", "Not measured in this run.", ""]
    with open(args.optimisations) as file:
        lines += [file.read().rstrip(), ""]

    os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
    with open(args.output, "w") as file:
        file.write("\n".join(lines))


if __name__ == "__main__":
    main()
