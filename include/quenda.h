/*
 * QUENDA Modbus master library: the public C interface.
 *
 * 255 independent channels (0..254), each with one serial line (RTU or ASCII)
 * and one Modbus TCP client, driven through the functions below. Every function
 * but QUENDA_AboutBox takes the channel number first; a number outside 0..254
 * returns the function's failure value and touches nothing.
 *
 * Booleans are one byte: 1 true, 0 false.
 *
 * Ordinals (fixed in the Windows DLL):
 *   1 QUENDA_AboutBox              21 QUENDA_ClearError
 *   2 QUENDA_ClearItems            22 QUENDA_ElapsedTime
 *   3 QUENDA_AddItem               23 QUENDA_ErrorCount
 *   4 QUENDA_InsertItem            24 QUENDA_GetBooleanValue
 *   5 QUENDA_DeleteItem            25 QUENDA_SetBooleanValue
 *   6 QUENDA_ItemsCount            26 QUENDA_GetDecimalValue
 *   7 QUENDA_GetItem               27 QUENDA_SetDecimalValue
 *   8 QUENDA_SetItem               28 QUENDA_GetIntegerValue
 *   9 QUENDA_SetParam              29 QUENDA_SetIntegerValue
 *  10 QUENDA_SetComm               30 QUENDA_GetFloatValue
 *  11 QUENDA_StartComm             31 QUENDA_SetFloatValue
 *  12 QUENDA_StopComm              32 QUENDA_GetDoubleValue
 *  13 QUENDA_IsStarted             33 QUENDA_SetDoubleValue
 *  14 QUENDA_IsOnLine              34 QUENDA_ReadHoldingRegisters
 *  15 QUENDA_OpenComm              35 QUENDA_WriteHoldingRegisters
 *  16 QUENDA_CloseComm             36 QUENDA_ReadInputRegisters
 *  17 QUENDA_IsOpened              37 QUENDA_ReadInputStatus
 *  18 QUENDA_SetActivePage         38 QUENDA_ReadCoilStatus
 *  19 QUENDA_GetActivePage         39 QUENDA_WriteCoilStatus
 *  20 QUENDA_ErrorCode
 *
 * Extensions, in both the Windows DLL and the Linux library (fixed ordinals, never
 * renumbered: a new extension takes the next free one):
 *  40 QUENDA_SetCommDevice        44 QUENDA_GetOption
 *  41 QUENDA_GetItemState         45 QUENDA_GetLastException
 *  42 QUENDA_SetTrace             46 QUENDA_ErrorText
 *  43 QUENDA_SetOption            47 QUENDA_GetVersion
 *  48 QUENDA_GetInt32Value        53 QUENDA_SetInt64Value
 *  49 QUENDA_SetInt32Value        54 QUENDA_GetUInt64Value
 *  50 QUENDA_GetUInt32Value       55 QUENDA_SetUInt64Value
 *  51 QUENDA_SetUInt32Value       56 QUENDA_GetStringValue
 *  52 QUENDA_GetInt64Value        57 QUENDA_SetStringValue
 *  58 QUENDA_ReadWriteRegisters   61 QUENDA_ReadDeviceIdentification
 *  59 QUENDA_MaskWriteRegister    62 QUENDA_Diagnostics
 *  60 QUENDA_ReportSlaveId        63 QUENDA_GetSlaveState
 */
#ifndef QUENDA_H
#define QUENDA_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define QUENDA_CALL __stdcall
#else
#define QUENDA_CALL
#endif

/* The convention of the library's calls into the host (the trace callback). */
#if defined(_WIN32) && !defined(_WIN64)
#define QUENDA_CALLBACK __stdcall
#else
#define QUENDA_CALLBACK
#endif

#if defined(_WIN32)
#define QUENDA_EXPORT
#elif defined(__GNUC__)
#define QUENDA_EXPORT __attribute__((visibility("default")))
#else
#define QUENDA_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Named values of the arguments and fields below (the numbers are the API's own). */
#define QUENDA_TRANSPORT_SERIAL 1 /* QUENDA_SetParam's transport */
#define QUENDA_TRANSPORT_TCP 2
/* Data areas of tagMBusItemDef.Area and QUENDA_AddItem. Mind the numbers: mbpoll's -t 3
   means input registers and its -t 4 holding registers, the other way round from here. */
#define QUENDA_AREA_COILS 1
#define QUENDA_AREA_DISCRETE_INPUTS 2
#define QUENDA_AREA_HOLDING_REGISTERS 3
#define QUENDA_AREA_INPUT_REGISTERS 4
#define QUENDA_ACCESS_NONE 0 /* tagMBusItemDef.Access */
#define QUENDA_ACCESS_REFRESH 1
#define QUENDA_ACCESS_CYCLIC 2
#define QUENDA_SERIAL_ASCII 1 /* QUENDA_SetComm's serialMode */
#define QUENDA_SERIAL_RTU 2
#define QUENDA_PARITY_NONE 0 /* QUENDA_SetComm's parity */
#define QUENDA_PARITY_ODD 1
#define QUENDA_PARITY_EVEN 2
#define QUENDA_PARITY_MARK 3
#define QUENDA_PARITY_SPACE 4
#define QUENDA_STOP_BITS_ONE 0 /* QUENDA_SetComm's stopBits */
#define QUENDA_STOP_BITS_ONE_AND_HALF 1
#define QUENDA_STOP_BITS_TWO 2
#define QUENDA_FLOW_NONE 0 /* QUENDA_SetComm's flowControl */
#define QUENDA_FLOW_HARDWARE 1
#define QUENDA_FLOW_XON_XOFF 2

/* An item definition as the host sees it. */
typedef struct tagMBusItemDef {
    int32_t Page;    /* 0..32767; 0 = on every page */
    int32_t Slave;   /* 0..247 (0..255 with QUENDA_OPTION_WIDE_ADDRESSES) */
    int32_t Area;    /* 1 coils, 2 discrete inputs, 3 holding registers, 4 input registers */
    int32_t Address; /* 1..10000 (the wire carries Address - 1); 1..65535 with
                        QUENDA_OPTION_WIDE_ADDRESSES */
    int32_t Access;  /* 0 none, 1 refresh, 2 cyclic */
} tagMBusItemDef;

/* 1: shows the about box; returns when it is closed, at once if one is open. */
QUENDA_EXPORT void QUENDA_CALL QUENDA_AboutBox(void);

/* Item table (refused while the channel is open or started). */
QUENDA_EXPORT int32_t QUENDA_CALL QUENDA_ClearItems(int16_t channel);
QUENDA_EXPORT int32_t QUENDA_CALL QUENDA_AddItem(int16_t channel, int16_t page, int16_t slave,
                                                 int16_t area, int16_t address, int16_t access);
QUENDA_EXPORT int32_t QUENDA_CALL QUENDA_InsertItem(int16_t channel, int16_t index, int16_t page,
                                                    int16_t slave, int16_t area, int16_t address,
                                                    int16_t access);
QUENDA_EXPORT int32_t QUENDA_CALL QUENDA_DeleteItem(int16_t channel, int16_t index);
QUENDA_EXPORT int32_t QUENDA_CALL QUENDA_ItemsCount(int16_t channel);
QUENDA_EXPORT uint8_t QUENDA_CALL QUENDA_GetItem(int16_t channel, int16_t index,
                                                 tagMBusItemDef* item);
QUENDA_EXPORT uint8_t QUENDA_CALL QUENDA_SetItem(int16_t channel, int16_t index,
                                                 tagMBusItemDef item);

/* Settings (refused while the channel is connected). transport 1 = serial, 2 = TCP. */
QUENDA_EXPORT uint8_t QUENDA_CALL QUENDA_SetParam(int16_t channel, int16_t transport,
                                                  const char* host, int32_t port, int32_t timeout,
                                                  int32_t retryDelay, int16_t retries);
/* serialMode 1 = ASCII, 2 = RTU; parity 0 none 1 odd 2 even 3 mark 4 space;
   stopBits 0 one, 1 one and a half, 2 two; flowControl 0 none, 1 hardware, 2 XON/XOFF. */
QUENDA_EXPORT uint8_t QUENDA_CALL QUENDA_SetComm(int16_t channel, int16_t comNumber,
                                                 int16_t serialMode, int32_t baudRate,
                                                 uint8_t parity, uint8_t dataBits, uint8_t stopBits,
                                                 int16_t flowControl);

/* Worker thread. */
QUENDA_EXPORT uint8_t QUENDA_CALL QUENDA_StartComm(int16_t channel);
QUENDA_EXPORT uint8_t QUENDA_CALL QUENDA_StopComm(int16_t channel);
QUENDA_EXPORT uint8_t QUENDA_CALL QUENDA_IsStarted(int16_t channel);

/* Status. */
QUENDA_EXPORT uint8_t QUENDA_CALL QUENDA_IsOnLine(int16_t channel);

/* Connection. */
QUENDA_EXPORT uint8_t QUENDA_CALL QUENDA_OpenComm(int16_t channel);
QUENDA_EXPORT uint8_t QUENDA_CALL QUENDA_CloseComm(int16_t channel);
QUENDA_EXPORT uint8_t QUENDA_CALL QUENDA_IsOpened(int16_t channel);

/* Pages. */
QUENDA_EXPORT uint8_t QUENDA_CALL QUENDA_SetActivePage(int16_t channel, int16_t page);
QUENDA_EXPORT int32_t QUENDA_CALL QUENDA_GetActivePage(int16_t channel);

/* Status (-1 for a bad channel number). */
QUENDA_EXPORT int32_t QUENDA_CALL QUENDA_ErrorCode(int16_t channel);
QUENDA_EXPORT void QUENDA_CALL QUENDA_ClearError(int16_t channel);
QUENDA_EXPORT int32_t QUENDA_CALL QUENDA_ElapsedTime(int16_t channel);
QUENDA_EXPORT int32_t QUENDA_CALL QUENDA_ErrorCount(int16_t channel);

/* Typed item values; float and double span 2 and 4 neighbouring holding registers,
   the lowest address holding the least significant 16 bits (the options
   QUENDA_OPTION_WORD_ORDER, QUENDA_OPTION_BYTE_SWAP and QUENDA_OPTION_INPUT_REGISTER_VALUES
   change that). */
QUENDA_EXPORT uint8_t QUENDA_CALL QUENDA_GetBooleanValue(int16_t channel, int16_t index,
                                                         uint8_t* value);
QUENDA_EXPORT uint8_t QUENDA_CALL QUENDA_SetBooleanValue(int16_t channel, int16_t index,
                                                         uint8_t value);
QUENDA_EXPORT uint8_t QUENDA_CALL QUENDA_GetDecimalValue(int16_t channel, int16_t index,
                                                         uint16_t* value);
QUENDA_EXPORT uint8_t QUENDA_CALL QUENDA_SetDecimalValue(int16_t channel, int16_t index,
                                                         uint16_t value);
QUENDA_EXPORT uint8_t QUENDA_CALL QUENDA_GetIntegerValue(int16_t channel, int16_t index,
                                                         int16_t* value);
QUENDA_EXPORT uint8_t QUENDA_CALL QUENDA_SetIntegerValue(int16_t channel, int16_t index,
                                                         int16_t value);
QUENDA_EXPORT uint8_t QUENDA_CALL QUENDA_GetFloatValue(int16_t channel, int16_t index,
                                                       float* value);
QUENDA_EXPORT uint8_t QUENDA_CALL QUENDA_SetFloatValue(int16_t channel, int16_t index, float value);
QUENDA_EXPORT uint8_t QUENDA_CALL QUENDA_GetDoubleValue(int16_t channel, int16_t index,
                                                        double* value);
QUENDA_EXPORT uint8_t QUENDA_CALL QUENDA_SetDoubleValue(int16_t channel, int16_t index,
                                                        double value);

/* Direct requests: 0, -1 for a bad channel, or base + code (4000 read holding registers,
   5000 write holding registers, 6000 read input registers, 7000 read input status,
   8000 read coil status, 9000 write coil status). Register buffers hold 16-bit words in
   the host's byte order, bit buffers one byte (0/1) per input or coil; valuesSize is the
   buffer's size in bytes. */
QUENDA_EXPORT int32_t QUENDA_CALL QUENDA_ReadHoldingRegisters(int16_t channel, int16_t slave,
                                                              int16_t address, int16_t quantity,
                                                              uint16_t* values,
                                                              uint16_t valuesSize);
QUENDA_EXPORT int32_t QUENDA_CALL QUENDA_WriteHoldingRegisters(int16_t channel, int16_t slave,
                                                               int16_t address, int16_t quantity,
                                                               const uint16_t* values,
                                                               uint16_t valuesSize);
QUENDA_EXPORT int32_t QUENDA_CALL QUENDA_ReadInputRegisters(int16_t channel, int16_t slave,
                                                            int16_t address, int16_t quantity,
                                                            uint16_t* values, uint16_t valuesSize);
QUENDA_EXPORT int32_t QUENDA_CALL QUENDA_ReadInputStatus(int16_t channel, int16_t slave,
                                                         int16_t address, int16_t quantity,
                                                         uint8_t* values, uint16_t valuesSize);
QUENDA_EXPORT int32_t QUENDA_CALL QUENDA_ReadCoilStatus(int16_t channel, int16_t slave,
                                                        int16_t address, int16_t quantity,
                                                        uint8_t* values, uint16_t valuesSize);
QUENDA_EXPORT int32_t QUENDA_CALL QUENDA_WriteCoilStatus(int16_t channel, int16_t slave,
                                                         int16_t address, int16_t quantity,
                                                         const uint8_t* values,
                                                         uint16_t valuesSize);

/* Extension: the serial device of a channel: on Linux a path such as /dev/ttyUSB0, on
   Windows COM12, \\.\COM12 or any other path CreateFile opens. Without one, port number n
   of QUENDA_SetComm is /dev/ttyS<n-1> on Linux and \\.\COM<n> on Windows. A null or empty
   path restores that default. Refused (0) while the channel is connected. */
QUENDA_EXPORT uint8_t QUENDA_CALL QUENDA_SetCommDevice(int16_t channel, const char* path);

/* Extension: the state of an item, 0 failed, 1 valid, 2 unread, 3 write pending;
   -1 for a bad channel or index. */
QUENDA_EXPORT int32_t QUENDA_CALL QUENDA_GetItemState(int16_t channel, int16_t index);

/* Extension: a frame trace. The callback receives every frame the channel sends
   (direction QUENDA_TRACE_SENT) and every chunk it receives (QUENDA_TRACE_RECEIVED), with
   a monotonic time in microseconds, on the thread doing the exchange, with the convention
   QUENDA_CALLBACK (stdcall on 32-bit Windows). It must not call back into the library for
   the same channel. A null callback turns the trace off.
   Refused (0) while the channel is started. */
#define QUENDA_TRACE_SENT 0
#define QUENDA_TRACE_RECEIVED 1
typedef void(QUENDA_CALLBACK* QUENDA_TraceCallback)(void* context, int32_t direction,
                                                    const uint8_t* bytes, int32_t length,
                                                    int64_t timeUs);
QUENDA_EXPORT uint8_t QUENDA_CALL QUENDA_SetTrace(int16_t channel, QUENDA_TraceCallback callback,
                                                  void* context);

/* Extension: channel options. Each is off, or at the written behaviour, until set.
   QUENDA_SetOption returns 1 when stored, 0 for a bad channel, an unknown option, a value
   out of range or a started channel; QUENDA_GetOption the value, -1 for a bad channel or
   option. */
#define QUENDA_OPTION_EXCEPTIONS 1      /* 0/1 (0): an exception answer ends a request at
                                           once with request code 140 (4140, 1140, ...) */
#define QUENDA_OPTION_BROADCAST 2       /* 0/1 (0): on a serial line a direct write to slave
                                           0 is sent once, not awaited, and succeeds */
#define QUENDA_OPTION_BROADCAST_DELAY 3 /* 0..10000 ms (100): the pause after a broadcast */
#define QUENDA_OPTION_RECONNECT 4       /* 0..600000 ms (0 = off): a started channel whose
                                           line is lost reopens it this often */
#define QUENDA_OPTION_RECONNECT_AFTER 5 /* 0..1000 (0): with reconnection, a TCP line also
                                           counts as lost after this many read blocks in a
                                           row without an answer */
#define QUENDA_OPTION_BUSY_PAUSE 6      /* 0..60000 ms (1): after a cycle that sent a
                                           request */
#define QUENDA_OPTION_IDLE_PAUSE 7      /* 0..60000 ms (1): after a cycle that sent nothing;
                                           0 waits until stopped, the page changes or the
                                           line comes up */
#define QUENDA_OPTION_CLOSE_ABANDONS 8 /* 0/1 (0): QUENDA_CloseComm closes the line
                                          under the worker's block in progress, which
                                          ends at once, instead of waiting for it */
/* 0/1 (0): addresses 1..65535 (wire 0..65534): the 16-bit address arguments are read as
   unsigned (40001 is passed as (int16_t)40001), GetItem gives them back so, and no request
   runs past wire address 65535; on Modbus TCP also unit ids 248..255 (serial lines keep
   0..247). A change is refused while the channel has items. */
#define QUENDA_OPTION_WIDE_ADDRESSES 9
/* 0/1 (0): 1 puts the most significant word of a value of several registers at its lowest
   address. */
#define QUENDA_OPTION_WORD_ORDER 10
/* 0/1 (0): 1 swaps the two bytes of each register of such a value (and of a text). With
   QUENDA_OPTION_WORD_ORDER, for a float whose bytes are A B C D from the most significant:
   CDAB 0/0 (as written), ABCD 1/0, BADC 1/1, DCBA 0/1. */
#define QUENDA_OPTION_BYTE_SWAP 11
/* 0/1 (0): the getters of values of several registers also join input registers (all of a
   value in one area, at consecutive addresses); setters still need holding registers. */
#define QUENDA_OPTION_INPUT_REGISTER_VALUES 12
/* 0..2 (0): a TCP channel's frames; 0 Modbus TCP, 1 ASCII, 2 RTU (the serialMode numbers)
   as a serial gateway passes them, with a serial line's rules (broadcast to slave 0
   included) */
#define QUENDA_OPTION_TCP_FRAMING 13
/* 0/1 (0): a direct request on a started channel is handed to its worker, which carries it
   out between two poll blocks while the calling thread waits (several threads in turn);
   QUENDA_StopComm ends a request still waiting with base + 6. 0: refused with base + 5. */
#define QUENDA_OPTION_DIRECT_WHILE_STARTED 14
/* 0..1000 cycles (0): a slave whose read block gets no answer after every attempt is left
   out of that many following cycles (its blocks not sent, its cyclic items failed, its
   pending writes kept), then asked once with one attempt; one answer ends the skipping.
   QUENDA_GetSlaveState tells each slave's state. */
#define QUENDA_OPTION_SILENT_SKIP 15
/* 0/1 (0): the serial port's RS-485 mode, taken at the port's opening: on Linux the
   driver's own (TIOCSRS485, RTS on while sending); a device without it fails the opening
   and QUENDA_ErrorCode holds its error number. On Windows RTS is raised for each write. */
#define QUENDA_OPTION_RS485 16
/* 1..16 (1): on Modbus TCP framing, a read pass sends up to this many read blocks before it
   awaits their answers, each with its own transaction id, time-out and attempts; answers
   are matched by transaction id in any order. Write passes, direct requests and serial
   framings (a serial line, or QUENDA_OPTION_TCP_FRAMING 1 or 2) stay one at a time. */
#define QUENDA_OPTION_IN_FLIGHT 17
QUENDA_EXPORT int32_t QUENDA_CALL QUENDA_SetOption(int16_t channel, int32_t option,
                                                   int32_t value);
QUENDA_EXPORT int32_t QUENDA_CALL QUENDA_GetOption(int16_t channel, int32_t option);

/* Extension: function code * 256 + exception code of the last exception answer the
   channel noticed (direct request or poll pass), 0 when none since QUENDA_OpenComm,
   QUENDA_ClearError or QUENDA_StartComm, -1 for a bad channel. */
QUENDA_EXPORT int32_t QUENDA_CALL QUENDA_GetLastException(int16_t channel);

/* Extension: the words of any result or error code (success, a channel's QUENDA_ErrorCode,
   a direct request's result, a platform's socket error number), e.g. for 4120 "no valid
   answer from the slave within the time-out after every attempt (time-out, exception or
   malformed answer)". Writes at most size - 1 bytes and a terminating zero into text (nothing
   when text is null or size is 0) and returns the length of the whole words, so a host may
   ask with size 0 first. */
QUENDA_EXPORT int32_t QUENDA_CALL QUENDA_ErrorText(int32_t code, char* text, int32_t size);

/* Extension: the library's version, major * 10000 + minor * 100 + patch (10100 is 1.1.0). */
QUENDA_EXPORT int32_t QUENDA_CALL QUENDA_GetVersion(void);

/* Extension: typed values of 32 and 64 bits over 2 and 4 neighbouring holding registers,
   with the channel's word and byte order (and from input registers for the getters with
   QUENDA_OPTION_INPUT_REGISTER_VALUES), as float and double. 1 on success, 0 otherwise;
   nothing is changed on 0. */
QUENDA_EXPORT uint8_t QUENDA_CALL QUENDA_GetInt32Value(int16_t channel, int16_t index,
                                                       int32_t* value);
QUENDA_EXPORT uint8_t QUENDA_CALL QUENDA_SetInt32Value(int16_t channel, int16_t index,
                                                       int32_t value);
QUENDA_EXPORT uint8_t QUENDA_CALL QUENDA_GetUInt32Value(int16_t channel, int16_t index,
                                                        uint32_t* value);
QUENDA_EXPORT uint8_t QUENDA_CALL QUENDA_SetUInt32Value(int16_t channel, int16_t index,
                                                        uint32_t value);
QUENDA_EXPORT uint8_t QUENDA_CALL QUENDA_GetInt64Value(int16_t channel, int16_t index,
                                                       int64_t* value);
QUENDA_EXPORT uint8_t QUENDA_CALL QUENDA_SetInt64Value(int16_t channel, int16_t index,
                                                       int64_t value);
QUENDA_EXPORT uint8_t QUENDA_CALL QUENDA_GetUInt64Value(int16_t channel, int16_t index,
                                                        uint64_t* value);
QUENDA_EXPORT uint8_t QUENDA_CALL QUENDA_SetUInt64Value(int16_t channel, int16_t index,
                                                        uint64_t value);
/* Extension: text in count neighbouring registers, two characters a register, the first in
   the high byte (in the low one with QUENDA_OPTION_BYTE_SWAP). The getter reads up to the
   first zero character and needs size >= count * 2 + 1; the setter pads with zeros and
   refuses a text longer than count * 2. */
QUENDA_EXPORT uint8_t QUENDA_CALL QUENDA_GetStringValue(int16_t channel, int16_t index,
                                                        int16_t count, char* text, int32_t size);
QUENDA_EXPORT uint8_t QUENDA_CALL QUENDA_SetStringValue(int16_t channel, int16_t index,
                                                        int16_t count, const char* text);

/* Extension: more direct requests, with the checks, attempts, own codes and request codes of
   the six above and a base of their own each: 0, -1 for a bad channel, or base + code.
   Read/write multiple registers (function 23, base 20000): writes writeQuantity (1..121)
   registers from writeValues, then reads readQuantity (1..125) into readValues; readSize is
   that buffer's size in bytes, checked before anything is sent (20001). */
QUENDA_EXPORT int32_t QUENDA_CALL QUENDA_ReadWriteRegisters(
    int16_t channel, int16_t slave, int16_t readAddress, int16_t readQuantity,
    uint16_t* readValues, uint16_t readSize, int16_t writeAddress, int16_t writeQuantity,
    const uint16_t* writeValues);
/* Mask write register (function 22, base 21000): the register becomes
   (value AND andMask) OR (orMask AND NOT andMask). */
QUENDA_EXPORT int32_t QUENDA_CALL QUENDA_MaskWriteRegister(int16_t channel, int16_t slave,
                                                           int16_t address, uint16_t andMask,
                                                           uint16_t orMask);
/* Report slave id (function 17, base 22000): the answer's data bytes as the slave sent them
   (usually an id, a run indicator 0x00/0xFF, device text). *length (when not null) gets
   their number even when they do not fit in size bytes (22001, data untouched). */
QUENDA_EXPORT int32_t QUENDA_CALL QUENDA_ReportSlaveId(int16_t channel, int16_t slave,
                                                       uint8_t* data, int32_t size,
                                                       int32_t* length);
/* Read device identification (function 43, MEI type 14, base 23000). readCode 1 basic
   (objects 0..2: VendorName, ProductCode, MajorMinorRevision), 2 regular (also 3..6:
   VendorUrl, ProductName, ModelName, UserApplicationName), 3 extended (also 0x80..0xFF), each
   from objectId on (0 for all); 4 the one object objectId. For 1..3 the read goes on from the
   slave's next object id while it answers "more follows", at most 16 requests (then 23007).
   data gets the conformity level (1 byte), then one record per object in the order received:
   object id (1 byte), length n (1 byte), n bytes of its value. *length (when not null) gets
   the number of bytes, also when they do not fit in size (23001, data untouched). */
QUENDA_EXPORT int32_t QUENDA_CALL QUENDA_ReadDeviceIdentification(int16_t channel, int16_t slave,
                                                                  int32_t readCode,
                                                                  int32_t objectId, uint8_t* data,
                                                                  int32_t size, int32_t* length);
/* Diagnostics (function 8, base 24000): subFunction 0 returns the query data (the echo must
   equal data), 2 the slave's diagnostic register; *answer (when not null) gets the answer's
   data word. */
QUENDA_EXPORT int32_t QUENDA_CALL QUENDA_Diagnostics(int16_t channel, int16_t slave,
                                                     int16_t subFunction, uint16_t data,
                                                     uint16_t* answer);

/* Extension: what the poll passes of a started channel know of one slave: 0 not polled
   since QUENDA_StartComm, 1 answered its last block, 2 its last block got no answer, 3
   left out (QUENDA_OPTION_SILENT_SKIP); -1 for a bad channel or a slave outside 0..247
   (0..255 with QUENDA_OPTION_WIDE_ADDRESSES). */
QUENDA_EXPORT int32_t QUENDA_CALL QUENDA_GetSlaveState(int16_t channel, int16_t slave);

#ifdef __cplusplus
}
#endif

#endif /* QUENDA_H */
