"""Bad input is a ValueError that says what is wrong, and nothing is printed."""

import numpy as np
import pandas as pd
import pytest

import drevane

GOOD = {"t": np.array([0.0, 0.5, 1.2]), "a": np.array([1.0, 2.0, 3.0])}


@pytest.mark.parametrize(
    "change, arguments, message",
    [
        ({"t": np.array([0.0, 1.5, 1.2])}, {}, "out of order: row 2"),
        ({"t": np.array([0.0, np.nan, 1.2])}, {}, "row 1 is missing"),
        ({"t": np.array([0.0, -0.5, 1.2])}, {}, "row 1 is negative"),
        ({"a": np.array(["x", "y", "z"], dtype=object)}, {}, "column 'a' is not numeric"),
        ({"a": np.array([1.0, 2.0])}, {}, "column 'a' has 2 values for 3 times"),
        ({}, {"period": "0s"}, "period '0s'"),
        ({}, {"period": "-1s"}, "period '-1s'"),
        ({}, {"period": pd.Timedelta(0)}, "period must be longer than zero"),
        ({}, {"period": 5}, "period: give a text"),
        ({}, {"policy": "mean"}, "policy: .*mean"),
        ({}, {"policy": ["min", "min"]}, "policy: .*min"),
        ({}, {"unit": "h"}, "unknown time unit 'h'"),
        ({}, {"gaps": "fill"}, "gaps='fill'"),
        ({}, {"threads": 0}, "threads"),
        ({}, {"threads": True}, "threads"),
        ({}, {"max_pause": 0}, "max_pause must be a whole number"),
        ({}, {"max_pause": 2.5}, "max_pause must be a whole number"),
        ({}, {"max_pause": True}, "max_pause must be a whole number"),
        ({}, {"time": "when"}, "no array named 'when'"),
    ],
)
def test_bad_input(change, arguments, message, capfd):
    data = {**GOOD, **change}
    arguments = {"time": "t", **arguments}
    with pytest.raises(ValueError, match=message):
        drevane.decimate(data, **arguments)
    assert capfd.readouterr() == ("", "")


def test_times_that_go_back_are_jumps_with_a_span():
    data = {"t": np.array([5.0, 5.5, 1.2]), "a": np.array([1.0, 2.0, 3.0])}
    result = drevane.decimate(data, "1s", time="t", time_jump="10s", close_last=True)
    # The jump drops the rows at 5 s and 5.5 s; the row at 1.2 s opens a new window.
    assert list(result.index) == [5, 1, 2]
    np.testing.assert_array_equal(result["a"], [np.nan, np.nan, 3.0])


def test_dates_with_a_unit_and_missing_dates():
    dates = pd.to_datetime([0, 1], unit="s")
    with pytest.raises(ValueError, match="unit='s' is for numeric times"):
        drevane.decimate(pd.DataFrame({"a": [1.0, 2.0]}, index=dates), unit="s")
    with pytest.raises(ValueError, match="row 1 is missing"):
        drevane.decimate(pd.DataFrame({"a": [1.0, 2.0]}, index=pd.DatetimeIndex([dates[0], pd.NaT])))
    with pytest.raises(ValueError, match="dates or numbers"):
        drevane.decimate(pd.DataFrame({"a": [1.0, 2.0]}, index=["x", "y"]))


@pytest.mark.parametrize(
    "times, what",
    [
        (np.arange(200_000) * 1e-3, "is negative"),
        (np.arange(200_000) * 1000, "is negative"),
        (pd.to_datetime(np.arange(200_000) * 1_000_000), "is missing"),
    ],
)
def test_the_earliest_bad_time_is_reported_whichever_thread_finds_it(times, what):
    times = pd.Series(times)
    bad = -1 if what == "is negative" else pd.NaT
    for row in (170_000, 90_001, 40_000):
        times.iloc[row] = bad
    with pytest.raises(ValueError, match=f"time of row 40000 {what}"):
        drevane.decimate({"t": times.to_numpy(), "a": np.zeros(len(times))}, time="t", threads=8)
