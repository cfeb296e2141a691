# The extension module over the program's pipeline; drevane's functions are its interface.
from typing import List, Optional, Tuple

import numpy as np

_Rows = Tuple[np.ndarray, np.ndarray, np.ndarray]

def span_ticks(text: str) -> int: ...
def policy_names(names: str) -> List[str]: ...
UNIX_EPOCH_TICKS: int

def ticks_of_integers(times: np.ndarray, unit: str) -> np.ndarray: ...
def ticks_of_dates(nanoseconds: np.ndarray) -> np.ndarray: ...
def ticks_of_numbers(times: np.ndarray, unit: str) -> np.ndarray: ...
def decimate_segments(
    period: str,
    policies: str,
    unit: str,
    gaps: str,
    names: List[str],
    ticks: np.ndarray,
    columns: List[np.ndarray],
    threads: int,
    close_latest: bool,
    max_pause: int,
) -> Tuple[_Rows, bool]: ...
def segment_cuts(period: str, ticks: np.ndarray) -> np.ndarray: ...
def run_program(arguments: List[str]) -> Tuple[int, bytes, str]: ...

class Pipeline:
    def __init__(
        self,
        period: str,
        policies: str,
        time_jump: Optional[str],
        unit: str,
        gaps: str,
        names: List[str],
        max_pause: int,
    ) -> None: ...
    def feed(self, ticks: np.ndarray, columns: List[np.ndarray], warm_up: int = 0) -> None: ...
    def finish(self, close_latest_period: bool) -> bool: ...
    def time_jump(self) -> None: ...
    def take(self) -> _Rows: ...
