"""Shared fixtures: the program itself, to compare with, and measurements shaped as recorders
write them (pauses, rows on boundaries, missing values)."""

import os
import pathlib
import subprocess

import numpy as np
import pandas as pd
import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
PROGRAM = pathlib.Path(os.environ.get("DREVANE_DECIMATE", ROOT / "build" / "bin" / "drevane-decimate"))


def random_series(seed, rows=600, quantities=2, period=0.5):
    """Times in seconds: runs at a random rate, pauses of many periods, some rows exactly on a
    boundary and some repeated; values with NaN and the odd infinity."""
    rng = np.random.default_rng(seed)
    steps = rng.exponential(period / rng.uniform(1, 20), rows)
    steps[rng.random(rows) < 0.02] += rng.uniform(2, 12) * period  # pauses
    steps[rng.random(rows) < 0.05] = 0.0  # repeated times
    times = np.round(np.cumsum(steps), 4)
    on_boundary = rng.random(rows) < 0.05
    times[on_boundary] = np.floor(times[on_boundary] / period) * period
    times = np.maximum.accumulate(times)
    values = {}
    for q in range(quantities):
        column = np.round(rng.normal(230, 5, rows), 3)
        column[rng.random(rows) < 0.1] = np.nan
        column[rng.random(rows) < 0.003] = np.inf * rng.choice([-1, 1])
        values[f"q{q}"] = column
    return times, values


def write_csv(path, times, values):
    names = list(values)
    with open(path, "w") as out:
        out.write(",".join(["time"] + names) + "\n")
        for row, time in enumerate(times):
            cells = [repr(float(time))]
            for name in names:
                value = values[name][row]
                cells.append("" if np.isnan(value) else repr(float(value)))
            out.write(",".join(cells) + "\n")


@pytest.fixture
def program(tmp_path):
    """Runs drevane-decimate -f csv on the series and returns its output as a DataFrame."""
    if not PROGRAM.exists():
        pytest.skip(f"{PROGRAM} is not built")

    def run(times, values, *arguments):
        source = tmp_path / "input.csv"
        write_csv(source, times, values)
        done = subprocess.run(
            [str(PROGRAM), "-f", "csv", *arguments, str(source)], capture_output=True, check=True, text=True
        )
        frame = pd.read_csv(pd.io.common.StringIO(done.stdout), float_precision="round_trip")
        return frame.set_index("time").astype(np.float64)

    return run


def assert_same(result, expected):
    """Value for value, NaN equal to NaN, times compared as numbers."""
    assert list(result.columns) == list(expected.columns)
    np.testing.assert_array_equal(result.index.to_numpy(np.float64), expected.index.to_numpy(np.float64))
    np.testing.assert_array_equal(result.to_numpy(), expected.to_numpy())
