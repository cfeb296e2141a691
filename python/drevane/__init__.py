"""drevane: a recorded measurement decimated by exactly the rules of the live staging pipeline.

The rows go through the real decimating processors of the program drevane-decimate, on its
pipeline, so the results are the program's csv values: one row per item the pipeline emits (the
opening item of a window included), stamped with the period's boundary; a pause repeats the
latest results; a period is closed only by a later row unless ``close_last`` is given.

>>> import pandas as pd, drevane
>>> df = pd.DataFrame({"voltage": [230.0, 231.0, 229.0]},
...                   index=pd.to_datetime([0.2, 0.7, 1.3], unit="s"))
>>> drevane.decimate(df, "1s", "average")
                           voltage
time
1970-01-01 00:00:00+00:00      NaN
1970-01-01 00:00:01+00:00    230.5

``drevane.Decimator`` takes the rows in pieces, ``drevane.read_csv`` runs the program on a file,
and ``drevane.dask`` spreads the work over a Dask cluster.
"""

from __future__ import annotations

import os
import threading
import warnings
from io import BytesIO
from typing import Any, List, Mapping, Optional, Sequence, Union

import numpy as np
import pandas as pd

from . import _frames, _native
from ._frames import MAX_PAUSE, Policies, Span

__all__ = ["decimate", "Decimator", "read_csv"]

# Below this many rows per worker the threads cost more than they save.
_ROWS_PER_WORKER = 50_000


def _cpus() -> int:
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def _threads(threads: Optional[int]) -> int:
    """The most threads a call may take."""
    if threads is None:
        return _cpus()
    if isinstance(threads, bool) or not isinstance(threads, int) or threads < 1:
        raise ValueError(f"threads must be a whole number from 1, not {threads!r}")
    return threads


def _warn_unclosed() -> None:
    warnings.warn(
        "close_last skipped: the period that holds the latest time ends at the last timestamp",
        RuntimeWarning,
        stacklevel=3,
    )


def decimate(
    data: Union[pd.DataFrame, Mapping[str, Any]],
    period: Span = "1s",
    policy: Policies = "average",
    *,
    time: Optional[str] = None,
    unit: Optional[str] = None,
    close_last: bool = False,
    time_jump: Optional[Span] = None,
    gaps: str = "repeat",
    max_pause: int = MAX_PAUSE,
    threads: Optional[int] = None,
) -> pd.DataFrame:
    """Decimates a measurement as the live pipeline does, and returns what it emits.

    data
        A DataFrame whose index holds the times, or whose column ``time`` does; or a dict of
        numpy arrays with ``time`` naming the times. Times are datetime64 (naive ones are UTC,
        aware ones are converted to UTC) or numbers in ``unit`` ("ns", "us", "ms" or "s",
        default "s"). Every other column is a quantity; NaN is a missing value.
    period
        The period, as the program writes it ("500ms", "1s", "2min", "1d") or a timedelta.
        Periods align as the program's do: dates to whole multiples of it from the host's
        epoch, 1601-01-01T00:00:00Z (days at midnight UTC, weeks on Mondays), numbers from 0.
    policy
        "average", "min", "max", "median", "last", "count", "sum", "first" or "stddev", or a
        list of them: one decimator each, the columns then named ``QUANTITY.POLICY`` in the
        order given.
    close_last
        Also close the period that holds the latest time.
    time_jump
        A span: a row earlier than the one before it, or later by more than the span, is a
        jump of the clock, after which each decimator begins anew. Without it the times must
        not go back.
    gaps
        "repeat", the live pipeline's rule: each later boundary a pause passes repeats the
        result before it (a period without rows of its own, the next row lying exactly on its
        end, has no values); "empty": those boundaries have no values either.
    max_pause
        The most period boundaries one row may close at once (the program's --max-pause): a
        longer pause, a clock that stepped most likely, is refused rather than repeated row
        after row; ``time_jump`` makes such a step a jump instead.
    threads
        The most threads to use (default: the CPUs available); the rows are then decimated in
        segments, with the same result.

    Returns a DataFrame indexed by the boundary times (``datetime64[ns, UTC]`` for dates; for
    numbers, integers in ``unit`` when the period is a whole number of it, else floats), the
    index named "time", and one float column per quantity (and policy).

    >>> import numpy as np
    >>> data = {"t": np.array([0.0, 0.4, 1.1, 3.5]), "a": np.array([1.0, 3.0, 5.0, 7.0])}
    >>> decimate(data, "1s", ["min", "max"], time="t")
          a.min  a.max
    time
    0       NaN    NaN
    1       1.0    3.0
    2       5.0    5.0
    3       5.0    5.0

    Raises ValueError for times that go back (without ``time_jump``), missing or negative
    times, a pause longer than ``max_pause``, a column that is not numeric, a period that is
    not positive, an unknown policy.
    """
    period_text = _frames.span_text(period, "period")
    jump_text = None if time_jump is None else _frames.span_text(time_jump, "time_jump")
    policies = _frames.policy_list(policy)
    gaps = _frames.check_gaps(gaps)
    max_pause = _frames.check_max_pause(max_pause)
    threads = _threads(threads)
    rows = _frames.split(data, time, unit, threads)
    period_ticks = _native.span_ticks(period_text)
    unit_text = _frames.csv_unit(rows.kind)
    threads = min(threads, 1 + len(rows.ticks) // _ROWS_PER_WORKER)
    # Time jumps follow the rows one by one, so they take one pipeline, as in the program.
    if threads > 1 and jump_text is None:
        result, closed = _native.decimate_segments(
            period_text,
            ",".join(policies),
            unit_text,
            gaps,
            rows.names,
            rows.ticks,
            rows.columns,
            threads,
            close_last,
            max_pause,
        )
    else:
        pipeline = _native.Pipeline(period_text, ",".join(policies), jump_text, unit_text, gaps, rows.names, max_pause)
        pipeline.feed(rows.ticks, rows.columns)
        closed = pipeline.finish(close_last)
        result = pipeline.take()
    if not closed:
        _warn_unclosed()
    return _frames.frame_of(result, rows.names, policies, rows.kind, period_ticks)


class Decimator:
    """The live form, for rows that arrive in pieces.

    ``push`` returns the items each piece closed; pushing a series in any pieces gives exactly
    what one ``decimate`` call gives. The options are ``decimate``'s; a piece that goes back in
    time (without ``time_jump``) or holds a pause longer than ``max_pause`` raises ValueError,
    and none of its rows is taken. Drive it from the thread that made it.

    >>> import numpy as np
    >>> live = Decimator("1s", "max")
    >>> live.push(np.array([0.2, 0.9]), {"a": np.array([1.0, 2.0])})
           a
    time
    0    NaN
    >>> live.push(np.array([1.5]), {"a": np.array([4.0])})
            a
    time
    1     2.0
    >>> live.close()
            a
    time
    2     4.0
    """

    def __init__(
        self,
        period: Span = "1s",
        policy: Policies = "average",
        *,
        unit: Optional[str] = None,
        time_jump: Optional[Span] = None,
        gaps: str = "repeat",
        max_pause: int = MAX_PAUSE,
    ) -> None:
        self._period = _frames.span_text(period, "period")
        self._period_ticks = _native.span_ticks(self._period)
        self._jump = None if time_jump is None else _frames.span_text(time_jump, "time_jump")
        self._policies = _frames.policy_list(policy)
        self._gaps = _frames.check_gaps(gaps)
        self._max_pause = _frames.check_max_pause(max_pause)
        self._unit = unit
        self._pipeline: Optional[_native.Pipeline] = None
        self._names: List[str] = []
        self._kind: Optional[str] = None
        self._ended = False
        self._thread = threading.get_ident()

    def push(
        self,
        times: Any,
        values: Union[pd.DataFrame, Mapping[str, Any]],
        *,
        unit: Optional[str] = None,
    ) -> pd.DataFrame:
        """Feeds the rows (``times`` and a DataFrame or dict of arrays, one value per time) and
        returns the items they closed, possibly none. The quantities and the kind of times stay
        those of the first piece."""
        if self._ended:
            raise ValueError("the decimator has been closed or flushed")
        rows = _frames.rows_of(times, values, self._unit if unit is None else unit)
        if self._pipeline is None:
            self._kind, self._names = rows.kind, rows.names
            self._pipeline = _native.Pipeline(
                self._period,
                ",".join(self._policies),
                self._jump,
                _frames.csv_unit(rows.kind),
                self._gaps,
                rows.names,
                self._max_pause,
            )
        elif rows.names != self._names or rows.kind != self._kind:
            raise ValueError(
                f"this piece has quantities {rows.names} and times as {rows.kind}; the first had "
                f"{self._names} and {self._kind}"
            )
        self._pipeline.feed(rows.ticks, rows.columns)
        return self._take()

    def time_jump(self) -> None:
        """The clock has jumped: each decimator drops its pending rows, and the next row begins
        a new window."""
        if self._pipeline is not None:
            self._pipeline.time_jump()

    def close(self) -> pd.DataFrame:
        """Closes the period that holds the latest time, ends the input and returns the last
        items."""
        return self._finish(True)

    def flush(self) -> pd.DataFrame:
        """Ends the input, leaving the latest period open, and returns what is still to come."""
        return self._finish(False)

    def _finish(self, close_latest_period: bool) -> pd.DataFrame:
        if self._pipeline is not None and not self._ended:
            if not self._pipeline.finish(close_latest_period):
                _warn_unclosed()
        self._ended = True
        return self._take()

    def _take(self) -> pd.DataFrame:
        if self._pipeline is None:
            return pd.DataFrame(index=pd.Index([], name="time"))
        return _frames.frame_of(self._pipeline.take(), self._names, self._policies, self._kind, self._period_ticks)


def _program_arguments(
    path: Union[str, os.PathLike],
    *,
    period: Span,
    policy: Policies,
    time_unit: str,
    close_last: bool,
    time_jump: Optional[Span],
    max_pause: Optional[int],
    time_format: str,
    utc_offset: Optional[str],
    time_column: Union[str, int, None],
    columns: Optional[Sequence[str]],
    exclude: Optional[Sequence[str]],
    no_header: bool,
    na: Optional[Sequence[str]],
    delimiter: str,
    decimal_comma: bool,
    sort: bool,
    group_by: Optional[str],
    threads: Optional[int],
    more: Mapping[str, Any],
) -> List[str]:
    arguments = ["-f", "csv", "--period", _frames.span_text(period, "period")]
    arguments += ["--policy", ",".join(_frames.policy_list(policy)), "--time-unit", time_unit]
    arguments += ["--time-format", time_format, "--delimiter", delimiter]
    if close_last:
        arguments.append("--close-last")
    if time_jump is not None:
        arguments += ["--time-jump", _frames.span_text(time_jump, "time_jump")]
    if max_pause is not None:
        arguments += ["--max-pause", str(_frames.check_max_pause(max_pause))]
    if utc_offset is not None:
        arguments += ["--utc-offset", utc_offset]
    if time_column is not None:
        arguments += ["--time-column", str(time_column)]
    if columns is not None:
        arguments += ["--columns", ",".join(columns)]
    if exclude is not None:
        arguments += ["--exclude", ",".join(exclude)]
    if no_header:
        arguments.append("--no-header")
    if na is not None:
        arguments += ["--na", ",".join(na)]
    if decimal_comma:
        arguments.append("--decimal-comma")
    if sort:
        arguments.append("--sort")
    if group_by is not None:
        arguments += ["--group-by", group_by]
    if threads is not None:
        arguments += ["--threads", str(threads)]
    # Any other option of the command line, by its Python name: True for a flag.
    for name, value in more.items():
        option = "--" + name.replace("_", "-")
        if value is True:
            arguments.append(option)
        elif value is not False and value is not None:
            text = ",".join(map(str, value)) if isinstance(value, (list, tuple)) else str(value)
            arguments += [option, text]
    return arguments + ["--", os.fspath(path)]


def read_csv(
    path: Union[str, os.PathLike],
    period: Span = "1s",
    policy: Policies = "average",
    *,
    time_unit: str = "s",
    close_last: bool = False,
    time_jump: Optional[Span] = None,
    max_pause: Optional[int] = None,
    time_format: str = "auto",
    utc_offset: Optional[str] = None,
    time_column: Union[str, int, None] = None,
    columns: Optional[Sequence[str]] = None,
    exclude: Optional[Sequence[str]] = None,
    no_header: bool = False,
    na: Optional[Sequence[str]] = None,
    delimiter: str = "auto",
    decimal_comma: bool = False,
    sort: bool = False,
    group_by: Optional[str] = None,
    threads: Optional[int] = None,
    **more: Any,
) -> pd.DataFrame:
    """Runs drevane-decimate on a CSV file (gzip and zstd too) in this process and returns the
    DataFrame its csv output holds.

    The options are the command line's: ``time_unit`` is --time-unit, ``time_format``
    --time-format ("auto", "number", "iso"), ``utc_offset`` --utc-offset ("+02:00"),
    ``time_column`` --time-column (a name, or a position from 1), ``columns`` --columns,
    ``exclude`` --exclude, ``no_header`` --no-header, ``na`` --na (texts that are missing
    values too), ``delimiter`` --delimiter (",", ";", "tab", "auto"), ``decimal_comma``
    --decimal-comma, ``sort`` --sort, ``group_by`` --group-by (the result is then indexed by
    that column's value and the time), ``threads`` --threads; ``period``, ``policy``,
    ``close_last``, ``time_jump`` and ``max_pause`` as for ``decimate``; any other option of the command line
    by its Python name (``plot="run.png"``). ISO times come back as ``datetime64[ns, UTC]``,
    numbers in ``time_unit``.

    >>> read_csv("run.csv", "500ms", ["min", "max"])  # doctest: +SKIP

    Raises ValueError with the program's message (``FILE:LINE:COLUMN: error: ...``) for input
    it refuses; its warnings become RuntimeWarnings.
    """
    arguments = _program_arguments(
        path,
        period=period,
        policy=policy,
        time_unit=time_unit,
        close_last=close_last,
        time_jump=time_jump,
        max_pause=max_pause,
        time_format=time_format,
        utc_offset=utc_offset,
        time_column=time_column,
        columns=columns,
        exclude=exclude,
        no_header=no_header,
        na=na,
        delimiter=delimiter,
        decimal_comma=decimal_comma,
        sort=sort,
        group_by=group_by,
        threads=threads,
        more=more,
    )
    status, output, messages = _native.run_program(arguments)
    if status != 0:
        text = messages.strip() or "drevane-decimate failed"
        raise (ValueError if status == 2 else OSError)(text)
    for line in messages.splitlines():
        warnings.warn(line, RuntimeWarning, stacklevel=2)
    return _frame_of_csv(output)


def _frame_of_csv(output: bytes) -> pd.DataFrame:
    header = pd.read_csv(BytesIO(output), nrows=0).columns
    # With --group-by the series' key comes first, as text.
    keys = list(header[: list(header).index("time")])
    frame = pd.read_csv(BytesIO(output), float_precision="round_trip", dtype={key: str for key in keys})
    times = frame.pop("time")
    index = pd.DatetimeIndex(pd.to_datetime(times, utc=True)) if times.dtype == object else pd.Index(times)
    index.name = "time"
    if keys:
        index = pd.MultiIndex.from_arrays([frame.pop(key) for key in keys] + [index])
    frame.index = index
    return frame.astype(np.float64)
