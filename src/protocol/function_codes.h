#pragma once
#include <cstddef>

// The function codes this master builds requests for and recognises answers to.
enum TFunctionCode : int {
    FnReadCoils = 1,
    FnReadDiscreteInputs = 2,
    FnReadHoldingRegisters = 3,
    FnReadInputRegisters = 4,
    FnWriteSingleCoil = 5,
    FnWriteSingleRegister = 6,
    FnReadExceptionStatus = 7,
    FnDiagnostics = 8,
    FnWriteMultipleCoils = 15,
    FnWriteMultipleRegisters = 16,
    FnReportSlaveId = 17,
    FnMaskWriteRegister = 22,
    FnReadWriteMultipleRegisters = 23,
    FnEncapsulatedInterface = 43, // with MEI type 14 only: read device identification
};

// The MEI type of read device identification, the one request of code 43 built here.
constexpr int MeiDeviceIdentification = 14;

// Lowest and highest code a request may carry (the codes between have no fields), and
// FnEncapsulatedInterface beyond them.
constexpr int FirstFunctionCode = 1;
constexpr int LastFunctionCode = 24;
// A slave's exception answer carries the request's code with this bit set.
constexpr int ExceptionBit = 0x80;
// Slave (unit) addresses a request may carry; 0 is the broadcast address.
constexpr int LastSlaveAddress = 247;
// The TCP header before the unit identifier: transaction id, protocol id, length.
constexpr size_t TcpHeaderLength = 6;
