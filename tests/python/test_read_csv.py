"""drevane.read_csv: the program's reader and decimation in this process."""

import gzip

import numpy as np
import pandas as pd
import pytest

import drevane
from conftest import assert_same, random_series, write_csv


def test_equals_decimate_of_the_same_rows(tmp_path):
    times, values = random_series(11)
    path = tmp_path / "run.csv"
    write_csv(path, times, values)
    for arguments in ({"period": "500ms", "policy": ["min", "max"]}, {"period": "2s", "close_last": True, "threads": 3}):
        expected = drevane.decimate({"t": times, **values}, time="t", **arguments)
        assert_same(drevane.read_csv(path, **arguments), expected)


def test_reading_options_and_iso_times(tmp_path):
    path = tmp_path / "export.csv.gz"
    text = (
        "Zeit;status;U\n"
        "2024-05-01 14:00:00.5+02:00;ok;1,5\n"
        "2024-05-01 14:00:01.25+02:00;ok;2,5\n"
        "2024-05-01 14:00:03+02:00;bad;\n"
    )
    path.write_bytes(gzip.compress(text.encode()))
    result = drevane.read_csv(path, "1s", "max", time_column="Zeit", columns=["U"], decimal_comma=True)
    assert str(result.index.dtype) == "datetime64[ns, UTC]"
    expected = pd.to_datetime(["2024-05-01T12:00:00Z", "2024-05-01T12:00:01Z", "2024-05-01T12:00:02Z"])
    assert list(result.index) == list(expected)
    np.testing.assert_array_equal(result["U"], [np.nan, 1.5, 2.5])


def test_the_programs_refusals(tmp_path, capfd):
    path = tmp_path / "bad.csv"
    path.write_text("time,a\n0,1\n0.5,x\n")
    with pytest.raises(ValueError, match=r"bad.csv:3:\d+: error: "):
        drevane.read_csv(path)
    with pytest.raises(ValueError, match="cannot open"):
        drevane.read_csv(tmp_path / "missing.csv")
    with pytest.raises(ValueError, match="--delimiter"):
        drevane.read_csv(path, delimiter="|")
    assert capfd.readouterr() == ("", "")


def test_warnings_become_python_warnings(tmp_path):
    path = tmp_path / "steps.csv"
    path.write_text("time,a\n0,1\n2,2\n1,3\n")
    with pytest.warns(RuntimeWarning, match="out of time order"):
        drevane.read_csv(path)


def test_series_by_a_key_column_and_other_options(tmp_path):
    path = tmp_path / "devices.csv"
    path.write_text("time,dev,a\n0.1,x,1\n0.2,y,-999\n1.5,x,3\n1.6,y,4\n")
    result = drevane.read_csv(path, group_by="dev", na=["-999"])
    assert list(result.index) == [("x", 0), ("y", 0), ("x", 1), ("y", 1)]
    assert result.index.names == ["dev", "time"]
    np.testing.assert_array_equal(result["a"], [np.nan, np.nan, 1.0, np.nan])
    # An option without a name of its own here passes through by its Python name.
    times, values = random_series(12)
    many = tmp_path / "many.csv"
    write_csv(many, times, values)
    pd.testing.assert_frame_equal(drevane.read_csv(many, threads=3, chunk_bytes=512), drevane.read_csv(many, threads=1))


@pytest.mark.parametrize("period", ["7d", "7min", "1h"])
def test_dates_align_on_the_programs_clock(tmp_path, period):
    # Weeks begin on Mondays and periods that do not divide a day count from the clock's epoch,
    # as the program reads ISO times; dates before 1970 too.
    rng = np.random.default_rng(13)
    start = pd.Timestamp("1965-03-01T00:00:00").value
    nanoseconds = start + np.cumsum(rng.integers(1, 3 * 3600 * 10**6, 400)) * 1000
    dates = pd.to_datetime(nanoseconds)
    values = np.round(rng.normal(0, 1, 400), 3)
    path = tmp_path / "iso.csv"
    lines = [f"{date.strftime('%Y-%m-%dT%H:%M:%S.%f')}Z,{value!r}" for date, value in zip(dates, values)]
    path.write_text("time,a\n" + "\n".join(lines) + "\n")
    expected = drevane.read_csv(path, period, ["min", "average"], close_last=True)
    result = drevane.decimate(pd.DataFrame({"a": values}, index=dates), period, ["min", "average"], close_last=True)
    pd.testing.assert_frame_equal(result, expected, check_exact=True)
