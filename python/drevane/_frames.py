"""Between pandas and the pipeline: times to ticks of 100 ns, quantities to float64 arrays, and
the pipeline's csv rows back to a DataFrame."""

from __future__ import annotations

import datetime
from collections.abc import Mapping, Sequence
from dataclasses import dataclass
from typing import Any, List, Optional, Union

import numpy as np
import pandas as pd

from . import _native

#: Ticks of 100 ns in one of each unit a time column may have.
TICKS_PER_UNIT = {"ns": None, "us": 10, "ms": 10_000, "s": 10_000_000}

Span = Union[str, datetime.timedelta, np.timedelta64]
Policies = Union[str, Sequence[str]]


def span_text(value: Span, name: str) -> str:
    """A period or time-jump span as the program's text ("500ms"), checked."""
    if isinstance(value, str):
        text = value
    elif isinstance(value, (datetime.timedelta, np.timedelta64)):
        nanoseconds = pd.Timedelta(value).value
        if nanoseconds <= 0:
            raise ValueError(f"{name} must be longer than zero, not {value!r}")
        text = f"{nanoseconds}ns"
    else:
        raise ValueError(f"{name}: give a text such as '500ms' or a timedelta, not {value!r}")
    try:
        _native.span_ticks(text)
    except ValueError as error:
        raise ValueError(str(error).replace("span", name, 1)) from None
    return text


def policy_list(policy: Policies) -> List[str]:
    """The policy names in order, refused as the program refuses them."""
    names = policy if isinstance(policy, str) else ",".join(str(name) for name in policy)
    return _native.policy_names(names)


#: The most period boundaries one row may close at once, as in the program.
MAX_PAUSE = 10_000_000


def check_max_pause(max_pause: int) -> int:
    if isinstance(max_pause, bool) or not isinstance(max_pause, int) or not 1 <= max_pause < 2**64:
        raise ValueError(f"max_pause must be a whole number of period boundaries from 1, not {max_pause!r}")
    return max_pause


def check_gaps(gaps: str) -> str:
    if gaps not in ("repeat", "empty"):
        raise ValueError(f"gaps={gaps!r}: repeat or empty")
    return gaps


@dataclass
class Rows:
    """Rows ready for the pipeline: ticks, the quantities' names and one float64 array each."""

    ticks: np.ndarray
    names: List[str]
    columns: List[np.ndarray]
    # "datetime", or the unit of numeric times
    kind: str


def time_kind(times: Any, unit: Optional[str]) -> str:
    dtype = getattr(times, "dtype", None)
    if dtype is None:
        dtype = np.asarray(times).dtype
    if pd.api.types.is_datetime64_any_dtype(dtype):
        if unit is not None:
            raise ValueError(f"unit={unit!r} is for numeric times; these are dates")
        return "datetime"
    if pd.api.types.is_bool_dtype(dtype) or not pd.api.types.is_numeric_dtype(dtype):
        raise ValueError(f"the times must be dates or numbers, not {dtype}")
    unit = "s" if unit is None else unit
    if unit not in TICKS_PER_UNIT:
        raise ValueError(f"unknown time unit {unit!r}: ns, us, ms or s")
    return unit


def ticks_of(times: Any, kind: str, threads: int = 1) -> np.ndarray:
    """Ticks of 100 ns, rounded to the nearest tick as the program rounds: for dates from the
    host's epoch, 1601-01-01T00:00:00Z, on which the periods align as the program's do.
    Converted on up to `threads` threads."""
    if kind == "datetime":
        index = pd.DatetimeIndex(times)
        if index.tz is not None:
            index = index.tz_convert("UTC")
        return _native.ticks_of_dates(index.asi8, threads)
    array = times.to_numpy() if isinstance(times, (pd.Series, pd.Index)) else np.asarray(times)
    if array.ndim != 1:
        raise ValueError("the times must be one-dimensional")
    if array.dtype.kind in "iu":
        if array.dtype.kind == "u" and array.size and array.max() > np.iinfo(np.int64).max:
            raise ValueError("a time lies beyond the last timestamp")
        return _native.ticks_of_integers(array.astype(np.int64, copy=False), kind, threads)
    return _native.ticks_of_numbers(array.astype(np.float64, copy=False), kind, threads)


def value_column(name: str, values: Any) -> np.ndarray:
    """The column as float64, where it lies when it is that already (strided or not)."""
    dtype = values.dtype if hasattr(values, "dtype") else np.asarray(values).dtype
    if pd.api.types.is_bool_dtype(dtype) or not pd.api.types.is_numeric_dtype(dtype):
        raise ValueError(f"column {name!r} is not numeric ({dtype}); leave it out or convert it")
    if isinstance(dtype, np.dtype):
        array = values.to_numpy() if isinstance(values, (pd.Series, pd.Index)) else np.asarray(values)
    else:  # a nullable pandas type: its missing values are NaN here
        array = pd.Series(values).to_numpy(dtype=np.float64, na_value=np.nan)
    if array.ndim != 1:
        raise ValueError(f"column {name!r} is not one-dimensional")
    return np.asarray(array, dtype=np.float64)


def quantity_columns(values: Union[pd.DataFrame, Mapping[str, Any]]) -> tuple:
    if isinstance(values, pd.DataFrame):
        items = list(values.items())
    elif isinstance(values, Mapping):
        items = list(values.items())
    else:
        raise ValueError(f"the values must be a DataFrame or a dict of arrays, not {type(values).__name__}")
    names = [str(name) for name, _ in items]
    duplicates = sorted({name for name in names if names.count(name) > 1})
    if duplicates:
        raise ValueError(f"quantities named twice: {', '.join(duplicates)}")
    return names, [value_column(name, column) for name, (_, column) in zip(names, items)]


def rows_of(
    times: Any, values: Union[pd.DataFrame, Mapping[str, Any]], unit: Optional[str], threads: int = 1
) -> Rows:
    kind = time_kind(times, unit)
    ticks = ticks_of(times, kind, threads)
    names, columns = quantity_columns(values)
    for name, column in zip(names, columns):
        if len(column) != len(ticks):
            raise ValueError(f"column {name!r} has {len(column)} values for {len(ticks)} times")
    return Rows(ticks, names, columns, kind)


def split(data: Any, time: Optional[str], unit: Optional[str], threads: int = 1) -> Rows:
    """The times and the quantities of decimate's `data`, the times converted on up to `threads`
    threads."""
    if isinstance(data, pd.DataFrame):
        if time is None:
            return rows_of(data.index, data, unit, threads)
        if time not in data.columns:
            raise ValueError(f"no column named {time!r} for the times")
        return rows_of(data[time], data.drop(columns=[time]), unit, threads)
    if isinstance(data, Mapping):
        if time is None:
            raise ValueError("a dict of arrays needs time= to name the array of times")
        if time not in data:
            raise ValueError(f"no array named {time!r} for the times")
        return rows_of(data[time], {name: array for name, array in data.items() if name != time}, unit, threads)
    raise ValueError(f"data must be a DataFrame or a dict of arrays, not {type(data).__name__}")


def csv_unit(kind: str) -> str:
    """The unit the pipeline writes its times in: nanoseconds, exact for every tick, for dates."""
    return "ns" if kind == "datetime" else kind


def column_names(names: List[str], policies: List[str]) -> List[str]:
    if len(policies) == 1:
        return list(names)
    return [f"{name}.{policy}" for name in names for policy in policies]


def frame_of(rows: tuple, names: List[str], policies: List[str], kind: str, period_ticks: int) -> pd.DataFrame:
    """The pipeline's csv rows, read back by the module, as the result DataFrame."""
    ticks, times, values = rows
    if kind == "datetime":
        nanoseconds = (ticks.astype(np.int64) - _native.UNIX_EPOCH_TICKS) * 100
        index = pd.DatetimeIndex(nanoseconds.view("datetime64[ns]")).tz_localize("UTC")
    elif kind == "ns":
        index = pd.Index(ticks.astype(np.int64) * 100)
    elif period_ticks % TICKS_PER_UNIT[kind] == 0:
        index = pd.Index(ticks.astype(np.int64) // TICKS_PER_UNIT[kind])
    else:
        index = pd.Index(times)
    index.name = "time"
    # One block of the values as they lie, not a column each to gather.
    return pd.DataFrame(values.T, index=index, columns=column_names(names, policies))


def empty_frame(names: List[str], policies: List[str], kind: str, period_ticks: int) -> pd.DataFrame:
    nothing = (np.empty(0, np.uint64), np.empty(0), np.empty((len(names) * len(policies), 0)))
    return frame_of(nothing, names, policies, kind, period_ticks)
