#!/usr/bin/python3
"""What a pandas user would run to decimate a CSV: read it whole and group by the time bucket.

Usage: decimate_with_pandas.py INPUT PERIOD POLICY[,POLICY...] OUTPUT

PERIOD is in the unit of the time column, the first column; for a column of dates and times it
is a number of seconds followed by "s" (1s, 0.5s), and the rows are resampled. Each result row
carries the end of its period, and only periods that hold rows appear. A single policy keeps
the quantities' names; several give a column per quantity and policy, QUANTITY.POLICY. A
compressed INPUT (.gz) is read as it is.
"""
import sys

import numpy as np
import pandas as pd

# pandas leaves the empty cells out of each of these, `last` included.
REDUCTIONS = {"average": "mean", "min": "min", "max": "max", "median": "median", "last": "last"}


def main(argv):
    usage = f"usage: {argv[0]} INPUT PERIOD[s] {{{'|'.join(REDUCTIONS)}}}[,...] OUTPUT"
    if len(argv) != 5:
        sys.exit(usage)
    source, period_text, policies, target = argv[1], argv[2], argv[3].split(","), argv[4]
    dates = period_text.endswith("s")
    period = float(period_text.removesuffix("s"))
    if not all(policy in REDUCTIONS for policy in policies) or not period > 0:
        sys.exit(usage)

    frame = pd.read_csv(source)
    time = frame.columns[0]
    if dates:
        # Faster than read_csv's parse_dates, which tries other forms first.
        frame[time] = pd.to_datetime(frame[time])
        groups = frame.resample(pd.Timedelta(seconds=period), on=time, closed="left", label="right")
    else:
        frame[time] = (np.floor(frame[time] / period) + 1) * period
        groups = frame.groupby(time)
    results = groups.agg([REDUCTIONS[policy] for policy in policies]).dropna(how="all")
    if len(policies) == 1:
        results.columns = results.columns.droplevel(1)
    else:
        policy_of = {REDUCTIONS[policy]: policy for policy in policies}
        results.columns = [f"{name}.{policy_of[reduction]}" for name, reduction in results.columns]
    results.rename_axis(time).to_csv(target)


if __name__ == "__main__":
    main(sys.argv)
