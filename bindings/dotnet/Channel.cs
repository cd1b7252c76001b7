// Channel: one of the library's channels, configured for TCP or a serial line, with its
// polled items, status, options and frame trace (direct requests in ChannelRequests.cs).
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Runtime.InteropServices;
using System.Threading;

namespace Quenda {

/// <summary>One channel of the library, numbered 0..254.
///
/// Make one with Channel.Tcp(...) or Channel.Serial(...): without a number it takes a free
/// one, and it holds the number until it is disposed (Dispose stops, closes, forgets its
/// items and frees the number). Durations are in milliseconds. A library result other than
/// 0 throws QuendaException with the library's words; a refused setting throws
/// ArgumentException or InvalidOperationException. Like the library's channel, one object
/// is meant for one thread at a time.</summary>
public sealed partial class Channel : IDisposable {
    readonly short number;
    bool disposed;
    int slave;
    // The options this object changed, with the values they had before: Dispose restores
    // them, so the next holder of the number finds the library's own.
    readonly Dictionary<int, int> changedOptions = new Dictionary<int, int>();
    readonly List<Item> items = new List<Item>();

    Channel(int? channel, int slave) {
        number = ChannelNumbers.Claim(channel);
        Slave = slave;
    }

    /// <summary>A channel to a Modbus TCP slave at host:port, not yet open. timeoutMs: how
    /// long one attempt waits for the answer; retries: attempts per request; retryDelayMs:
    /// the pause between attempts and after each polled block. An exception answer throws at
    /// once (QUENDA_OPTION_EXCEPTIONS), as other Modbus packages do.</summary>
    public static Channel Tcp(string host, int port = 502, int slave = 1, int timeoutMs = 1000,
                              int retries = 3, int retryDelayMs = 50, int? channel = null) {
        return Made(channel, slave,
                    ch => ch.SetParam(Native.QUENDA_TRANSPORT_TCP, host, port, timeoutMs,
                                      retryDelayMs, retries));
    }

    /// <summary>A channel on the serial device (e.g. /dev/ttyUSB0, COM3), not yet open.
    /// The timing arguments are those of Tcp.</summary>
    public static Channel Serial(string device, int baud = 19200, Parity parity = Parity.Even,
                                 int dataBits = 8, StopBits stopBits = StopBits.One,
                                 SerialFraming framing = SerialFraming.Rtu,
                                 FlowControl flowControl = FlowControl.None, int slave = 1,
                                 int timeoutMs = 1000, int retries = 3, int retryDelayMs = 50,
                                 int? channel = null) {
        if (dataBits < 5 || dataBits > 8)
            throw new ArgumentOutOfRangeException("dataBits", dataBits, "5..8");
        return Made(channel, slave, ch => {
            if (!Native.QUENDA_SetComm(ch.number, 1, (short)framing, baud, (byte)parity,
                                       (byte)dataBits, (byte)stopBits, (short)flowControl))
                throw new ArgumentException("the library refused the serial settings (baud " +
                                            baud + ")");
            if (!Native.QUENDA_SetCommDevice(ch.number, device))
                throw new ArgumentException("the library refused the serial device " + device);
            ch.SetParam(Native.QUENDA_TRANSPORT_SERIAL, "", 0, timeoutMs, retryDelayMs, retries);
        });
    }

    static Channel Made(int? channel, int slave, Action<Channel> configure) {
        var ch = new Channel(channel, slave);
        try {
            // A number used before in this process may still carry another's settings.
            ch.Close();
            Native.QUENDA_ClearItems(ch.number);
            Native.QUENDA_SetTrace(ch.number, null, IntPtr.Zero);
            configure(ch);
            ch.SetOption(Native.QUENDA_OPTION_EXCEPTIONS, 1);
            return ch;
        } catch {
            ch.Dispose();
            throw;
        }
    }

    void SetParam(int transport, string host, int port, int timeoutMs, int retryDelayMs,
                  int retries) {
        if (retries < 1 || retries > short.MaxValue)
            throw new ArgumentOutOfRangeException("retries", retries, "1..32767");
        if (!Native.QUENDA_SetParam(number, (short)transport, host, port, timeoutMs, retryDelayMs,
                                    (short)retries))
            throw new ArgumentException("channel " + number + ": the library refused the " +
                                        "settings (host, port, time-out or retry delay)");
    }

    /// <summary>The library's channel number.</summary>
    public short Number {
        get {
            if (disposed) throw new ObjectDisposedException("Channel " + number);
            return number;
        }
    }

    /// <summary>The slave that direct requests and new items use unless told
    /// otherwise.</summary>
    public int Slave {
        get { return slave; }
        set { slave = Checked16("slave", value, 0, 255); }
    }

    // -- connection ------------------------------------------------------------------------

    /// <summary>Opens the line; on TCP waits up to timeoutMs for the connection. A refused
    /// connection throws QuendaException (111: refused), none in time TimeoutException, a
    /// serial device that cannot be opened IOException.</summary>
    public void Open(int timeoutMs = 5000) {
        var waited = Stopwatch.StartNew();
        if (!Native.QUENDA_OpenComm(Number)) {
            int code = Native.QUENDA_ErrorCode(number);
            if (code != 0) throw new QuendaException(code, "Open");
            throw new IOException("channel " + number + ": the line could not be opened (no " +
                                  "such device, or no access)");
        }
        while (!Native.QUENDA_IsOpened(number)) {
            int code = Native.QUENDA_ErrorCode(number);
            if (code != 0 || waited.ElapsedMilliseconds >= timeoutMs) {
                Native.QUENDA_CloseComm(number);
                if (code != 0) throw new QuendaException(code, "Open");
                throw new TimeoutException("channel " + number + ": no connection within " +
                                           timeoutMs + " ms");
            }
            Thread.Sleep(10);
        }
    }

    /// <summary>Stops polling and closes the line; items and settings stay.</summary>
    public void Close() {
        Native.QUENDA_StopComm(Number);
        Native.QUENDA_CloseComm(number);
    }

    public bool IsOpen {
        get { return Native.QUENDA_IsOpened(Number); }
    }

    // -- polling ---------------------------------------------------------------------------

    /// <summary>Adds an item to the poll table (only while the channel is closed and
    /// stopped). type: Bool for coils and inputs, UInt16 for registers unless told; Float,
    /// Int32 and UInt32 span two registers, Double, Int64 and UInt64 four, Text the given
    /// number of registers. Page 0 is on every page.</summary>
    public Item AddItem(int address, Area area = Area.HoldingRegisters, ItemType? type = null,
                        int registers = 0, int page = 0, Access access = Access.Cyclic,
                        int? slave = null) {
        ItemType itemType = type ?? (area <= Area.DiscreteInputs ? ItemType.Bool : ItemType.UInt16);
        int span = Item.SpanOf(itemType, registers);
        int itemSlave = slave == null ? Slave : Checked16("slave", slave.Value, 0, 255);
        Checked16("address", address, 1, 65536 - span);
        if (IsOpen || Started)
            throw new InvalidOperationException(
                "items can only be added while the channel is closed and stopped");
        int first = -1;
        for (int offset = 0; offset < span; offset++) {
            int index = Native.QUENDA_AddItem(number, (short)page, (short)itemSlave, (short)area,
                                              unchecked((short)(address + offset)), (short)access);
            if (index < 0)
                throw new ArgumentException("channel " + number + ": the library refused the " +
                                            "item (page, slave, area, address or access)");
            first = offset == 0 ? index : first;
        }
        var item = new Item(this, first, itemType, span, address, area);
        items.Add(item);
        return item;
    }

    public IList<Item> Items {
        get { return items.AsReadOnly(); }
    }

    /// <summary>Starts the worker that polls the active page.</summary>
    public void Start() {
        if (!Native.QUENDA_StartComm(Number))
            throw new InvalidOperationException("channel " + number + " is already started");
    }

    /// <summary>Stops the worker; returns when it has ended.</summary>
    public void Stop() { Native.QUENDA_StopComm(Number); }

    public bool Started {
        get { return Native.QUENDA_IsStarted(Number); }
    }

    /// <summary>Whether the last polled block succeeded.</summary>
    public bool OnLine {
        get { return Native.QUENDA_IsOnLine(Number); }
    }

    public int ActivePage {
        get { return Native.QUENDA_GetActivePage(Number); }
        set {
            if (!Native.QUENDA_SetActivePage(Number, (short)Checked16("page", value, 0, 32767)))
                throw new ArgumentException("the library refused page " + value);
        }
    }

    /// <summary>The last error of polling or of the connection, 0 for none.</summary>
    public int ErrorCode {
        get { return Native.QUENDA_ErrorCode(Number); }
    }

    /// <summary>ErrorCode as an exception (not thrown), null for none.</summary>
    public QuendaException LastError {
        get {
            int code = ErrorCode;
            return code == 0 ? null : Failure(code, "Poll");
        }
    }

    public void ClearError() { Native.QUENDA_ClearError(Number); }

    /// <summary>Errors counted since the last open or start.</summary>
    public int ErrorCount {
        get { return Native.QUENDA_ErrorCount(Number); }
    }

    /// <summary>The last poll cycle's duration in milliseconds.</summary>
    public int CycleTimeMs {
        get { return Native.QUENDA_ElapsedTime(Number); }
    }

    // -- options and trace -----------------------------------------------------------------

    /// <summary>Sets a channel option (Native.QUENDA_OPTION_...); refused while
    /// started.</summary>
    public void SetOption(int option, int value) {
        int before = Native.QUENDA_GetOption(Number, option);
        if (Native.QUENDA_SetOption(number, option, value) != 1)
            throw new ArgumentException("the library refused option " + option + " = " + value +
                                        " on channel " + number + " (unknown, out of range, " +
                                        "or the channel is started)");
        if (!changedOptions.ContainsKey(option)) changedOptions[option] = before;
    }

    public int GetOption(int option) {
        int value = Native.QUENDA_GetOption(Number, option);
        if (value < 0) throw new ArgumentException("no option " + option);
        return value;
    }

    /// <summary>Calls trace(direction, bytes, timeUs) for every frame sent
    /// (QUENDA_TRACE_SENT) and every chunk received, on the thread doing the exchange; null
    /// turns it off. Refused while started. An exception the trace throws is kept in
    /// TraceError: it cannot travel through the library.</summary>
    public void SetTrace(Action<int, byte[], long> trace) {
        QUENDA_TraceCallback callback = null;
        if (trace != null)
            callback = (context, direction, bytes, length, timeUs) => {
                try {
                    var data = new byte[length];
                    Marshal.Copy(bytes, data, 0, length);
                    trace(direction, data, timeUs);
                } catch (Exception error) {
                    TraceError = error;
                }
            };
        if (!Native.QUENDA_SetTrace(Number, callback, IntPtr.Zero))
            throw new InvalidOperationException("channel " + number +
                                                ": no trace change while started");
        ChannelNumbers.KeepTrace(number, callback);
    }

    public Exception TraceError { get; private set; }

    // -- end -------------------------------------------------------------------------------

    public void Dispose() {
        End();
        GC.SuppressFinalize(this);
    }

    // A channel dropped without Dispose still stops its worker and closes its line.
    ~Channel() { End(); }

    void End() {
        if (disposed) return;
        disposed = true;
        Native.QUENDA_StopComm(number);
        Native.QUENDA_CloseComm(number);
        Native.QUENDA_SetTrace(number, null, IntPtr.Zero);
        // Without items, so that the addresses option may go back too.
        Native.QUENDA_ClearItems(number);
        foreach (var option in changedOptions)
            Native.QUENDA_SetOption(number, option.Key, option.Value);
        ChannelNumbers.Release(number);
    }

    public override string ToString() {
        return "Channel " + number + (disposed ? " (disposed)" : IsOpen ? " (open)" : "");
    }

    internal QuendaException Failure(int code, string operation) {
        return new QuendaException(code, operation, Native.QUENDA_GetLastException(number));
    }

    static int Checked16(string name, int value, int low, int high) {
        if (value < low || value > high)
            throw new ArgumentOutOfRangeException(name, value, low + ".." + high);
        return value;
    }
}

}
