"""The package's declarations against include/quenda.h: every export of the header, with the
argument and result types the header gives it."""
from __future__ import annotations

import ctypes
import re

import pytest

from conftest import SOURCE_DIR
import quenda
from quenda import _exports

C_TYPES = {
    "void": None, "int16_t": ctypes.c_int16, "int32_t": ctypes.c_int32,
    "uint8_t": ctypes.c_uint8, "uint16_t": ctypes.c_uint16, "float": ctypes.c_float,
    "double": ctypes.c_double, "const char*": ctypes.c_char_p,
    "char*": ctypes.c_char_p,  # a buffer the library fills (ctypes.create_string_buffer)
    "void*": ctypes.c_void_p,
    "uint8_t*": ctypes.POINTER(ctypes.c_uint8), "const uint8_t*": ctypes.POINTER(ctypes.c_uint8),
    "uint16_t*": ctypes.POINTER(ctypes.c_uint16),
    "const uint16_t*": ctypes.POINTER(ctypes.c_uint16),
    "int16_t*": ctypes.POINTER(ctypes.c_int16), "float*": ctypes.POINTER(ctypes.c_float),
    "double*": ctypes.POINTER(ctypes.c_double), "tagMBusItemDef": _exports.ItemDef,
    "tagMBusItemDef*": ctypes.POINTER(_exports.ItemDef),
    "QUENDA_TraceCallback": _exports.TraceCallback,
    "int32_t*": ctypes.POINTER(ctypes.c_int32), "uint32_t": ctypes.c_uint32,
    "uint32_t*": ctypes.POINTER(ctypes.c_uint32), "int64_t": ctypes.c_int64,
    "int64_t*": ctypes.POINTER(ctypes.c_int64), "uint64_t": ctypes.c_uint64,
    "uint64_t*": ctypes.POINTER(ctypes.c_uint64),
}


def header_prototypes() -> dict[str, tuple[object, list[object]]]:
    text = (SOURCE_DIR / "include" / "quenda.h").read_text(encoding="utf-8")
    found = {}
    pattern = r"QUENDA_EXPORT\s+([\w\s*]+?)\s*QUENDA_CALL\s+(QUENDA_\w+)\(([^)]*)\);"
    for result, name, arguments in re.findall(pattern, text):
        types = []
        for argument in arguments.split(","):
            declared = re.sub(r"\s*\*\s*", "* ", " ".join(argument.split())).strip()
            c_type = declared if declared == "void" else declared.rsplit(" ", 1)[0]
            types.append(C_TYPES[c_type.replace("* ", "*").strip()])
        found[name] = (C_TYPES[result.strip()], [] if types == [None] else types)
    return found


def test_the_header_has_nothing_the_package_leaves_out():
    declared = {**_exports.PROTOTYPES, **_exports.OPTIONAL_PROTOTYPES}
    header = header_prototypes()
    assert len(header) >= 42
    assert set(header) - set(declared) == set()
    assert set(_exports.PROTOTYPES) - set(header) == set()


@pytest.mark.parametrize("name", sorted(header_prototypes()))
def test_each_export_has_the_headers_types(name):
    declared = {**_exports.PROTOTYPES, **_exports.OPTIONAL_PROTOTYPES}
    assert declared[name] == header_prototypes()[name]


def test_the_item_record_travels_by_value_and_back():
    library = quenda.library()
    channel = 30
    library.QUENDA_ClearItems(channel)
    assert library.QUENDA_AddItem(channel, 0, 1, 3, 1, 2) == 0
    assert library.QUENDA_SetItem(channel, 0, _exports.ItemDef(32767, 247, 4, 10000, 1)) == 1
    back = _exports.ItemDef()
    assert library.QUENDA_GetItem(channel, 0, ctypes.byref(back)) == 1
    assert (back.Page, back.Slave, back.Area, back.Address, back.Access) == \
        (32767, 247, 4, 10000, 1)
    library.QUENDA_ClearItems(channel)
