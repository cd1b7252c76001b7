"""The two peers' memories, so that a test can say what a read must give."""
from __future__ import annotations

from dataclasses import dataclass
from typing import Callable


@dataclass(frozen=True)
class Memory:
    """What a peer holds at 1-based address a of each area (outside its moving values)."""

    holding: Callable[[int], int]
    input: Callable[[int], int]
    coil: Callable[[int], bool]
    discrete: Callable[[int], bool]


# quenda-sim --static (addresses above 16)
SIM = Memory(holding=lambda a: a, input=lambda a: 10000 + a, coil=lambda a: a % 3 == 0,
             discrete=lambda a: a % 2 == 1)
# tests/fixtures/pymodbus_slave.py (addresses 1..100)
PYMODBUS = Memory(holding=lambda a: 1000 + a, input=lambda a: 2000 + a,
                  coil=lambda a: a % 3 == 0, discrete=lambda a: a % 2 == 0)
