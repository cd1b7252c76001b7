#!/usr/bin/env python3
"""Direct requests from Python through ctypes: read input registers and discrete inputs
of slave 1. Usage: read_inputs.py HOST PORT [LIBRARY] (LIBRARY defaults to libquenda.so.1;
try it against: quenda-sim --port 5020 --static)."""
import ctypes
import sys
import time

host, port = sys.argv[1], int(sys.argv[2])
lib = ctypes.CDLL(sys.argv[3] if len(sys.argv) > 3 else "libquenda.so.1")

# Argument and result types as quenda.h declares them.
lib.QUENDA_SetParam.argtypes = [ctypes.c_int16, ctypes.c_int16, ctypes.c_char_p,
                                ctypes.c_int32, ctypes.c_int32, ctypes.c_int32, ctypes.c_int16]
lib.QUENDA_SetParam.restype = ctypes.c_uint8
for name in ("QUENDA_OpenComm", "QUENDA_CloseComm", "QUENDA_IsOpened"):
    getattr(lib, name).argtypes = [ctypes.c_int16]
    getattr(lib, name).restype = ctypes.c_uint8
lib.QUENDA_ErrorCode.argtypes = [ctypes.c_int16]
lib.QUENDA_ErrorCode.restype = ctypes.c_int32
lib.QUENDA_ReadInputRegisters.argtypes = [ctypes.c_int16] * 4 + [
    ctypes.POINTER(ctypes.c_uint16), ctypes.c_uint16]
lib.QUENDA_ReadInputRegisters.restype = ctypes.c_int32
lib.QUENDA_ReadInputStatus.argtypes = [ctypes.c_int16] * 4 + [
    ctypes.POINTER(ctypes.c_uint8), ctypes.c_uint16]
lib.QUENDA_ReadInputStatus.restype = ctypes.c_int32

channel, slave = 0, 1
lib.QUENDA_SetParam(channel, 2, host.encode(), port, 1000, 50, 3)
lib.QUENDA_OpenComm(channel)
for _ in range(100):  # the TCP connection is made in the background
    if lib.QUENDA_IsOpened(channel) or lib.QUENDA_ErrorCode(channel):
        break
    time.sleep(0.05)
if not lib.QUENDA_IsOpened(channel):
    print("no connection, error", lib.QUENDA_ErrorCode(channel))
    sys.exit(1)

registers = (ctypes.c_uint16 * 4)()
rc = lib.QUENDA_ReadInputRegisters(channel, slave, 20, 4, registers, ctypes.sizeof(registers))
print("input registers 20..23:", rc, list(registers))

inputs = (ctypes.c_uint8 * 6)()
rc = lib.QUENDA_ReadInputStatus(channel, slave, 1, 6, inputs, ctypes.sizeof(inputs))
print("discrete inputs 1..6:", rc, list(inputs))

lib.QUENDA_CloseComm(channel)
