"""The library's result and error codes in words. Every code's words are the library's own
(QUENDA_ErrorText); where the package knows the request (its slave, time-out and attempts),
it names them as quenda-poll does, from codes.tsv, the file both tables come from."""
from __future__ import annotations

import ctypes
import functools
from dataclasses import dataclass
from importlib import resources

from . import _library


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


def library_words(code: int) -> str:
    """The library's own words for a code (QUENDA_ErrorText)."""
    lib = _library.library()
    if not hasattr(lib, "QUENDA_ErrorText"):
        return f"code {code} (this library has no QUENDA_ErrorText)"
    size = lib.QUENDA_ErrorText(code, None, 0)
    text = ctypes.create_string_buffer(size + 1)
    lib.QUENDA_ErrorText(code, text, size + 1)
    return text.value.decode("utf-8", "replace")


def _no_answer(c: CodeContext) -> str:
    unit = _word("unit.attempt" if c.attempts == 1 else "unit.attempts")
    return _fill(_word("request.120"), slave=c.slave, timeout=c.timeout,
                 attempts=f"{c.attempts} {unit}")


def describe(code: int, context: CodeContext | None = None) -> str:
    """The meaning of a result or error code, e.g. for 4120 "no valid answer from slave 1
    within 1000 ms after 3 attempts (...)" with that context, and the library's words
    naming no slave without one; quenda-poll prints "CODE: " and the same words."""
    in_block = 1100 < code <= 1140 or 2100 < code <= 2140
    direct = 4000 <= code <= 9999 or 20000 <= code <= 24999
    if context is not None and code % 1000 == 120 and (in_block or direct):
        words = _no_answer(context)
        if in_block:
            return _fill(_word(f"block.{code // 1000 * 1000}"), request=words)
        return words
    return library_words(code)


def describe_exception(exception_code: int) -> str:
    """The Modbus name of a slave's exception code, e.g. 2 "illegal data address"."""
    return words_table().get(f"exception.{exception_code}", f"exception {exception_code}")
