"""drevane.dask on a LocalCluster of two worker processes: exactly one pass of the whole."""

import numpy as np
import pandas as pd
import pytest

import dask.dataframe as dd
import drevane
import drevane.dask
from conftest import assert_same, random_series, write_csv

distributed = pytest.importorskip("distributed")


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(
        n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None, memory_limit="1GiB"
    ) as cluster, distributed.Client(cluster, timeout="60s") as client:
        yield client


def partitioned(frame, rng, period, parts):
    """Divisions at the times of random rows, mostly inside a period, one on a row that lies
    exactly on a period's boundary."""
    times = frame.index.to_numpy()
    rows = rng.choice(np.arange(1, len(frame)), size=parts - 1, replace=False)
    on_boundary = np.flatnonzero(np.isclose(times % period, 0))
    if len(on_boundary):
        rows[0] = on_boundary[len(on_boundary) // 2]
    divisions = np.unique(np.r_[times[0], times[rows], times[-1]])
    return dd.from_pandas(frame, npartitions=1).repartition(divisions=list(divisions))


@pytest.mark.parametrize("seed", range(3))
def test_random_partitions_equal_one_pass(client, seed):
    rng = np.random.default_rng(200 + seed)
    times, values = random_series(seed, rows=3000, quantities=2, period=0.5)
    frame = pd.DataFrame(values, index=pd.Index(times, name="t"))
    ddf = partitioned(frame, rng, 0.5, parts=8)
    assert ddf.known_divisions
    policies = [["average"], ["min", "max", "median"], ["last"]][seed]
    options = [{}, {"close_last": True, "gaps": "empty"}, {"close_last": True, "time_jump": "3s"}][seed]
    whole = drevane.decimate(frame, "500ms", policies, threads=1, **options)
    pd.testing.assert_frame_equal(drevane.dask.decimate(ddf, "500ms", policies, **options), whole, check_exact=True)


def test_partitions_smaller_than_a_period_and_a_time_column(client):
    times = np.arange(0, 40, 0.1).round(1)
    frame = pd.DataFrame({"t": times, "a": np.sin(times)})
    ddf = dd.from_pandas(frame, npartitions=30, sort=False)
    whole = drevane.decimate(frame, "3s", ["max", "average"], time="t")
    pd.testing.assert_frame_equal(
        drevane.dask.decimate(ddf, "3s", ["max", "average"], time="t"), whole, check_exact=True
    )


def test_unknown_divisions_are_refused():
    frame = pd.DataFrame({"a": [1.0, 2.0]}, index=[0.0, 1.0])
    ddf = dd.from_pandas(frame, npartitions=1).clear_divisions()
    with pytest.raises(ValueError, match="divisions are not known"):
        drevane.dask.decimate(ddf, "1s")


def test_files_one_task_each(client, tmp_path):
    paths = []
    expected = []
    for seed in range(3):
        times, values = random_series(seed, rows=500)
        paths.append(tmp_path / f"run{seed}.csv")
        write_csv(paths[-1], times, values)
        expected.append(drevane.decimate({"t": times, **values}, "1s", "max", time="t"))
    gathered = drevane.dask.decimate_files(paths, "1s", "max")
    for frame, wanted in zip(gathered, expected):
        pd.testing.assert_frame_equal(frame, wanted, check_exact=True)
    written = drevane.dask.decimate_files(paths, "1s", "max", write_beside=".1s.csv")
    assert written == [str(path) + ".1s.csv" for path in paths]
    for path, wanted in zip(written, expected):
        assert_same(pd.read_csv(path, float_precision="round_trip").set_index("time"), wanted)
