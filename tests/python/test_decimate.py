"""drevane.decimate against the program's csv output on the same rows."""

import datetime

import numpy as np
import pandas as pd
import pytest

import drevane
from conftest import assert_same, random_series


@pytest.mark.parametrize(
    "seed, period, policies, extra",
    [
        (1, "500ms", ["average"], []),
        (2, "500ms", ["min", "max", "average", "median", "last"], []),
        (3, "1s", ["median"], ["--close-last"]),
        (4, "250ms", ["last", "max"], ["--time-jump", "2s"]),
        (5, "700ms", ["average", "min"], ["--close-last", "--time-jump", "1500ms"]),
        (6, "300ms", ["count", "sum", "first", "stddev"], ["--gaps", "empty"]),
        (9, "1s", ["max", "last"], ["--gaps", "empty", "--time-jump", "4s", "--close-last"]),
    ],
)
def test_equals_the_program(program, seed, period, policies, extra):
    times, values = random_series(seed)
    expected = program(times, values, "--period", period, "--policy", ",".join(policies), *extra)

    def given(option):
        return extra[extra.index(option) + 1] if option in extra else None

    for threads in (1, 4):
        result = drevane.decimate(
            {"t": times, **values},
            period,
            policies,
            time="t",
            close_last="--close-last" in extra,
            time_jump=given("--time-jump"),
            gaps=given("--gaps") or "repeat",
            threads=threads,
        )
        assert_same(result, expected)


def test_segments_on_threads_equal_one_pipeline():
    # Enough rows for several workers, with pauses and boundary rows throughout.
    times, values = random_series(7, rows=900_000, quantities=3, period=0.01)
    data = {"t": times, **values}
    for policies in (["average"], ["min", "median", "last"]):
        for gaps in ("repeat", "empty"):
            one = drevane.decimate(data, "10ms", policies, time="t", threads=1, close_last=True, gaps=gaps)
            many = drevane.decimate(data, "10ms", policies, time="t", threads=6, close_last=True, gaps=gaps)
            pd.testing.assert_frame_equal(many, one, check_exact=True)


def test_dates_naive_aware_and_numbers_agree():
    times, values = random_series(8, rows=300)
    numbers = drevane.decimate({"t": times, **values}, "500ms", "max", time="t")
    dates = pd.to_datetime(np.round(times * 1e9).astype(np.int64), unit="ns")
    naive = drevane.decimate(pd.DataFrame(values, index=dates), "500ms", "max")
    aware = drevane.decimate(pd.DataFrame(values, index=dates.tz_localize("UTC").tz_convert("Europe/Berlin")), "500ms", "max")
    assert str(naive.index.dtype) == "datetime64[ns, UTC]" and naive.index.name == "time"
    pd.testing.assert_frame_equal(naive, aware)
    np.testing.assert_array_equal(naive.to_numpy(), numbers.to_numpy())
    np.testing.assert_array_equal(naive.index.asi8, np.round(numbers.index.to_numpy() * 1e9).astype(np.int64))


@pytest.mark.parametrize(
    "unit, times, period, index",
    [
        ("ms", np.array([0, 400, 1100, 2500], np.int64), "1s", [0, 1000, 2000]),
        ("ns", np.array([0, 4 * 10**8, 11 * 10**8], np.int64), "1s", [0, 10**9]),
        ("s", np.array([0.0, 0.2, 0.9]), "250ms", [0.0, 0.25, 0.5, 0.75]),
    ],
)
def test_numeric_times_come_back_in_their_unit(unit, times, period, index):
    frame = pd.DataFrame({"t": times, "a": np.arange(len(times), dtype=float)})
    result = drevane.decimate(frame, period, time="t", unit=unit)
    assert list(result.index) == index
    assert result.index.dtype == (np.float64 if isinstance(index[0], float) else np.int64)


def test_periods_as_timedeltas_and_dtypes_of_values():
    frame = pd.DataFrame(
        {"i": np.arange(6), "f": pd.array([1.0, None, 3.0, 4.0, None, 6.0], dtype="Float64")},
        index=pd.to_datetime(np.arange(6) * 300, unit="ms"),
    )
    by_text = drevane.decimate(frame, "1s", "average", close_last=True)
    by_delta = drevane.decimate(frame, datetime.timedelta(seconds=1), "average", close_last=True)
    pd.testing.assert_frame_equal(by_text, by_delta)
    assert list(by_text["f"].iloc[1:]) == [8.0 / 3.0, 6.0]
    assert by_text.dtypes.tolist() == [np.float64, np.float64]


def test_no_rows_and_no_quantities():
    empty = drevane.decimate({"t": np.array([], float), "a": np.array([], float)}, time="t")
    assert empty.empty and list(empty.columns) == ["a"]
    only_times = drevane.decimate({"t": np.array([0.5, 1.5])}, time="t")
    assert list(only_times.index) == [0, 1] and only_times.columns.empty


def test_the_docstrings_examples():
    import doctest

    import drevane.dask

    for module in (drevane, drevane.dask):
        failed, _ = doctest.testmod(module, optionflags=doctest.NORMALIZE_WHITESPACE)
        assert failed == 0
