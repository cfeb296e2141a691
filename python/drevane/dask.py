"""drevane on a Dask cluster: one measurement in many partitions, or many files.

``decimate`` cuts the series where the program's segmented decimation may cut it: after a row
of a period whose rows all lie in it, when some row of that period lies after its start. There a
fresh pipeline, fed the rows of that period so far, stands exactly where the pipeline of every
row stands. Each partition's task starts at the first such cut in the partition (the first task
at the first row), catches up on the cut's rows with its output dropped, and goes on up to the
next partition's cut; the parts put together are exactly ``drevane.decimate`` of the whole.
"""

from __future__ import annotations

import os
from typing import Any, List, Optional, Sequence, Tuple, Union

import inspect

import dask
import dask.dataframe as dd
import numpy as np
import pandas as pd

from . import _frames, _native, _program_arguments, _warn_unclosed, read_csv
from ._frames import Policies, Span

__all__ = ["decimate", "decimate_files"]

# A cut: the row after which it lies, and how many rows up to it a fresh pipeline is fed.
Cut = Optional[Tuple[int, int]]


def _first_cut(part: pd.DataFrame, period: str, time: Optional[str], unit: Optional[str]) -> Cut:
    """The partition's first cut, as a fresh start at its first row sees it: none in the
    period of that row, since what came before it is not known here. Nearly always a few rows
    in, so the rows are looked at in growing heads."""
    rows = 1024
    while True:
        head = part.iloc[:rows]
        if len(head) == 0:
            return None
        warm_up = _native.segment_cuts(period, _frames.split(head, time, unit).ticks)
        found = warm_up.nonzero()[0]
        if len(found):
            return int(found[0]), int(warm_up[found[0]])
        if len(head) == len(part):
            return None
        rows *= 8


def _head(part: pd.DataFrame, cut: Tuple[int, int]) -> pd.DataFrame:
    return part.iloc[: cut[0] + 1]


def _segment(
    parts: List[pd.DataFrame],
    start: Cut,
    last: bool,
    settings: dict,
) -> pd.DataFrame:
    """Decimates the rows from the start cut's warm-up on, through the next cut."""
    frame = pd.concat(parts) if len(parts) > 1 else parts[0]
    warm_up = 0
    if start is not None:
        row, warm_up = start
        frame = frame.iloc[row + 1 - warm_up :]
    rows = _frames.split(frame, settings["time"], settings["unit"])
    if settings["time_jump"] is not None and (np.diff(rows.ticks.astype(np.int64)) < 0).any():
        raise ValueError("times out of order: the partitions' times must be sorted")
    policies = settings["policies"]
    pipeline = _native.Pipeline(
        settings["period"],
        ",".join(policies),
        settings["time_jump"],
        _frames.csv_unit(rows.kind),
        settings["gaps"],
        rows.names,
        settings["max_pause"],
    )
    pipeline.feed(rows.ticks, rows.columns, warm_up)
    closed = pipeline.finish(settings["close_last"]) if last else True
    result = _frames.frame_of(pipeline.take(), rows.names, policies, rows.kind, settings["period_ticks"])
    result.attrs["closed"] = closed
    return result


def decimate(
    ddf: dd.DataFrame,
    period: Span = "1s",
    policy: Policies = "average",
    *,
    time: Optional[str] = None,
    unit: Optional[str] = None,
    close_last: bool = False,
    time_jump: Optional[Span] = None,
    gaps: str = "repeat",
    max_pause: int = _frames.MAX_PAUSE,
) -> pd.DataFrame:
    """``drevane.decimate`` of a Dask DataFrame, computed on the cluster (the current client's,
    or Dask's default scheduler), the partitions decimated side by side. The result equals
    ``drevane.decimate`` of the whole series exactly.

    The index holds the times (or the column ``time`` does, sorted across the partitions in
    their order); with the index, its divisions must be known. The other arguments are
    ``drevane.decimate``'s.

    >>> import dask.dataframe as dd
    >>> ddf = dd.from_pandas(df, npartitions=16)  # doctest: +SKIP
    >>> drevane.dask.decimate(ddf, "1s", ["min", "max"])  # doctest: +SKIP
    """
    if not isinstance(ddf, dd.DataFrame):
        raise ValueError(f"ddf must be a Dask DataFrame, not {type(ddf).__name__}")
    if time is None and not ddf.known_divisions:
        raise ValueError("the Dask DataFrame's divisions are not known: set_index(..., sorted=True) tells them")
    period_text = _frames.span_text(period, "period")
    settings = {
        "period": period_text,
        "period_ticks": _native.span_ticks(period_text),
        "policies": _frames.policy_list(policy),
        "time_jump": None if time_jump is None else _frames.span_text(time_jump, "time_jump"),
        "close_last": close_last,
        "time": time,
        "unit": unit,
        "gaps": _frames.check_gaps(gaps),
        "max_pause": _frames.check_max_pause(max_pause),
    }

    parts = ddf.to_delayed()
    cuts = [None] + list(dask.compute(*[dask.delayed(_first_cut)(part, period_text, time, unit) for part in parts[1:]]))
    starts = [0] + [index for index in range(1, len(parts)) if cuts[index] is not None]
    segments = []
    for number, first in enumerate(starts):
        following = starts[number + 1] if number + 1 < len(starts) else len(parts)
        pieces = list(parts[first:following])
        last = following == len(parts)
        if not last:
            pieces.append(dask.delayed(_head)(parts[following], cuts[following]))
        segments.append(dask.delayed(_segment)(pieces, cuts[first], last, settings))
    results = dask.compute(*segments)
    if not results[-1].attrs.get("closed", True):
        _warn_unclosed()
    combined = pd.concat(results)
    combined.attrs = {}
    return combined


def _read_options(options: dict) -> dict:
    """read_csv's options with its defaults for those not given, the command line's others
    under ``more``."""
    parameters = inspect.signature(read_csv).parameters
    named = {name for name, parameter in parameters.items() if parameter.kind == parameter.KEYWORD_ONLY}
    named |= {"period", "policy"}
    values = {name: parameters[name].default for name in named}
    values.update({name: value for name, value in options.items() if name in named})
    values["more"] = {name: value for name, value in options.items() if name not in named}
    return values


def _decimate_file(path: str, beside: Optional[str], options: dict) -> Union[pd.DataFrame, str]:
    if beside is None:
        return read_csv(path, **{name: value for name, value in options.items() if name != "more"}, **options["more"])
    output = path + beside
    status, _, messages = _native.run_program(["-o", output] + _program_arguments(path, **options))
    if status != 0:
        raise (ValueError if status == 2 else OSError)(messages.strip() or "drevane-decimate failed")
    return output


def decimate_files(
    paths: Sequence[Union[str, os.PathLike]],
    period: Span = "1s",
    policy: Policies = "average",
    *,
    write_beside: Optional[str] = None,
    **options: Any,
) -> List[Any]:
    """``drevane.read_csv`` of each file, one task per file on the cluster.

    Returns the DataFrames in the order of ``paths``; with ``write_beside`` (a suffix such as
    ".decimated.csv") each task instead writes the program's csv output to the input's path
    plus that suffix, and the paths written are returned. ``options`` are ``read_csv``'s.

    >>> drevane.dask.decimate_files(["a.csv", "b.csv"], "1min", write_beside=".1min.csv")  # doctest: +SKIP
    ['a.csv.1min.csv', 'b.csv.1min.csv']
    """
    options = _read_options(dict(options, period=period, policy=policy))
    tasks = [dask.delayed(_decimate_file)(os.fspath(path), write_beside, options) for path in paths]
    return list(dask.compute(*tasks))
