"""Every export of libquenda.so with its exact argument and result types, declared once."""
from __future__ import annotations

import ctypes
from ctypes import POINTER, c_char_p, c_double, c_float, c_int16, c_int32, c_int64, c_uint8
from ctypes import c_uint16, c_uint32, c_uint64, c_void_p

_CHANNEL = c_int16
_BOOL = c_uint8  # one-byte booleans, 1 true, 0 false


class ItemDef(ctypes.Structure):
    """tagMBusItemDef: an item definition as the host passes and receives it."""

    _fields_ = [("Page", c_int32), ("Slave", c_int32), ("Area", c_int32),
                ("Address", c_int32), ("Access", c_int32)]


TraceCallback = ctypes.CFUNCTYPE(None, c_void_p, c_int32, POINTER(c_uint8), c_int32, c_int64)

_DIRECT_WORDS = [_CHANNEL, c_int16, c_int16, c_int16, POINTER(c_uint16), c_uint16]
_DIRECT_BITS = [_CHANNEL, c_int16, c_int16, c_int16, POINTER(c_uint8), c_uint16]

# name: (result type, argument types)
PROTOTYPES: dict[str, tuple[object, list[object]]] = {
    "QUENDA_AboutBox": (None, []),
    "QUENDA_ClearItems": (c_int32, [_CHANNEL]),
    "QUENDA_AddItem": (c_int32, [_CHANNEL] + [c_int16] * 5),
    "QUENDA_InsertItem": (c_int32, [_CHANNEL] + [c_int16] * 6),
    "QUENDA_DeleteItem": (c_int32, [_CHANNEL, c_int16]),
    "QUENDA_ItemsCount": (c_int32, [_CHANNEL]),
    "QUENDA_GetItem": (_BOOL, [_CHANNEL, c_int16, POINTER(ItemDef)]),
    "QUENDA_SetItem": (_BOOL, [_CHANNEL, c_int16, ItemDef]),
    "QUENDA_SetParam": (_BOOL, [_CHANNEL, c_int16, c_char_p, c_int32, c_int32, c_int32,
                                c_int16]),
    "QUENDA_SetComm": (_BOOL, [_CHANNEL, c_int16, c_int16, c_int32, c_uint8, c_uint8, c_uint8,
                               c_int16]),
    "QUENDA_StartComm": (_BOOL, [_CHANNEL]),
    "QUENDA_StopComm": (_BOOL, [_CHANNEL]),
    "QUENDA_IsStarted": (_BOOL, [_CHANNEL]),
    "QUENDA_IsOnLine": (_BOOL, [_CHANNEL]),
    "QUENDA_OpenComm": (_BOOL, [_CHANNEL]),
    "QUENDA_CloseComm": (_BOOL, [_CHANNEL]),
    "QUENDA_IsOpened": (_BOOL, [_CHANNEL]),
    "QUENDA_SetActivePage": (_BOOL, [_CHANNEL, c_int16]),
    "QUENDA_GetActivePage": (c_int32, [_CHANNEL]),
    "QUENDA_ErrorCode": (c_int32, [_CHANNEL]),
    "QUENDA_ClearError": (None, [_CHANNEL]),
    "QUENDA_ElapsedTime": (c_int32, [_CHANNEL]),
    "QUENDA_ErrorCount": (c_int32, [_CHANNEL]),
    "QUENDA_GetBooleanValue": (_BOOL, [_CHANNEL, c_int16, POINTER(c_uint8)]),
    "QUENDA_SetBooleanValue": (_BOOL, [_CHANNEL, c_int16, c_uint8]),
    "QUENDA_GetDecimalValue": (_BOOL, [_CHANNEL, c_int16, POINTER(c_uint16)]),
    "QUENDA_SetDecimalValue": (_BOOL, [_CHANNEL, c_int16, c_uint16]),
    "QUENDA_GetIntegerValue": (_BOOL, [_CHANNEL, c_int16, POINTER(c_int16)]),
    "QUENDA_SetIntegerValue": (_BOOL, [_CHANNEL, c_int16, c_int16]),
    "QUENDA_GetFloatValue": (_BOOL, [_CHANNEL, c_int16, POINTER(c_float)]),
    "QUENDA_SetFloatValue": (_BOOL, [_CHANNEL, c_int16, c_float]),
    "QUENDA_GetDoubleValue": (_BOOL, [_CHANNEL, c_int16, POINTER(c_double)]),
    "QUENDA_SetDoubleValue": (_BOOL, [_CHANNEL, c_int16, c_double]),
    "QUENDA_ReadHoldingRegisters": (c_int32, _DIRECT_WORDS),
    "QUENDA_WriteHoldingRegisters": (c_int32, _DIRECT_WORDS),
    "QUENDA_ReadInputRegisters": (c_int32, _DIRECT_WORDS),
    "QUENDA_ReadInputStatus": (c_int32, _DIRECT_BITS),
    "QUENDA_ReadCoilStatus": (c_int32, _DIRECT_BITS),
    "QUENDA_WriteCoilStatus": (c_int32, _DIRECT_BITS),
    # Extensions (both artefacts)
    "QUENDA_SetCommDevice": (_BOOL, [_CHANNEL, c_char_p]),
    "QUENDA_GetItemState": (c_int32, [_CHANNEL, c_int16]),
    "QUENDA_SetTrace": (_BOOL, [_CHANNEL, TraceCallback, c_void_p]),
}

# Exports of newer libraries; declared when present, and the features that need them say so
# when they are not.
OPTIONAL_PROTOTYPES: dict[str, tuple[object, list[object]]] = {
    "QUENDA_SetOption": (c_int32, [_CHANNEL, c_int32, c_int32]),
    "QUENDA_GetOption": (c_int32, [_CHANNEL, c_int32]),
    "QUENDA_GetLastException": (c_int32, [_CHANNEL]),
    "QUENDA_ErrorText": (c_int32, [c_int32, c_char_p, c_int32]),
    "QUENDA_GetVersion": (c_int32, []),
    "QUENDA_GetInt32Value": (_BOOL, [_CHANNEL, c_int16, POINTER(c_int32)]),
    "QUENDA_SetInt32Value": (_BOOL, [_CHANNEL, c_int16, c_int32]),
    "QUENDA_GetUInt32Value": (_BOOL, [_CHANNEL, c_int16, POINTER(c_uint32)]),
    "QUENDA_SetUInt32Value": (_BOOL, [_CHANNEL, c_int16, c_uint32]),
    "QUENDA_GetInt64Value": (_BOOL, [_CHANNEL, c_int16, POINTER(c_int64)]),
    "QUENDA_SetInt64Value": (_BOOL, [_CHANNEL, c_int16, c_int64]),
    "QUENDA_GetUInt64Value": (_BOOL, [_CHANNEL, c_int16, POINTER(c_uint64)]),
    "QUENDA_SetUInt64Value": (_BOOL, [_CHANNEL, c_int16, c_uint64]),
    "QUENDA_GetStringValue": (_BOOL, [_CHANNEL, c_int16, c_int16, c_char_p, c_int32]),
    "QUENDA_SetStringValue": (_BOOL, [_CHANNEL, c_int16, c_int16, c_char_p]),
    "QUENDA_ReadWriteRegisters": (c_int32, _DIRECT_WORDS + [c_int16, c_int16,
                                                            POINTER(c_uint16)]),
    "QUENDA_MaskWriteRegister": (c_int32, [_CHANNEL, c_int16, c_int16, c_uint16, c_uint16]),
    "QUENDA_ReportSlaveId": (c_int32, [_CHANNEL, c_int16, POINTER(c_uint8), c_int32,
                                       POINTER(c_int32)]),
    "QUENDA_ReadDeviceIdentification": (c_int32, [_CHANNEL, c_int16, c_int32, c_int32,
                                                  POINTER(c_uint8), c_int32, POINTER(c_int32)]),
    "QUENDA_Diagnostics": (c_int32, [_CHANNEL, c_int16, c_int16, c_uint16, POINTER(c_uint16)]),
    "QUENDA_GetSlaveState": (c_int32, [_CHANNEL, c_int16]),
}


def declare(cdll: ctypes.CDLL) -> ctypes.CDLL:
    """Sets restype and argtypes of every export on cdll; a missing required export raises
    AttributeError, a missing optional one is left out."""
    present = {name: p for name, p in OPTIONAL_PROTOTYPES.items() if hasattr(cdll, name)}
    for name, (restype, argtypes) in {**PROTOTYPES, **present}.items():
        function = getattr(cdll, name)
        function.restype = restype
        function.argtypes = argtypes
    return cdll
