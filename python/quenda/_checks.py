"""Argument checks made before a value reaches the library: a wrong type raises TypeError, a
value that the C argument cannot carry, or that has no meaning, raises ValueError."""
from __future__ import annotations

import numbers
from collections.abc import Mapping
from typing import Any, TypeVar

T = TypeVar("T")

INT16 = (-32768, 32767)
UINT16 = (0, 65535)
INT32 = (-2**31, 2**31 - 1)
ADDRESS = (1, 10000)  # the addresses the library sends, 1-based


def integer(name: str, value: Any, low: int, high: int) -> int:
    """value as an int in low..high; bools and floats are refused, not converted."""
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} must be an integer, not {type(value).__name__} ({value!r})")
    number = int(value)
    if not low <= number <= high:
        raise ValueError(f"{name} {number} is outside {low}..{high}")
    return number


def real(name: str, value: Any) -> float:
    """value as a float; ints are welcome, bools and strings are not."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a number, not {type(value).__name__} ({value!r})")
    return float(value)


def flag(name: str, value: Any) -> bool:
    """value as a bool: True, False, or an integer (non-zero is on, as in the C API)."""
    if isinstance(value, bool):
        return value
    if isinstance(value, numbers.Integral):
        return value != 0
    raise TypeError(f"{name} must be a bool, not {type(value).__name__} ({value!r})")


def bit(name: str, value: Any) -> bool:
    """A coil's value: True, False, 1 or 0; any other number is more likely a mistake (a
    register value given to a coil) than a wish to switch it on."""
    if isinstance(value, bool):
        return value
    if isinstance(value, numbers.Integral) and value in (0, 1):
        return bool(value)
    if isinstance(value, numbers.Integral):
        raise ValueError(f"{name} {value} is neither 0 nor 1 (nor False or True)")
    raise TypeError(f"{name} must be a bool, 0 or 1, not {type(value).__name__} ({value!r})")


def milliseconds(name: str, seconds: Any, high_ms: int = INT32[1]) -> int:
    """A duration given in seconds as whole milliseconds in 0..high_ms."""
    ms = round(real(name, seconds) * 1000)
    if not 0 <= ms <= high_ms:
        raise ValueError(f"{name} {seconds!r} s is outside 0..{high_ms / 1000:g} s")
    return ms


def choice(name: str, value: Any, table: Mapping[Any, T]) -> T:
    """The library's number for one of the names (or values) in table."""
    if isinstance(value, bool) or not isinstance(value, (str, numbers.Number)):
        raise TypeError(f"{name} must be one of {', '.join(map(repr, table))}, "
                        f"not {type(value).__name__}")
    if value not in table:
        raise ValueError(f"{name} {value!r} is not one of {', '.join(map(repr, table))}")
    return table[value]


def text(name: str, value: Any) -> bytes:
    """A str for a zero-terminated 8-bit C string."""
    if not isinstance(value, str):
        raise TypeError(f"{name} must be a str, not {type(value).__name__} ({value!r})")
    if "\0" in value:
        raise ValueError(f"{name} must not contain a zero character")
    return value.encode()
