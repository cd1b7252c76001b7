"""Polled items: the objects that add_item returns, with typed access to their values."""
from __future__ import annotations

import ctypes
from enum import IntEnum
from typing import TYPE_CHECKING, Any, Literal, Union

from . import _checks

if TYPE_CHECKING:
    from .channel import Channel


class Area(IntEnum):
    """The data area of an item."""

    COILS = 1
    DISCRETE_INPUTS = 2
    HOLDING_REGISTERS = 3
    INPUT_REGISTERS = 4


class Access(IntEnum):
    """When the worker reads an item: never, once after each definition or write, or always."""

    NONE = 0
    REFRESH = 1
    CYCLIC = 2


class State(IntEnum):
    """An item's state."""

    FAILED = 0
    VALID = 1
    UNREAD = 2
    WRITE_PENDING = 3


# page, slave, area, address
ItemPlace = tuple[int, int, Area, int]

ValueType = Literal["bool", "uint16", "int16", "float", "double", "int32", "uint32", "int64",
                    "uint64", "string"]
Value = Union[bool, int, float, str]

# Which state a multi-register value shows when its registers differ: the first found.
_STATE_ORDER = (State.FAILED, State.WRITE_PENDING, State.UNREAD, State.VALID)

# How many neighbouring items (registers) a value of each type spans; 0: as many as the item
# says (a string).
VALUE_TYPES: dict[str, int] = {"bool": 1, "uint16": 1, "int16": 1, "float": 2, "double": 4,
                               "int32": 2, "uint32": 2, "int64": 4, "uint64": 4, "string": 0}
SPAN = {name: span for name, span in VALUE_TYPES.items() if span > 0}

# The integers' ranges beyond 16 bits.
_RANGES: dict[str, tuple[int, int]] = {
    "int32": _checks.INT32, "uint32": (0, 2**32 - 1), "int64": (-2**63, 2**63 - 1),
    "uint64": (0, 2**64 - 1),
}

# type -> (getter export, C type, setter export)
_ACCESS: dict[str, tuple[str, Any, str]] = {
    "bool": ("QUENDA_GetBooleanValue", ctypes.c_uint8, "QUENDA_SetBooleanValue"),
    "uint16": ("QUENDA_GetDecimalValue", ctypes.c_uint16, "QUENDA_SetDecimalValue"),
    "int16": ("QUENDA_GetIntegerValue", ctypes.c_int16, "QUENDA_SetIntegerValue"),
    "float": ("QUENDA_GetFloatValue", ctypes.c_float, "QUENDA_SetFloatValue"),
    "double": ("QUENDA_GetDoubleValue", ctypes.c_double, "QUENDA_SetDoubleValue"),
    "int32": ("QUENDA_GetInt32Value", ctypes.c_int32, "QUENDA_SetInt32Value"),
    "uint32": ("QUENDA_GetUInt32Value", ctypes.c_uint32, "QUENDA_SetUInt32Value"),
    "int64": ("QUENDA_GetInt64Value", ctypes.c_int64, "QUENDA_SetInt64Value"),
    "uint64": ("QUENDA_GetUInt64Value", ctypes.c_uint64, "QUENDA_SetUInt64Value"),
}


def _checked(value_type: str, value: Any) -> Value:
    """value ready for the setter of value_type, or TypeError/ValueError."""
    if value_type == "bool":
        return _checks.bit("value", value)
    if value_type == "uint16":
        return _checks.integer("value", value, *_checks.UINT16)
    if value_type == "int16":
        return _checks.integer("value", value, *_checks.INT16)
    if value_type in _RANGES:
        return _checks.integer("value", value, *_RANGES[value_type])
    return _checks.real("value", value)


class Item:
    """One value polled by a channel: a coil or input, or one or `span` neighbouring registers
    (two for float, int32, uint32, four for double, int64, uint64, any number for a string),
    starting at item index `index` of the channel's table, in the channel's word_order.

    `value` reads and writes it as `value_type`; the get_*/set_* methods read and write it as
    any type the library allows. A getter returns the value last read (0 before the first
    read); a setter marks the item pending and the worker writes it in its next cycle.
    """

    def __init__(self, channel: Channel, index: int, definition: ItemPlace,
                 value_type: ValueType, span: int | None = None) -> None:
        self.channel = channel
        self.index = index
        self.page, self.slave, self.area, self.address = definition
        self.value_type = value_type
        self.span = SPAN.get(value_type, 1) if span is None else span

    def __repr__(self) -> str:
        return (f"<quenda.Item {self.area.name.lower()} {self.address} {self.value_type} "
                f"index {self.index}>")

    @property
    def value(self) -> Value:
        """The value as value_type."""
        return getattr(self, f"get_{self.value_type}")()

    @value.setter
    def value(self, value: Value) -> None:
        getattr(self, f"set_{self.value_type}")(value)

    @property
    def state(self) -> State:
        """The item's state; for a value of several registers the least advanced of theirs."""
        states = set()
        for index in range(self.index, self.index + self.span):
            raw = self.channel.library.QUENDA_GetItemState(self.channel.number, index)
            if raw < 0:
                raise ValueError(f"item {index} no longer exists on channel "
                                 f"{self.channel.number}")
            states.add(State(raw))
        return next(s for s in _STATE_ORDER if s in states)

    @property
    def valid(self) -> bool:
        """Whether the item holds a value read from the slave."""
        return self.state == State.VALID

    def get_bool(self) -> bool:
        """The value as a bool (a register: non-zero)."""
        return bool(self._get("bool"))

    def get_uint16(self) -> int:
        """The value as an unsigned 16-bit number (a coil: 255 on)."""
        return int(self._get("uint16"))

    def get_int16(self) -> int:
        """The value as a signed 16-bit number."""
        return int(self._get("int16"))

    def get_float(self) -> float:
        """Two registers as a 32-bit float (CDAB: this one the low word, unless the channel's
        word_order says otherwise)."""
        return float(self._get("float"))

    def get_double(self) -> float:
        """Four registers as a 64-bit double, in the channel's word_order."""
        return float(self._get("double"))

    def get_int32(self) -> int:
        """Two registers as a signed 32-bit number, in the channel's word_order."""
        return int(self._get("int32"))

    def get_uint32(self) -> int:
        """Two registers as an unsigned 32-bit number, in the channel's word_order."""
        return int(self._get("uint32"))

    def get_int64(self) -> int:
        """Four registers as a signed 64-bit number, in the channel's word_order."""
        return int(self._get("int64"))

    def get_uint64(self) -> int:
        """Four registers as an unsigned 64-bit number, in the channel's word_order."""
        return int(self._get("uint64"))

    def get_string(self) -> str:
        """The item's registers as text: two characters a register, the first in the high
        byte (the low one with byte_swap), up to the first zero; bytes as Latin-1."""
        size = 2 * self.span + 1
        text = ctypes.create_string_buffer(size)
        if not self.channel.library.QUENDA_GetStringValue(self.channel.number, self.index,
                                                          self.span, text, size):
            raise ValueError(self._refusal("string"))
        return text.value.decode("latin-1")

    def set_bool(self, value: bool) -> None:
        """Writes on (a register: 255) or off."""
        self._set("bool", value)

    def set_uint16(self, value: int) -> None:
        """Writes 0..65535."""
        self._set("uint16", value)

    def set_int16(self, value: int) -> None:
        """Writes -32768..32767."""
        self._set("int16", value)

    def set_float(self, value: float) -> None:
        """Writes a 32-bit float into this and the next holding register."""
        self._set("float", value)

    def set_double(self, value: float) -> None:
        """Writes a 64-bit double into this and the next three holding registers."""
        self._set("double", value)

    def set_int32(self, value: int) -> None:
        """Writes -2**31..2**31-1 into this and the next holding register."""
        self._set("int32", value)

    def set_uint32(self, value: int) -> None:
        """Writes 0..2**32-1 into this and the next holding register."""
        self._set("uint32", value)

    def set_int64(self, value: int) -> None:
        """Writes -2**63..2**63-1 into this and the next three holding registers."""
        self._set("int64", value)

    def set_uint64(self, value: int) -> None:
        """Writes 0..2**64-1 into this and the next three holding registers."""
        self._set("uint64", value)

    def set_string(self, value: str) -> None:
        """Writes text of up to 2 * span Latin-1 characters, padded with zeros."""
        self._writable()
        if not isinstance(value, str):
            raise TypeError(f"value must be a str, not {type(value).__name__} ({value!r})")
        try:
            text = value.encode("latin-1")
        except UnicodeEncodeError as error:
            raise ValueError(f"value {value!r} has characters beyond Latin-1") from error
        if b"\0" in text or len(text) > 2 * self.span:
            raise ValueError(f"value {value!r} does not fit {self.span} registers "
                             f"({2 * self.span} characters, none of them zero)")
        if not self.channel.library.QUENDA_SetStringValue(self.channel.number, self.index,
                                                          self.span, text):
            raise ValueError(self._refusal("string"))

    def _get(self, value_type: str) -> Value:
        getter, ctype, _ = _ACCESS[value_type]
        out = ctype()
        if not getattr(self.channel.library, getter)(self.channel.number, self.index,
                                                     ctypes.byref(out)):
            raise ValueError(self._refusal(value_type))
        return out.value

    def _set(self, value_type: str, value: Any) -> None:
        _, _, setter = _ACCESS[value_type]
        self._writable()
        checked = _checked(value_type, value)
        if not getattr(self.channel.library, setter)(self.channel.number, self.index, checked):
            raise ValueError(self._refusal(value_type))

    def _writable(self) -> None:
        if self.area in (Area.DISCRETE_INPUTS, Area.INPUT_REGISTERS):
            raise ValueError(f"item {self.index} cannot be written: "
                             f"{self.area.name.lower().replace('_', ' ')} are read-only")

    def _refusal(self, value_type: str) -> str:
        span = self.span if value_type == "string" else SPAN[value_type]
        if span > 1 or value_type == "string":
            return (f"item {self.index} cannot be taken as a {value_type}: that needs "
                    f"{span} holding register items with consecutive addresses (or input "
                    "registers, for reading, with input_register_values)")
        return f"item {self.index} no longer exists on channel {self.channel.number}"
