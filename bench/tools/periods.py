"""The decimated CSVs of the programs, read and compared period by period."""
import csv
import datetime
import math


def seconds(time):
    """A time cell as a number: a numeric time as it is, a date and time in seconds from 1970."""
    try:
        return float(time)
    except ValueError:
        return datetime.datetime.fromisoformat(time).timestamp()


def read(path):
    """The rows of a decimated CSV that carry values, as {end of period: {column: value}}."""
    periods = {}
    with open(path, newline="") as file:
        rows = csv.reader(file)
        columns = next(rows)[1:]
        for time, *cells in rows:
            values = {name: float(text) for name, text in zip(columns, cells) if text != ""}
            if values:
                periods[round(seconds(time), 9)] = values
    return periods


def count_rows(path):
    with open(path, newline="") as file:
        return sum(1 for _ in file) - 1


def same(ours, theirs, relative_tolerance):
    return ours == theirs or math.isclose(ours, theirs, rel_tol=relative_tolerance, abs_tol=0.0)


def difference(ours, theirs, relative_tolerance):
    """The first difference between two decimations as a sentence, or None if they agree.

    Both must hold the same periods with values, the same columns with values in each, and the
    same values, equal or within the relative tolerance."""
    if ours.keys() != theirs.keys():
        only = sorted(ours.keys() ^ theirs.keys())
        return f"{len(only)} periods are in one only, the first ending at {only[0]}"
    for end in sorted(ours):
        if ours[end].keys() != theirs[end].keys():
            return f"period ending at {end}: values of {sorted(ours[end])} against {sorted(theirs[end])}"
        for name, value in ours[end].items():
            if not same(value, theirs[end][name], relative_tolerance):
                return f"period ending at {end}, {name}: {value!r} against {theirs[end][name]!r}"
    return None
