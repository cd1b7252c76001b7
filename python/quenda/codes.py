"""The library's result and error codes in words. The words come from codes.tsv, the file that
quenda-poll's table is generated from, so that both say the same."""
from __future__ import annotations

import functools
import os
from dataclasses import dataclass
from importlib import resources


@dataclass(frozen=True)
class CodeContext:
    """What the words of a code may name: the request it came from."""

    slave: int | str = 1  # a str may name several: "2 or 5"
    timeout: int = 1000  # ms
    attempts: int = 3


@functools.lru_cache(maxsize=None)
def words_table() -> dict[str, str]:
    """KEY -> WORDS from codes.tsv."""
    table = {}
    lines = resources.files(__package__).joinpath("codes.tsv").read_text("utf-8").splitlines()
    for line in lines:
        if line and not line.startswith("#"):
            key, words = line.split("\t", 1)
            table[key] = words
    return table


def _word(key: str) -> str:
    return words_table().get(key, f"(no words for {key})")


def _fill(text: str, **fields: object) -> str:
    for name, value in fields.items():
        text = text.replace("{" + name + "}", str(value))
    return text


def _request(code: int, c: CodeContext) -> str:
    if code == 120:
        unit = _word("unit.attempt" if c.attempts == 1 else "unit.attempts")
        return _fill(_word("request.120"), slave=c.slave, timeout=c.timeout,
                     attempts=f"{c.attempts} {unit}")
    words = words_table().get(f"request.{code}")
    return words if words is not None else _fill(_word("request.unknown"), code=code)


def _direct_own(base: int, code: int) -> str:
    key = f"own.{code}"
    if code == 2:
        key += ".registers" if base <= 6000 else ".bits"
    if code == 3:
        key += ".write" if base in (5000, 9000) else ".read"
    return words_table().get(key, _word("own.unknown"))


def _socket(code: int) -> str:
    words = words_table().get(f"socket.{code}")
    return words if words is not None else _fill(_word("socket.other"), reason=os.strerror(code))


def describe(code: int, context: CodeContext = CodeContext()) -> str:
    """The meaning of a result or error code, e.g. for 4120 "no valid answer from slave 1
    within 1000 ms after 3 attempts (...)"; quenda-poll prints "CODE: " and the same words."""
    if code in (0, -1, 1007, 2005):
        return _word(f"code.{code}")
    for base in (1000, 2000):
        if base + 100 < code <= base + 140:
            return _fill(_word(f"block.{base}"), request=_request(code - base, context))
    if 0 < code < 1000:
        return _socket(code)
    if 4000 <= code <= 9999:
        base, rest = divmod(code, 1000)
        if rest > 100:
            return _request(rest, context)
        name = words_table().get(f"direct.{base * 1000}", _word("direct.9000"))
        return f"{name}: {_direct_own(base * 1000, rest)}"
    return _word("code.unknown")


def describe_exception(exception_code: int) -> str:
    """The Modbus name of a slave's exception code, e.g. 2 "illegal data address"."""
    return words_table().get(f"exception.{exception_code}", f"exception {exception_code}")
