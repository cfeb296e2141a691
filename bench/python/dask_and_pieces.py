"""drevane.dask.decimate on a LocalCluster against drevane.decimate of the whole frame in this
process (identical results, and the time of each), and the memory of Decimator.push fed a long
series in small pieces.

    PYTHONPATH=build/python /usr/bin/python3 bench/python/dask_and_pieces.py [--rows 10000000] [--workers 4]
"""

import argparse
import resource
import time

import dask.dataframe as dd
import distributed
import numpy as np
import pandas as pd

import drevane
import drevane.dask


def recording(rows, quantities=2, seed=2):
    rng = np.random.default_rng(seed)
    times = np.cumsum(rng.normal(1.0, 0.05, rows).clip(0.5) * 1e6).astype(np.int64)
    values = rng.normal(230.0, 2.0, (rows, quantities)).round(4)
    return pd.DataFrame(values, index=pd.to_datetime(times), columns=[f"q{i}" for i in range(quantities)])


def peak_mib():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024


def pieces(rows, piece):
    """Decimator.push of `rows` rows in pieces of `piece`, each made as it is pushed; the peak
    resident memory before and after."""
    live = drevane.Decimator("1s", "average")
    rng = np.random.default_rng(3)
    before = None
    for start in range(0, rows, piece):
        times = (np.arange(start, start + piece) * 1_000_000).astype("datetime64[ns]")
        live.push(times, {"a": rng.normal(230.0, 2.0, piece)})
        if start == 10 * piece:
            before = peak_mib()
    live.close()
    return before, peak_mib()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--rows", type=int, default=10_000_000)
    parser.add_argument("--workers", type=int, default=4)
    parser.add_argument("--partitions", type=int, default=16)
    arguments = parser.parse_args()

    before, after = pieces(arguments.rows, 10_000)
    print(f"Decimator.push of {arguments.rows} rows in pieces of 10^4: peak {before:.0f} MiB after 10 pieces, "
          f"{after:.0f} MiB at the end")

    frame = recording(arguments.rows)
    start = time.perf_counter()
    whole = drevane.decimate(frame, "1s", ["min", "max", "average"], threads=1)
    one_pass = time.perf_counter() - start
    with distributed.LocalCluster(
        n_workers=arguments.workers, threads_per_worker=1, processes=True, dashboard_address=None
    ) as cluster, distributed.Client(cluster):
        ddf = dd.from_pandas(frame, npartitions=arguments.partitions).persist()
        distributed.wait(ddf)
        start = time.perf_counter()
        spread = drevane.dask.decimate(ddf, "1s", ["min", "max", "average"])
        on_cluster = time.perf_counter() - start
    pd.testing.assert_frame_equal(spread, whole, check_exact=True)
    print(f"{arguments.rows} rows: one pass {one_pass:.2f} s, {arguments.workers} workers over "
          f"{arguments.partitions} partitions {on_cluster:.2f} s ({one_pass / on_cluster:.1f}x), identical")


if __name__ == "__main__":
    main()
