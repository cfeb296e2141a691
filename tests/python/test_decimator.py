"""drevane.Decimator: any pieces give what one call gives."""

import threading

import numpy as np
import pandas as pd
import pytest

import drevane
from conftest import random_series


def pieces(rng, rows):
    edges = np.sort(rng.choice(np.arange(1, rows), size=rng.integers(1, 40), replace=False))
    return list(zip(np.r_[0, edges], np.r_[edges, rows]))


@pytest.mark.parametrize("seed", range(4))
@pytest.mark.parametrize("close", [False, True])
def test_random_pieces_equal_one_call(seed, close):
    rng = np.random.default_rng(100 + seed)
    times, values = random_series(seed, rows=800)
    policies = ["min", "average", "last"][: 1 + seed % 3]
    jump = "3s" if seed % 2 else None
    gaps = "empty" if seed >= 2 else "repeat"
    whole = drevane.decimate(
        {"t": times, **values}, "500ms", policies, time="t", close_last=close, time_jump=jump, gaps=gaps
    )
    live = drevane.Decimator("500ms", policies, time_jump=jump, gaps=gaps)
    parts = [live.push(times[a:b], {name: column[a:b] for name, column in values.items()}) for a, b in pieces(rng, 800)]
    parts.append(live.close() if close else live.flush())
    pd.testing.assert_frame_equal(pd.concat(parts), whole, check_exact=True)


def test_a_piece_returns_only_what_it_closed():
    live = drevane.Decimator("1s", "max")
    first = live.push(pd.to_datetime([0.2, 0.4], unit="s"), pd.DataFrame({"a": [1.0, 2.0]}))
    assert len(first) == 1 and np.isnan(first["a"].iloc[0])  # the opening item
    assert live.push(pd.to_datetime([0.9], unit="s"), {"a": np.array([3.0])}).empty
    closed = live.push(pd.to_datetime([2.5], unit="s"), {"a": np.array([4.0])})
    assert list(closed["a"]) == [3.0, 3.0]  # the pause repeats the result
    assert list(live.close()["a"]) == [4.0]


def test_time_jump_drops_pending_rows():
    live = drevane.Decimator("1s", "average", unit="ms")
    live.push(np.array([100, 200]), {"a": np.array([1.0, 2.0])})
    live.time_jump()
    after = live.push(np.array([5300, 6100]), {"a": np.array([10.0, 20.0])})
    assert list(after.index) == [5000, 6000]
    assert np.isnan(after["a"].iloc[0]) and after["a"].iloc[1] == 10.0


def test_misuse_is_refused():
    live = drevane.Decimator("1s")
    live.push(np.array([0.5]), {"a": np.array([1.0])})
    with pytest.raises(ValueError, match="quantities"):
        live.push(np.array([0.6]), {"b": np.array([1.0])})
    with pytest.raises(ValueError, match="out of order"):
        live.push(np.array([0.4]), {"a": np.array([1.0])})
    raised = []

    def push_from_another_thread():
        try:
            live.push(np.array([0.7]), {"a": np.array([1.0])})
        except RuntimeError as error:
            raised.append(str(error))

    other = threading.Thread(target=push_from_another_thread)
    other.start()
    other.join()
    assert raised == ["a Decimator is driven from the thread that made it"]
    live.flush()
    with pytest.raises(ValueError, match="closed"):
        live.push(np.array([0.8]), {"a": np.array([1.0])})
