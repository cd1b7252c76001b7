"""The direct requests of the extensions (functions 23, 22, 17, 43/14 and 8), as methods of
Channel."""
from __future__ import annotations

import ctypes
from collections.abc import Iterable
from typing import Any

from . import _checks

# The names of the standard objects of device identification; the others are named by
# their id in hexadecimal ("0x80").
OBJECT_NAMES = ("VendorName", "ProductCode", "MajorMinorRevision", "VendorUrl", "ProductName",
                "ModelName", "UserApplicationName")
CATEGORIES = {"basic": 1, "regular": 2, "extended": 3, "object": 4}
# An answer holds at most 252 bytes of data; a device identification at most 16 answers.
_SLAVE_ID_SIZE = 256
_IDENTIFICATION_SIZE = 16 * 256


def object_name(object_id: int) -> str:
    """VendorName for object 0, ..., "0x80" for a private object."""
    return OBJECT_NAMES[object_id] if object_id < len(OBJECT_NAMES) else f"{object_id:#04x}"


def parse_identification(data: bytes) -> tuple[int, dict[str, str]]:
    """QUENDA_ReadDeviceIdentification's data: the conformity level, then id, length, bytes
    per object."""
    objects = {}
    at = 1
    while at + 2 <= len(data):
        object_id, length = data[at], data[at + 1]
        objects[object_name(object_id)] = data[at + 2:at + 2 + length].decode("utf-8",
                                                                              "replace")
        at += 2 + length
    return (data[0] if data else 0), objects


class DeviceRequests:
    """Channel's methods for functions 23, 22, 17, 43/14 and 8 (libraries with extensions
    58..62: NotImplementedError with an older one)."""

    library: Any
    number: int

    def _extension(self, export: str) -> Any:
        function = getattr(self.library, export, None)
        if function is None:
            raise NotImplementedError(f"this library has no {export}")
        return function

    def _check(self, code: int, operation: str, slave: int) -> None:
        if code != 0:
            raise self._error(code, operation, slave)  # type: ignore[attr-defined]

    def _unit(self, slave: int | None) -> int:
        return self._request_head(1, 0, slave)[0]  # type: ignore[attr-defined]

    def read_write_registers(self, read_address: int, read_count: int, write_address: int,
                             values: Iterable[int], *, slave: int | None = None) -> list[int]:
        """Writes values (1..121 registers) from write_address, then reads read_count
        (1..125) holding registers from read_address, with one request (function 23)."""
        unit, address, count = self._request_head(  # type: ignore[attr-defined]
            read_address, read_count, slave)
        words = [_checks.integer("register value", v, *_checks.UINT16) for v in
                 self._sequence(values)]  # type: ignore[attr-defined]
        written = (ctypes.c_uint16 * max(len(words), 1))(*words)
        read = (ctypes.c_uint16 * max(count, 1))()
        code = self._extension("QUENDA_ReadWriteRegisters")(
            self.number, unit, address, count, read, 2 * count,
            _checks.integer("write address", write_address, *_checks.ADDRESS),
            _checks.integer("write count", len(words), 0, _checks.INT16[1]), written)
        self._check(code, "read_write_registers", unit)
        return list(read[:count])

    def mask_write_register(self, address: int, and_mask: int, or_mask: int, *,
                            slave: int | None = None) -> None:
        """Sets the register to (value & and_mask) | (or_mask & ~and_mask) (function 22)."""
        unit, address, _ = self._request_head(address, 0, slave)  # type: ignore[attr-defined]
        code = self._extension("QUENDA_MaskWriteRegister")(
            self.number, unit, address, _checks.integer("and_mask", and_mask, *_checks.UINT16),
            _checks.integer("or_mask", or_mask, *_checks.UINT16))
        self._check(code, "mask_write_register", unit)

    def report_slave_id(self, *, slave: int | None = None) -> bytes:
        """The data of the slave's answer to function 17, as it sent them."""
        unit = self._unit(slave)
        data = (ctypes.c_uint8 * _SLAVE_ID_SIZE)()
        length = ctypes.c_int32(0)
        code = self._extension("QUENDA_ReportSlaveId")(self.number, unit, data, _SLAVE_ID_SIZE,
                                                       ctypes.byref(length))
        self._check(code, "report_slave_id", unit)
        return bytes(data[:length.value])

    def read_device_identification(self, category: str = "basic", *, object_id: int = 0,
                                   slave: int | None = None) -> dict[str, str]:
        """The device's identification objects by name (function 43/14): VendorName,
        ProductCode, MajorMinorRevision for "basic", also VendorUrl, ProductName, ModelName,
        UserApplicationName for "regular", also the private objects ("0x80", ...) for
        "extended", each from object_id on; "object" reads the one object object_id."""
        unit = self._unit(slave)
        read_code = _checks.choice("category", category, CATEGORIES)
        data = (ctypes.c_uint8 * _IDENTIFICATION_SIZE)()
        length = ctypes.c_int32(0)
        code = self._extension("QUENDA_ReadDeviceIdentification")(
            self.number, unit, read_code, _checks.integer("object_id", object_id, 0, 255), data,
            _IDENTIFICATION_SIZE, ctypes.byref(length))
        self._check(code, "read_device_identification", unit)
        return parse_identification(bytes(data[:length.value]))[1]

    def diagnostics(self, sub_function: int, data: int = 0, *, slave: int | None = None) -> int:
        """Function 8: sub-function 0 returns data echoed, 2 the diagnostic register."""
        unit = self._unit(slave)
        answer = ctypes.c_uint16(0)
        code = self._extension("QUENDA_Diagnostics")(
            self.number, unit, _checks.integer("sub_function", sub_function, *_checks.INT16),
            _checks.integer("data", data, *_checks.UINT16), ctypes.byref(answer))
        self._check(code, "diagnostics", unit)
        return answer.value
