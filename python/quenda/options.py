"""The channel options of libquenda.so (QUENDA_SetOption), as keyword arguments.

Each keyword has the header name of its option and a kind that says how a Python value
becomes the library's 32-bit value: a flag is a bool, a duration is in seconds (the library
counts milliseconds), a count is an int, a choice one of its names (the library's value is
the name's position). The option numbers are the header's QUENDA_OPTION_*
values; tests/test_options.py checks NUMBERS against include/quenda.h.
"""
from __future__ import annotations

from dataclasses import dataclass
from typing import Any, Union

from . import _checks

OptionValue = Union[bool, float, int, str]


@dataclass(frozen=True)
class Option:
    """One option: its name in quenda.h, its kind and the largest value the library takes."""

    header: str
    kind: str  # "flag", "duration", "count" or "choice"
    high: int = 1  # in the library's unit (ms for durations)
    names: tuple[str, ...] = ()  # a choice's, by the library's value
    low: int = 0  # a count's smallest


OPTIONS: dict[str, Option] = {
    "exceptions": Option("QUENDA_OPTION_EXCEPTIONS", "flag"),
    "broadcast": Option("QUENDA_OPTION_BROADCAST", "flag"),
    "broadcast_delay": Option("QUENDA_OPTION_BROADCAST_DELAY", "duration", 10000),
    "reconnect": Option("QUENDA_OPTION_RECONNECT", "duration", 600000),
    "reconnect_after": Option("QUENDA_OPTION_RECONNECT_AFTER", "count", 1000),
    "busy_pause": Option("QUENDA_OPTION_BUSY_PAUSE", "duration", 60000),
    "idle_pause": Option("QUENDA_OPTION_IDLE_PAUSE", "duration", 60000),
    "close_abandons": Option("QUENDA_OPTION_CLOSE_ABANDONS", "flag"),
    # A serial framing on a TCP socket, as a serial-to-Ethernet gateway passes it.
    "tcp_framing": Option("QUENDA_OPTION_TCP_FRAMING", "choice", 2, ("tcp", "ascii", "rtu")),
    # Direct requests on a started channel, carried out by its worker between two blocks.
    "direct_while_started": Option("QUENDA_OPTION_DIRECT_WHILE_STARTED", "flag"),
    # Cycles a slave without an answer is left out of (a shared bus with a dead slave).
    "silent_skip": Option("QUENDA_OPTION_SILENT_SKIP", "count", 1000),
    "rs485": Option("QUENDA_OPTION_RS485", "flag"),
    # Modbus TCP: read blocks sent before their answers are awaited (matched by transaction id).
    "in_flight": Option("QUENDA_OPTION_IN_FLIGHT", "count", 16, low=1),
    # Addresses 1..65535, and unit ids up to 255 on Modbus TCP.
    "wide_addresses": Option("QUENDA_OPTION_WIDE_ADDRESSES", "flag"),
    # The two halves of word_order (below).
    "high_word_first": Option("QUENDA_OPTION_WORD_ORDER", "flag"),
    "byte_swap": Option("QUENDA_OPTION_BYTE_SWAP", "flag"),
    "input_register_values": Option("QUENDA_OPTION_INPUT_REGISTER_VALUES", "flag"),
}

# Header name -> option number, as include/quenda.h defines them; an option missing here is
# refused with NotImplementedError.
NUMBERS: dict[str, int] = {
    "QUENDA_OPTION_EXCEPTIONS": 1,
    "QUENDA_OPTION_BROADCAST": 2,
    "QUENDA_OPTION_BROADCAST_DELAY": 3,
    "QUENDA_OPTION_RECONNECT": 4,
    "QUENDA_OPTION_RECONNECT_AFTER": 5,
    "QUENDA_OPTION_BUSY_PAUSE": 6,
    "QUENDA_OPTION_IDLE_PAUSE": 7,
    "QUENDA_OPTION_CLOSE_ABANDONS": 8,
    "QUENDA_OPTION_WIDE_ADDRESSES": 9,
    "QUENDA_OPTION_WORD_ORDER": 10,
    "QUENDA_OPTION_BYTE_SWAP": 11,
    "QUENDA_OPTION_INPUT_REGISTER_VALUES": 12,
    "QUENDA_OPTION_TCP_FRAMING": 13,
    "QUENDA_OPTION_DIRECT_WHILE_STARTED": 14,
    "QUENDA_OPTION_SILENT_SKIP": 15,
    "QUENDA_OPTION_RS485": 16,
    "QUENDA_OPTION_IN_FLIGHT": 17,
}


# The library's value of each option before any is set (its written behaviour).
DEFAULTS: dict[str, int] = {
    "exceptions": 0,
    "broadcast": 0,
    "broadcast_delay": 100,
    "reconnect": 0,
    "reconnect_after": 0,
    "busy_pause": 1,
    "idle_pause": 1,
    "close_abandons": 0,
    "tcp_framing": 0,
    "direct_while_started": 0,
    "silent_skip": 0,
    "rs485": 0,
    "in_flight": 1,
    "wide_addresses": 0,
    "high_word_first": 0,
    "byte_swap": 0,
    "input_register_values": 0,
}

# word_order: the order of the bytes A B C D (A the most significant) of a 32-bit value in
# its registers, as device manuals name it; it sets high_word_first and byte_swap together.
# CDAB is the library's own.
WORD_ORDERS: dict[str, tuple[bool, bool]] = {
    "CDAB": (False, False), "ABCD": (True, False), "BADC": (True, True), "DCBA": (False, True),
}
WORD_ORDER_PARTS = ("high_word_first", "byte_swap")


# What a channel made by quenda.tcp() or quenda.serial() starts with, unless told otherwise:
# an exception answer raises at once, as other Modbus packages do, instead of being retried
# until the time-out.
PACKAGE_DEFAULTS: dict[str, OptionValue] = {"exceptions": True}


def expand(values: dict[str, Any]) -> dict[str, Any]:
    """values with word_order replaced by the two options it stands for."""
    if "word_order" not in values:
        return values
    if any(part in values for part in WORD_ORDER_PARTS):
        raise TypeError("word_order sets high_word_first and byte_swap: give one or the other")
    order = _checks.choice("word_order", values["word_order"], WORD_ORDERS)
    rest = {name: value for name, value in values.items() if name != "word_order"}
    return {**rest, **dict(zip(WORD_ORDER_PARTS, order))}


def word_order(high_word_first: Any, byte_swap: Any) -> str:
    """The name of the order that the two options give."""
    parts = (bool(high_word_first), bool(byte_swap))
    return next(name for name, value in WORD_ORDERS.items() if value == parts)


def number(name: str) -> int:
    """The library's number of the option with keyword name."""
    if name not in OPTIONS:
        raise TypeError(f"unknown channel option {name!r}; the options are "
                        f"{', '.join([*OPTIONS, 'word_order'])}")
    header = OPTIONS[name].header
    if header not in NUMBERS:
        raise NotImplementedError(f"channel option {name!r} ({header}) is not known to this "
                                  "version of the package")
    return NUMBERS[header]


def encode(name: str, value: Any) -> int:
    """The library's value for keyword name = value (raises TypeError/ValueError)."""
    option = OPTIONS[name]
    if option.kind == "flag":
        return int(_checks.flag(name, value))
    if option.kind == "duration":
        return _checks.milliseconds(name, value, option.high)
    if option.kind == "choice":
        return _checks.choice(name, value, {n: i for i, n in enumerate(option.names)})
    return _checks.integer(name, value, option.low, option.high)


def decode(name: str, raw: int) -> OptionValue:
    """The Python value of the library's value raw for option name."""
    kind = OPTIONS[name].kind
    if kind == "flag":
        return raw != 0
    if kind == "choice":
        names = OPTIONS[name].names
        return names[raw] if 0 <= raw < len(names) else raw
    return raw / 1000 if kind == "duration" else raw
