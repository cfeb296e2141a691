#!/usr/bin/python3
"""What a pandas user would run to decimate a CSV: read it whole and group by the time bucket.

Usage: decimate_with_pandas.py INPUT PERIOD POLICY OUTPUT

PERIOD is in the unit of the time column, the first column. Each result row carries the end of
its period, (floor(time / PERIOD) + 1) * PERIOD, and only periods that hold rows appear.
"""
import sys

import numpy as np
import pandas as pd

# pandas leaves the empty cells out of each of these, `last` included.
REDUCTIONS = {"average": "mean", "min": "min", "max": "max", "median": "median", "last": "last"}


def main(argv):
    if len(argv) != 5 or argv[3] not in REDUCTIONS or not float(argv[2]) > 0:
        sys.exit(f"usage: {argv[0]} INPUT PERIOD {{{'|'.join(REDUCTIONS)}}} OUTPUT")
    source, period, policy, target = argv[1], float(argv[2]), argv[3], argv[4]

    frame = pd.read_csv(source)
    time = frame.columns[0]
    frame[time] = (np.floor(frame[time] / period) + 1) * period
    frame.groupby(time).agg(REDUCTIONS[policy]).to_csv(target)


if __name__ == "__main__":
    main(sys.argv)
