"""drevane.decimate against pandas' resample in the same process, on a recorder's shape: 1M rows
of 8 quantities at about 1 kHz with jitter, a few pauses and missing values. Runs alternate
between the two, and the medians are compared.

    PYTHONPATH=build/python /usr/bin/python3 bench/python/decimate_vs_pandas.py [--rounds 9] [--threads N]
"""

import argparse
import json
import os
import statistics
import time

import numpy as np
import pandas as pd

import drevane


def recording(rows=1_000_000, quantities=8, seed=1):
    rng = np.random.default_rng(seed)
    steps = rng.normal(1.0, 0.05, rows).clip(0.5) * 1e6  # ns, about 1 kHz
    steps[rng.random(rows) < 1e-5] += 30e9  # pauses of half a minute
    times = pd.to_datetime(1_714_564_800_000_000_000 + np.cumsum(steps).astype(np.int64))
    values = rng.normal(230.0, 2.0, (rows, quantities)).round(4)
    values[rng.random((rows, quantities)) < 0.01] = np.nan
    return pd.DataFrame(values, index=times, columns=[f"q{i}" for i in range(quantities)])


def timed(run):
    start = time.perf_counter()
    run()
    return time.perf_counter() - start


def compare(frame, ours, theirs, rounds):
    mine, pandas_times = [], []
    for _ in range(rounds):
        mine.append(timed(ours))
        pandas_times.append(timed(theirs))
    return statistics.median(mine), statistics.median(pandas_times)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--threads", type=int, default=None, help="drevane's threads (default: the CPUs)")
    parser.add_argument("--json", help="also write the figures here")
    arguments = parser.parse_args()
    frame = recording()
    figures = {"rows": len(frame), "quantities": frame.shape[1], "cpus": len(os.sched_getaffinity(0))}
    # The machine may be shared: the load beside the figures says how far to trust them.
    figures["load_before"] = os.getloadavg()[0]
    print(f"{figures['cpus']} CPUs, load average {figures['load_before']:.1f}")
    for policy, method, goal in (("average", "mean", 1.5), ("median", "median", 0.5)):
        ours = lambda: drevane.decimate(frame, "1s", policy, threads=arguments.threads)
        theirs = lambda: getattr(frame.resample("1s"), method)()
        ours(), theirs()  # warm
        mine, pandas_time = compare(frame, ours, theirs, arguments.rounds)
        ratio = mine / pandas_time
        figures[policy] = {"drevane_s": mine, "pandas_s": pandas_time, "ratio": ratio, "goal": goal}
        print(
            f"{policy:8} drevane {mine * 1e3:8.1f} ms   pandas {pandas_time * 1e3:8.1f} ms   "
            f"ratio {ratio:5.2f} (goal <= {goal})"
        )
    figures["load_after"] = os.getloadavg()[0]
    print(f"load average {figures['load_after']:.1f}")
    if arguments.json:
        with open(arguments.json, "w") as out:
            json.dump(figures, out, indent=2)


if __name__ == "__main__":
    main()
