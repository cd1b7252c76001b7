"""Which Channel object holds which of the library's channel numbers in this process.

The library's channels are process-wide, so two objects on one number would drive the same
line. An object holds its number from creation until close() or until it is garbage
collected. A closed object may take its number back (open(), start()) as long as no other
object has held it since; once one has, the closed object is stale and refuses to act.
"""
from __future__ import annotations

import gc
import threading
import weakref
from dataclasses import dataclass
from typing import Any, Optional

CHANNELS = 255


@dataclass
class _Claim:
    holder: weakref.ref
    generation: int  # counts the claims of this number, so a stale object can tell
    closed: bool = False  # the holder closed its line and let the number go


_claims: dict[int, _Claim] = {}
_generations: dict[int, int] = {}
# Channels may be made on several threads. Reentrant: the collector run inside may call a
# finalizer that asks is_current.
_lock = threading.RLock()


def _live(number: int) -> Optional[_Claim]:
    claim = _claims.get(number)
    return claim if claim is not None and claim.holder() is not None else None


def _holder_in_the_way(number: int, owner: Any) -> Optional[_Claim]:
    held = _live(number)
    if held is None or held.holder() is owner or held.closed:
        return None
    # A dropped object caught in a reference cycle (a traceback, say) lives until the
    # collector runs: run it before refusing.
    gc.collect()
    held = _live(number)
    return None if held is None or held.closed else held


def _pick_free() -> int:
    # Numbers no object holds come first; then those whose holder closed its line (taking
    # one makes that holder stale, so it is the last resort).
    for attempt in range(2):
        idle = [n for n in range(CHANNELS) if _live(n) is None]
        if idle:
            return idle[0]
        if attempt == 0:
            gc.collect()  # as in _holder_in_the_way
    closed = [n for n in range(CHANNELS) if _claims[n].closed]
    if closed:
        return closed[0]
    raise RuntimeError(f"all {CHANNELS} channels are held by live Channel objects; close "
                       "one (or drop it) first")


def claim(owner: Any, number: Optional[int]) -> tuple[int, int]:
    """Gives owner the channel number (a free one for None): (number, generation). Raises
    RuntimeError when another live object holds it and has not closed it, or when none is
    free."""
    with _lock:
        if number is None:
            number = _pick_free()
        held = _holder_in_the_way(number, owner)
        if held is not None:
            raise RuntimeError(f"channel {number} is held by another Channel object "
                               f"({held.holder()!r}); close it first, or leave out channel= "
                               "to take a free number")
        generation = _generations.get(number, 0) + 1
        _generations[number] = generation
        _claims[number] = _Claim(weakref.ref(owner), generation)
        return number, generation


def release(owner: Any, number: int) -> None:
    """owner closed its line: another object may take the number."""
    with _lock:
        held = _claims.get(number)
        if held is not None and held.holder() is owner:
            held.closed = True


def is_current(number: int, generation: int) -> bool:
    """Whether no other object has taken the number since the claim of that generation."""
    return _generations.get(number) == generation


def reclaim(owner: Any, number: int, generation: int) -> None:
    """owner takes its number back after close(); RuntimeError when it is stale."""
    with _lock:
        if not is_current(number, generation):
            raise stale_error(number)
        _claims[number] = _Claim(weakref.ref(owner), generation)


def stale_error(number: int) -> RuntimeError:
    return RuntimeError(f"channel {number} was taken by another Channel object after this one "
                        "was closed; make a new one")
