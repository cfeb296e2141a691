"""The pause limit: a row that would close more period boundaries at once than max_pause allows
is refused as the program refuses it, on every path, instead of repeating a result for hours."""

import numpy as np
import pandas as pd
import pytest

import dask.dataframe as dd
import drevane
import drevane.dask
from conftest import assert_same, write_csv


def paused(rows, pause_at, pause):
    """Rows every millisecond, a pause of `pause` seconds before row `pause_at`."""
    times = np.round(np.arange(rows) * 0.001, 3)
    times[pause_at:] += pause
    return times, {"a": np.round(np.sin(np.arange(rows) / 7.0), 6)}


LIMIT = "row {row}: the pause before this row passes {boundaries} period boundaries, more than max_pause allows"


# One pipeline (a few rows, or a time-jump span), the segments on several threads, and pieces.
@pytest.mark.parametrize("rows, threads", [(900, None), (150_000, 4)])
def test_a_pause_past_the_limit_is_refused_at_its_row(rows, threads):
    times, values = paused(rows, rows - 300, pause=500.0)
    # The pause ends in the 500th period after the one of the row before it.
    message = LIMIT.format(row=rows - 300, boundaries=500)
    with pytest.raises(ValueError, match=message):
        drevane.decimate({"t": times, **values}, "1s", time="t", max_pause=499, threads=threads)
    with pytest.raises(ValueError, match=message):
        drevane.decimate({"t": times, **values}, "1s", time="t", max_pause=499, time_jump="1000s")
    accepted = drevane.decimate({"t": times, **values}, "1s", time="t", max_pause=500, threads=threads)
    assert len(accepted) > 500


def test_the_limit_counts_as_the_program_counts(program, tmp_path):
    times, values = paused(900, 600, pause=42.0)
    expected = program(times, values, "--period", "100ms", "--max-pause", "420")
    assert_same(drevane.decimate({"t": times, **values}, "100ms", time="t", max_pause=420), expected)
    path = tmp_path / "paused.csv"
    write_csv(path, times, values)
    assert_same(drevane.read_csv(path, "100ms", max_pause=420), expected)
    with pytest.raises(ValueError, match="max_pause allows"):
        drevane.decimate({"t": times, **values}, "100ms", time="t", max_pause=419)
    with pytest.raises(ValueError, match=r"paused.csv:602.*--max-pause allows \(419\)"):
        drevane.read_csv(path, "100ms", max_pause=419)


def test_the_default_is_the_programs_and_stops_a_clock_that_stepped():
    live = drevane.Decimator("1ms")
    live.push(np.array([0.0, 0.0005]), {"a": np.array([1.0, 2.0])})
    # 3 hours at 1 ms would be 10.8 million repeated rows.
    with pytest.raises(ValueError, match=r"row 1: .* more than max_pause allows \(10000000\)"):
        live.push(np.array([0.0008, 10800.0]), {"a": np.array([3.0, 4.0])})


def test_a_refused_piece_takes_none_of_its_rows():
    times, values = paused(900, 600, pause=30.0)
    live = drevane.Decimator("1s", max_pause=10)
    first = live.push(times[:500], {"a": values["a"][:500]})
    with pytest.raises(ValueError, match=LIMIT.format(row=100, boundaries=30)):
        live.push(times[500:], {"a": values["a"][500:]})
    rest = live.push(times[500:600], {"a": values["a"][500:600]})
    expected = drevane.decimate({"t": times[:600], **{"a": values["a"][:600]}}, "1s", time="t", close_last=True)
    pd.testing.assert_frame_equal(pd.concat([first, rest, live.close()]), expected, check_exact=True)


def test_after_a_time_jump_the_limit_begins_anew():
    live = drevane.Decimator("1s", max_pause=10)
    live.push(np.array([0.5, 1.5]), {"a": np.array([1.0, 2.0])})
    with pytest.raises(ValueError, match="max_pause"):
        live.push(np.array([100.5]), {"a": np.array([3.0])})
    live.time_jump()
    result = pd.concat([live.push(np.array([100.5, 101.5]), {"a": np.array([3.0, 4.0])}), live.close()])
    # The opening item of the new window, then its periods.
    np.testing.assert_array_equal(result.index, [100, 101, 102])
    np.testing.assert_array_equal(result["a"], [np.nan, 3.0, 4.0])


def test_dask_partitions_keep_the_limit():
    times, values = paused(2000, 1500, pause=60.0)
    frame = pd.DataFrame(values, index=pd.Index(times, name="t"))
    ddf = dd.from_pandas(frame, npartitions=4)
    with pytest.raises(ValueError, match="max_pause allows"):
        drevane.dask.decimate(ddf, "1s", max_pause=59)
    pd.testing.assert_frame_equal(
        drevane.dask.decimate(ddf, "1s", max_pause=60),
        drevane.decimate(frame, "1s", max_pause=60),
        check_exact=True,
    )
