// The channel's direct requests: one request each, answered before the call returns.
// Addresses are 1-based (1..10000, 1..65535 with QUENDA_OPTION_WIDE_ADDRESSES); the
// library checks them and answers a bad one with its own code.
using System;

namespace Quenda {

public sealed partial class Channel {
    delegate int WordRequest(short channel, short slave, short address, short quantity,
                             ushort[] values, ushort valuesSize);
    delegate int BitRequest(short channel, short slave, short address, short quantity,
                            byte[] values, ushort valuesSize);

    public ushort[] ReadHoldingRegisters(int address, int count, int? slave = null) {
        return Words(Native.QUENDA_ReadHoldingRegisters, "ReadHoldingRegisters", address,
                     new ushort[count], slave);
    }

    public ushort[] ReadInputRegisters(int address, int count, int? slave = null) {
        return Words(Native.QUENDA_ReadInputRegisters, "ReadInputRegisters", address,
                     new ushort[count], slave);
    }

    public bool[] ReadCoils(int address, int count, int? slave = null) {
        return Bits(Native.QUENDA_ReadCoilStatus, "ReadCoils", address, new byte[count], slave);
    }

    public bool[] ReadDiscreteInputs(int address, int count, int? slave = null) {
        return Bits(Native.QUENDA_ReadInputStatus, "ReadDiscreteInputs", address, new byte[count],
                    slave);
    }

    /// <summary>Writes holding registers from address on (the library sends one register
    /// with function 6, more with function 16).</summary>
    public void WriteRegisters(int address, ushort[] values, int? slave = null) {
        Words(Native.QUENDA_WriteHoldingRegisters, "WriteRegisters", address,
              (ushort[])values.Clone(), slave);
    }

    public void WriteRegister(int address, ushort value, int? slave = null) {
        WriteRegisters(address, new[] { value }, slave);
    }

    /// <summary>Switches coils from address on (function 5 for one, 15 for more).</summary>
    public void WriteCoils(int address, bool[] values, int? slave = null) {
        var bits = Array.ConvertAll(values, v => v ? (byte)1 : (byte)0);
        Bits(Native.QUENDA_WriteCoilStatus, "WriteCoils", address, bits, slave);
    }

    public void WriteCoil(int address, bool value, int? slave = null) {
        WriteCoils(address, new[] { value }, slave);
    }

    ushort[] Words(WordRequest request, string operation, int address, ushort[] values,
                   int? slave) {
        // valuesSize counts bytes in 16 bits: two a register.
        Checked16("count", values.Length, 0, short.MaxValue);
        Check(request(Number, RequestSlave(slave), AddressArgument(address), (short)values.Length,
                      Buffer(values), (ushort)(values.Length * 2)),
              operation, slave);
        return values;
    }

    bool[] Bits(BitRequest request, string operation, int address, byte[] bits, int? slave) {
        Checked16("count", bits.Length, 0, short.MaxValue);
        Check(request(Number, RequestSlave(slave), AddressArgument(address), (short)bits.Length,
                      Buffer(bits), (ushort)bits.Length),
              operation, slave);
        return Array.ConvertAll(bits, b => b != 0);
    }

    // An empty array still gives the library a buffer to point at; its size says 0.
    static T[] Buffer<T>(T[] values) { return values.Length > 0 ? values : new T[1]; }

    short RequestSlave(int? slave) {
        return (short)(slave == null ? Slave : Checked16("slave", slave.Value, 0, 255));
    }

    // 40001 travels as (short)40001, as the header says.
    static short AddressArgument(int address) {
        return unchecked((short)Checked16("address", address, 0, 65535));
    }

    void Check(int code, string operation, int? slave) {
        if (code != 0) throw Failure(code, operation + " (slave " + (slave ?? Slave) + ")");
    }
}

}
