// QUENDA for .NET hosts: every export of include/quenda.h as a P/Invoke declaration.
//
// Add this file to a project (Channel.cs, Item.cs and QuendaException.cs add a small
// wrapper on top). The rules behind each declaration:
// - Library name "quenda": .NET and Mono both try lib<name>.so on Linux, which the dynamic
//   loader finds on its usual path (LD_LIBRARY_PATH, ld.so.cache), and <name>.dll on
//   Windows, where names are case-insensitive, so QUENDA.dll is found next to the program.
//   No Mono dllmap is needed. A machine with only the versioned libquenda.so.1 (no
//   development link) needs a link libquenda.so next to the program or on that path.
// - CallingConvention.Winapi: stdcall on Windows, the platform's C convention elsewhere,
//   which is exactly what the header's QUENDA_CALL gives (stdcall on 32-bit Windows; on
//   64-bit Windows and on Linux there is one convention only). The 32-bit DLL needs a
//   32-bit process (x86, or AnyCPU with Prefer32Bit).
// - Every 16-bit argument is short (int16_t) or ushort (uint16_t): a channel passed as int
//   works on x86-64 by luck and breaks the stack of stdcall on 32-bit Windows.
// - The one-byte booleans are MarshalAs(UnmanagedType.U1). Without it a bool is the
//   four-byte Win32 BOOL, and a result would be read from bytes the library never set.
// - tagMBusItemDef is passed by value to QUENDA_SetItem and by reference to QUENDA_GetItem,
//   as the header says.
// - Host text (a host name, a device path) is a string marshalled as LPStr: UTF-8 on Linux,
//   the ANSI code page on Windows, as the library hands it to the system (getaddrinfo, open,
//   CreateFileA). A device's text value is bytes, one per character (Latin-1), so
//   QUENDA_SetStringValue takes a zero-terminated byte array and the buffers the library
//   fills are byte arrays with their size.
using System;
using System.Runtime.InteropServices;

namespace Quenda {

/// <summary>An item definition as the host sees it (page 0 = on every page).</summary>
[StructLayout(LayoutKind.Sequential)]
public struct tagMBusItemDef {
    public int Page;
    public int Slave;
    public int Area;
    public int Address;
    public int Access;
}

/// <summary>The frame trace, called on the thread doing the exchange. The library keeps
/// only the function pointer: the caller must keep the delegate alive (in a field) for as
/// long as the trace is set, or the garbage collector frees it under the library.</summary>
[UnmanagedFunctionPointer(CallingConvention.Winapi)]
public delegate void QUENDA_TraceCallback(IntPtr context, int direction, IntPtr bytes, int length,
                                          long timeUs);

/// <summary>The exports, named as in the header.</summary>
public static class Native {
    const string Library = "quenda";
    const CallingConvention Call = CallingConvention.Winapi;

    public const int QUENDA_TRANSPORT_SERIAL = 1;
    public const int QUENDA_TRANSPORT_TCP = 2;
    public const int QUENDA_AREA_COILS = 1;
    public const int QUENDA_AREA_DISCRETE_INPUTS = 2;
    public const int QUENDA_AREA_HOLDING_REGISTERS = 3;
    public const int QUENDA_AREA_INPUT_REGISTERS = 4;
    public const int QUENDA_ACCESS_NONE = 0;
    public const int QUENDA_ACCESS_REFRESH = 1;
    public const int QUENDA_ACCESS_CYCLIC = 2;
    public const int QUENDA_SERIAL_ASCII = 1;
    public const int QUENDA_SERIAL_RTU = 2;
    public const int QUENDA_PARITY_NONE = 0;
    public const int QUENDA_PARITY_ODD = 1;
    public const int QUENDA_PARITY_EVEN = 2;
    public const int QUENDA_PARITY_MARK = 3;
    public const int QUENDA_PARITY_SPACE = 4;
    public const int QUENDA_STOP_BITS_ONE = 0;
    public const int QUENDA_STOP_BITS_ONE_AND_HALF = 1;
    public const int QUENDA_STOP_BITS_TWO = 2;
    public const int QUENDA_FLOW_NONE = 0;
    public const int QUENDA_FLOW_HARDWARE = 1;
    public const int QUENDA_FLOW_XON_XOFF = 2;
    public const int QUENDA_TRACE_SENT = 0;
    public const int QUENDA_TRACE_RECEIVED = 1;
    public const int QUENDA_OPTION_EXCEPTIONS = 1;
    public const int QUENDA_OPTION_BROADCAST = 2;
    public const int QUENDA_OPTION_BROADCAST_DELAY = 3;
    public const int QUENDA_OPTION_RECONNECT = 4;
    public const int QUENDA_OPTION_RECONNECT_AFTER = 5;
    public const int QUENDA_OPTION_BUSY_PAUSE = 6;
    public const int QUENDA_OPTION_IDLE_PAUSE = 7;
    public const int QUENDA_OPTION_CLOSE_ABANDONS = 8;
    public const int QUENDA_OPTION_WIDE_ADDRESSES = 9;
    public const int QUENDA_OPTION_WORD_ORDER = 10;
    public const int QUENDA_OPTION_BYTE_SWAP = 11;
    public const int QUENDA_OPTION_INPUT_REGISTER_VALUES = 12;
    public const int QUENDA_OPTION_TCP_FRAMING = 13;
    public const int QUENDA_OPTION_DIRECT_WHILE_STARTED = 14;
    public const int QUENDA_OPTION_SILENT_SKIP = 15;
    public const int QUENDA_OPTION_RS485 = 16;
    public const int QUENDA_OPTION_IN_FLIGHT = 17;

    // 1..39
    [DllImport(Library, CallingConvention = Call)]
    public static extern void QUENDA_AboutBox();

    [DllImport(Library, CallingConvention = Call)]
    public static extern int QUENDA_ClearItems(short channel);
    [DllImport(Library, CallingConvention = Call)]
    public static extern int QUENDA_AddItem(short channel, short page, short slave, short area,
                                            short address, short access);
    [DllImport(Library, CallingConvention = Call)]
    public static extern int QUENDA_InsertItem(short channel, short index, short page, short slave,
                                               short area, short address, short access);
    [DllImport(Library, CallingConvention = Call)]
    public static extern int QUENDA_DeleteItem(short channel, short index);
    [DllImport(Library, CallingConvention = Call)]
    public static extern int QUENDA_ItemsCount(short channel);
    [DllImport(Library, CallingConvention = Call)]
    [return:MarshalAs(UnmanagedType.U1)]
    public static extern bool QUENDA_GetItem(short channel, short index, out tagMBusItemDef item);
    [DllImport(Library, CallingConvention = Call)]
    [return:MarshalAs(UnmanagedType.U1)]
    public static extern bool QUENDA_SetItem(short channel, short index, tagMBusItemDef item);

    [DllImport(Library, CallingConvention = Call)]
    [return:MarshalAs(UnmanagedType.U1)]
    public static extern bool QUENDA_SetParam(short channel, short transport,
                                              [MarshalAs(UnmanagedType.LPStr)] string host,
                                              int port, int timeout, int retryDelay, short retries);
    [DllImport(Library, CallingConvention = Call)]
    [return:MarshalAs(UnmanagedType.U1)]
    public static extern bool QUENDA_SetComm(short channel, short comNumber, short serialMode,
                                             int baudRate, byte parity, byte dataBits,
                                             byte stopBits, short flowControl);

    [DllImport(Library, CallingConvention = Call)]
    [return:MarshalAs(UnmanagedType.U1)]
    public static extern bool QUENDA_StartComm(short channel);
    [DllImport(Library, CallingConvention = Call)]
    [return:MarshalAs(UnmanagedType.U1)]
    public static extern bool QUENDA_StopComm(short channel);
    [DllImport(Library, CallingConvention = Call)]
    [return:MarshalAs(UnmanagedType.U1)]
    public static extern bool QUENDA_IsStarted(short channel);
    [DllImport(Library, CallingConvention = Call)]
    [return:MarshalAs(UnmanagedType.U1)]
    public static extern bool QUENDA_IsOnLine(short channel);
    [DllImport(Library, CallingConvention = Call)]
    [return:MarshalAs(UnmanagedType.U1)]
    public static extern bool QUENDA_OpenComm(short channel);
    [DllImport(Library, CallingConvention = Call)]
    [return:MarshalAs(UnmanagedType.U1)]
    public static extern bool QUENDA_CloseComm(short channel);
    [DllImport(Library, CallingConvention = Call)]
    [return:MarshalAs(UnmanagedType.U1)]
    public static extern bool QUENDA_IsOpened(short channel);
    [DllImport(Library, CallingConvention = Call)]
    [return:MarshalAs(UnmanagedType.U1)]
    public static extern bool QUENDA_SetActivePage(short channel, short page);
    [DllImport(Library, CallingConvention = Call)]
    public static extern int QUENDA_GetActivePage(short channel);

    [DllImport(Library, CallingConvention = Call)]
    public static extern int QUENDA_ErrorCode(short channel);
    [DllImport(Library, CallingConvention = Call)]
    public static extern void QUENDA_ClearError(short channel);
    [DllImport(Library, CallingConvention = Call)]
    public static extern int QUENDA_ElapsedTime(short channel);
    [DllImport(Library, CallingConvention = Call)]
    public static extern int QUENDA_ErrorCount(short channel);

    [DllImport(Library, CallingConvention = Call)]
    [return:MarshalAs(UnmanagedType.U1)]
    public static extern bool QUENDA_GetBooleanValue(short channel, short index,
                                                     [MarshalAs(UnmanagedType.U1)] out bool value);
    [DllImport(Library, CallingConvention = Call)]
    [return:MarshalAs(UnmanagedType.U1)]
    public static extern bool QUENDA_SetBooleanValue(short channel, short index,
                                                     [MarshalAs(UnmanagedType.U1)] bool value);
    [DllImport(Library, CallingConvention = Call)]
    [return:MarshalAs(UnmanagedType.U1)]
    public static extern bool QUENDA_GetDecimalValue(short channel, short index, out ushort value);
    [DllImport(Library, CallingConvention = Call)]
    [return:MarshalAs(UnmanagedType.U1)]
    public static extern bool QUENDA_SetDecimalValue(short channel, short index, ushort value);
    [DllImport(Library, CallingConvention = Call)]
    [return:MarshalAs(UnmanagedType.U1)]
    public static extern bool QUENDA_GetIntegerValue(short channel, short index, out short value);
    [DllImport(Library, CallingConvention = Call)]
    [return:MarshalAs(UnmanagedType.U1)]
    public static extern bool QUENDA_SetIntegerValue(short channel, short index, short value);
    [DllImport(Library, CallingConvention = Call)]
    [return:MarshalAs(UnmanagedType.U1)]
    public static extern bool QUENDA_GetFloatValue(short channel, short index, out float value);
    [DllImport(Library, CallingConvention = Call)]
    [return:MarshalAs(UnmanagedType.U1)]
    public static extern bool QUENDA_SetFloatValue(short channel, short index, float value);
    [DllImport(Library, CallingConvention = Call)]
    [return:MarshalAs(UnmanagedType.U1)]
    public static extern bool QUENDA_GetDoubleValue(short channel, short index, out double value);
    [DllImport(Library, CallingConvention = Call)]
    [return:MarshalAs(UnmanagedType.U1)]
    public static extern bool QUENDA_SetDoubleValue(short channel, short index, double value);

    // Direct requests: valuesSize is the buffer's size in bytes (two a register, one a bit).
    [DllImport(Library, CallingConvention = Call)]
    public static extern int QUENDA_ReadHoldingRegisters(short channel, short slave, short address,
                                                         short quantity, [Out] ushort[] values,
                                                         ushort valuesSize);
    [DllImport(Library, CallingConvention = Call)]
    public static extern int QUENDA_WriteHoldingRegisters(short channel, short slave, short address,
                                                          short quantity, [In] ushort[] values,
                                                          ushort valuesSize);
    [DllImport(Library, CallingConvention = Call)]
    public static extern int QUENDA_ReadInputRegisters(short channel, short slave, short address,
                                                       short quantity, [Out] ushort[] values,
                                                       ushort valuesSize);
    [DllImport(Library, CallingConvention = Call)]
    public static extern int QUENDA_ReadInputStatus(short channel, short slave, short address,
                                                    short quantity, [Out] byte[] values,
                                                    ushort valuesSize);
    [DllImport(Library, CallingConvention = Call)]
    public static extern int QUENDA_ReadCoilStatus(short channel, short slave, short address,
                                                   short quantity, [Out] byte[] values,
                                                   ushort valuesSize);
    [DllImport(Library, CallingConvention = Call)]
    public static extern int QUENDA_WriteCoilStatus(short channel, short slave, short address,
                                                    short quantity, [In] byte[] values,
                                                    ushort valuesSize);

    // 40..
    [DllImport(Library, CallingConvention = Call)]
    [return:MarshalAs(UnmanagedType.U1)]
    public static extern bool QUENDA_SetCommDevice(short channel,
                                                   [MarshalAs(UnmanagedType.LPStr)] string path);
    [DllImport(Library, CallingConvention = Call)]
    public static extern int QUENDA_GetItemState(short channel, short index);
    // The library keeps callback until it is replaced: see QUENDA_TraceCallback.
    [DllImport(Library, CallingConvention = Call)]
    [return:MarshalAs(UnmanagedType.U1)]
    public static extern bool QUENDA_SetTrace(short channel, QUENDA_TraceCallback callback,
                                              IntPtr context);
    [DllImport(Library, CallingConvention = Call)]
    public static extern int QUENDA_SetOption(short channel, int option, int value);
    [DllImport(Library, CallingConvention = Call)]
    public static extern int QUENDA_GetOption(short channel, int option);
    [DllImport(Library, CallingConvention = Call)]
    public static extern int QUENDA_GetLastException(short channel);
    // Returns the length of the whole words; text gets at most size - 1 bytes and a zero.
    [DllImport(Library, CallingConvention = Call)]
    public static extern int QUENDA_ErrorText(int code, [Out] byte[] text, int size);
    [DllImport(Library, CallingConvention = Call)]
    public static extern int QUENDA_GetVersion();

    [DllImport(Library, CallingConvention = Call)]
    [return:MarshalAs(UnmanagedType.U1)]
    public static extern bool QUENDA_GetInt32Value(short channel, short index, out int value);
    [DllImport(Library, CallingConvention = Call)]
    [return:MarshalAs(UnmanagedType.U1)]
    public static extern bool QUENDA_SetInt32Value(short channel, short index, int value);
    [DllImport(Library, CallingConvention = Call)]
    [return:MarshalAs(UnmanagedType.U1)]
    public static extern bool QUENDA_GetUInt32Value(short channel, short index, out uint value);
    [DllImport(Library, CallingConvention = Call)]
    [return:MarshalAs(UnmanagedType.U1)]
    public static extern bool QUENDA_SetUInt32Value(short channel, short index, uint value);
    [DllImport(Library, CallingConvention = Call)]
    [return:MarshalAs(UnmanagedType.U1)]
    public static extern bool QUENDA_GetInt64Value(short channel, short index, out long value);
    [DllImport(Library, CallingConvention = Call)]
    [return:MarshalAs(UnmanagedType.U1)]
    public static extern bool QUENDA_SetInt64Value(short channel, short index, long value);
    [DllImport(Library, CallingConvention = Call)]
    [return:MarshalAs(UnmanagedType.U1)]
    public static extern bool QUENDA_GetUInt64Value(short channel, short index, out ulong value);
    [DllImport(Library, CallingConvention = Call)]
    [return:MarshalAs(UnmanagedType.U1)]
    public static extern bool QUENDA_SetUInt64Value(short channel, short index, ulong value);
    // text: at least count * 2 + 1 bytes.
    [DllImport(Library, CallingConvention = Call)]
    [return:MarshalAs(UnmanagedType.U1)]
    public static extern bool QUENDA_GetStringValue(short channel, short index, short count,
                                                    [Out] byte[] text, int size);
    // text: the characters' bytes and a terminating zero.
    [DllImport(Library, CallingConvention = Call)]
    [return:MarshalAs(UnmanagedType.U1)]
    public static extern bool QUENDA_SetStringValue(short channel, short index, short count,
                                                    [In] byte[] text);

    [DllImport(Library, CallingConvention = Call)]
    public static extern int QUENDA_ReadWriteRegisters(short channel, short slave,
                                                       short readAddress, short readQuantity,
                                                       [Out] ushort[] readValues, ushort readSize,
                                                       short writeAddress, short writeQuantity,
                                                       [In] ushort[] writeValues);
    [DllImport(Library, CallingConvention = Call)]
    public static extern int QUENDA_MaskWriteRegister(short channel, short slave, short address,
                                                      ushort andMask, ushort orMask);
    [DllImport(Library, CallingConvention = Call)]
    public static extern int QUENDA_ReportSlaveId(short channel, short slave, [Out] byte[] data,
                                                  int size, out int length);
    [DllImport(Library, CallingConvention = Call)]
    public static extern int QUENDA_ReadDeviceIdentification(short channel, short slave,
                                                             int readCode, int objectId,
                                                             [Out] byte[] data, int size,
                                                             out int length);
    [DllImport(Library, CallingConvention = Call)]
    public static extern int QUENDA_Diagnostics(short channel, short slave, short subFunction,
                                                ushort data, out ushort answer);
    [DllImport(Library, CallingConvention = Call)]
    public static extern int QUENDA_GetSlaveState(short channel, short slave);
}

}
