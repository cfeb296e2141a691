#!/usr/bin/python3
"""What a user would otherwise run: the same decimation of a CSV with pandas.

Usage: decimate_with_pandas.py INPUT OUTPUT POLICY [PERIOD_SECONDS]

Periods are aligned to whole multiples of the period and closed on the left; each row of the
result is labelled with the end of its period, as the decimator stamps its items.
"""
import sys

import pandas as pd

REDUCTIONS = {"average": "mean", "min": "min", "max": "max", "median": "median", "last": "last"}


def main(argv):
    if len(argv) not in (4, 5) or argv[3] not in REDUCTIONS:
        sys.exit(f"usage: {argv[0]} INPUT OUTPUT {{{'|'.join(REDUCTIONS)}}} [PERIOD_SECONDS]")
    source, target, policy = argv[1:4]
    period = pd.Timedelta(seconds=float(argv[4]) if len(argv) == 5 else 1.0)

    frame = pd.read_csv(source)
    frame.index = pd.to_datetime(frame.pop("time"), unit="s")
    periods = frame.resample(period, closed="left", label="right")
    result = getattr(periods, REDUCTIONS[policy])()
    result.index = (result.index - pd.Timestamp(0)) / pd.Timedelta(seconds=1)
    result.to_csv(target, index_label="time")


if __name__ == "__main__":
    main(sys.argv)
