// The declarations and the Channel wrapper in use, against quenda-sim (started by
// live_test.py with sim-memory.txt and exception 2 at 9000..9010).
// Usage: ChannelTest HOST PORT CLOSED_PORT DEVICE: CLOSED_PORT a loopback port nothing
// listens on, DEVICE the pseudo-terminal of an RTU quenda-sim (19200 baud, even parity).
using System;
using System.Collections.Generic;
using System.Linq;
using System.Text;
using System.Threading;
using Quenda;

static class ChannelTest {
    static string host;
    static int port, closedPort;
    static string device;
    static int failures;

    static void Case(string name, Action body) {
        try {
            body();
            Console.WriteLine("ok   " + name);
        } catch (Exception error) {
            failures++;
            Console.WriteLine("FAIL " + name + ": " + error);
        }
    }

    static void Equal<T>(T expected, T actual, string what) {
        if (!EqualityComparer<T>.Default.Equals(expected, actual))
            throw new Exception(what + ": expected " + expected + ", got " + actual);
    }

    static void Same<T>(T[] expected, T[] actual, string what) {
        Equal(string.Join(",", expected), string.Join(",", actual), what);
    }

    static TException Throws<TException>(Action body)
        where TException : Exception {
        try {
            body();
        } catch (TException error) {
            return error;
        }
        throw new Exception("no " + typeof(TException).Name);
    }

    // Every 10 ms, for 5 s at most.
    static void WaitFor(Func<bool> condition, string what) {
        for (int i = 0; i < 500; i++) {
            if (condition()) return;
            Thread.Sleep(10);
        }
        throw new Exception("timed out waiting for " + what);
    }

    static Channel Opened(int? channel = null) {
        var ch = Channel.Tcp(host, port, timeoutMs: 100, retries: 1, channel: channel);
        ch.Open();
        return ch;
    }

    static void DirectRequests() {
        using (var ch = Opened()) {
            ch.WriteRegisters(200, new ushort[] { 1, 0xFFFF, 0x8000 });
            Same(new ushort[] { 1, 0xFFFF, 0x8000 }, ch.ReadHoldingRegisters(200, 3), "registers");
            Same(new ushort[] { 10020, 10021 }, ch.ReadInputRegisters(20, 2), "input registers");
            ch.WriteCoils(300, new[] { true, false, true });
            Same(new[] { true, false, true }, ch.ReadCoils(300, 3), "coils");
            Same(new[] { true, false, true }, ch.ReadDiscreteInputs(1, 3), "discrete inputs");
        }
    }

    static void SerialLine() {
        using (var ch = Channel.Serial(device, 19200, Parity.Even, timeoutMs: 200, retries: 1)) {
            ch.Open();
            Same(new ushort[] { 10020, 10021 }, ch.ReadInputRegisters(20, 2), "input registers");
            ch.WriteRegister(60, 0xFFFE);
            Same(new ushort[] { 0xFFFE }, ch.ReadHoldingRegisters(60, 1), "register");
        }
        using (var ch = Channel.Serial(device + "-missing")) {
            Throws<System.IO.IOException>(() => ch.Open());
        }
    }

    static void Failures() {
        using (var ch = Opened()) {
            var silent = Throws<QuendaException>(() => ch.ReadHoldingRegisters(1, 1, slave: 2));
            Equal(4120, silent.Code, "no answer");
            Equal(true, silent.Words.StartsWith("no valid answer from the slave"), silent.Words);
            var refused = Throws<QuendaException>(() => ch.ReadHoldingRegisters(9000, 2));
            Equal(4140, refused.Code, "exception answer");
            Equal(3, refused.Function, "function of the exception answer");
            Equal(2, refused.ExceptionCode, "exception code");
            Throws<ArgumentOutOfRangeException>(() => ch.ReadCoils(70000, 1));
        }
        using (var ch = Channel.Tcp("127.0.0.1", closedPort)) {
            var error = Throws<QuendaException>(() => ch.Open());
            Equal(111, error.Code, "connection to a closed port");
            Equal(QuendaException.WordsOf(111), error.Words, "the library's words");
        }
    }

    static void Polling() {
        using (var ch = Channel.Tcp(host, port, timeoutMs: 100, retries: 1)) {
            var pi = ch.AddItem(11, type: ItemType.Float);
            var e = ch.AddItem(13, type: ItemType.Double);
            var coil = ch.AddItem(9, Area.Coils);
            var negative = ch.AddItem(400, type: ItemType.Int32);
            var wide = ch.AddItem(402, type: ItemType.Int64);
            var big = ch.AddItem(406, type: ItemType.UInt64);
            var text = ch.AddItem(410, type: ItemType.Text, registers: 4);
            ch.Open();
            ch.Start();
            WaitFor(() => ch.Items.All(item => item.Valid), "the first round");
            Equal(3.14159274f, pi.Float, "float");
            Equal(2.718281828459045, e.Double, "double");
            Equal(true, coil.Boolean, "coil 9");
            Equal(-123456789, negative.Int32, "int32");
            Equal(-1234567890123L, wide.Int64, "int64");
            Equal(12345678901234567890UL, big.UInt64, "uint64");
            Equal("Meter 7", text.Text, "text");
            coil.Boolean = false;
            wide.Value = long.MinValue + 1;
            text.Text = "Zähler";
            WaitFor(() => ch.Items.All(item => item.Valid) && !coil.Boolean &&
                          text.Text == "Zähler" && wide.Int64 == long.MinValue + 1,
                    "the written values read back");
            Equal(ItemState.Valid, wide.State, "state");
            Throws<InvalidOperationException>(() => { var v = coil.Float; });
            ch.Stop();
            Same(new ushort[] { 0x5AE4, 0x686C, 0x6572, 0 }, ch.ReadHoldingRegisters(410, 4),
                 "Latin-1 text, the first character in the high byte");
        }
    }

    static void ItemRecord() {
        using (var ch = Channel.Tcp(host, port)) {
            short n = ch.Number;
            Equal(0, Native.QUENDA_AddItem(n, 0, 1, 3, 1, 2), "index");
            var sent = new tagMBusItemDef { Page = 32767, Slave = 247, Area = 4, Address = 10000,
                                            Access = 1 };
            Equal(true, Native.QUENDA_SetItem(n, 0, sent), "set by value");
            tagMBusItemDef back;
            Equal(true, Native.QUENDA_GetItem(n, 0, out back), "get by reference");
            Equal(sent, back, "the record back");
            Equal(false, Native.QUENDA_SetItem(n, 1, sent), "set a missing index");
            Equal(false, Native.QUENDA_GetItem(n, -1, out back), "get a missing index");
        }
    }

    static void Trace() {
        var frames = new List<string>();
        long lastUs = 0;
        using (var ch = Opened()) {
            ch.SetTrace((direction, bytes, timeUs) => {
                lock (frames) {
                    frames.Add(direction + ":" + BitConverter.ToString(bytes));
                    Equal(true, timeUs >= lastUs, "a monotonic time");
                    lastUs = timeUs;
                }
            });
            // Whatever the host drops, the wrapper keeps the delegate the library calls.
            GC.Collect();
            GC.WaitForPendingFinalizers();
            ch.ReadHoldingRegisters(7, 2);
            Equal(null, ch.TraceError, "trace error");
            lock (frames) {
                Equal(true, frames.Count >= 2, "frames seen: " + string.Join(" ", frames));
                // The request's MBAP header and PDU: unit 1, function 3, address 6, 2 registers.
                Equal(true,
                      frames[0].StartsWith("0:") &&
                          frames[0].EndsWith("-00-00-00-06-01-03-00-06-00-02"),
                      "the request sent: " + frames[0]);
                Equal(true, frames.Skip(1).All(f => f.StartsWith("1:")), "the answer");
            }
        }
    }

    static void ExtensionRequests() {
        using (var ch = Opened()) {
            short n = ch.Number;
            var read = new ushort[2];
            Equal(0,
                  Native.QUENDA_ReadWriteRegisters(n, 1, 500, 2, read, 4, 500, 2,
                                                   new ushort[] { 0xBEEF, 7 }),
                  "read/write registers");
            Same(new ushort[] { 0xBEEF, 7 }, read, "read after the write");
            Equal(0, Native.QUENDA_MaskWriteRegister(n, 1, 500, 0xFF00, 0x00A5), "mask write");
            Same(new ushort[] { 0xBEA5 }, ch.ReadHoldingRegisters(500, 1), "masked register");
            ushort echo;
            Equal(0, Native.QUENDA_Diagnostics(n, 1, 0, 0xA55A, out echo), "diagnostics");
            Equal((ushort)0xA55A, echo, "echo");
            int length;
            Equal(22001, Native.QUENDA_ReportSlaveId(n, 1, new byte[1], 1, out length),
                  "a buffer too small");
            var data = new byte[length];
            Equal(0, Native.QUENDA_ReportSlaveId(n, 1, data, data.Length, out length), "slave id");
            Equal(true, Encoding.ASCII.GetString(data).Contains("quenda-sim"),
                  "the slave's text: " + Encoding.ASCII.GetString(data));
        }
    }

    static void Numbers() {
        var first = Opened();
        short number = first.Number;
        first.SetOption(Native.QUENDA_OPTION_BUSY_PAUSE, 5);
        using (var second = Channel.Tcp(host, port)) {
            Equal(true, second.Number != number, "a free number for the second");
            Throws<InvalidOperationException>(() => Channel.Tcp(host, port, channel: number));
        }
        first.Dispose();
        Equal(false, Native.QUENDA_IsOpened(number), "closed by Dispose");
        Equal(1, Native.QUENDA_GetOption(number, Native.QUENDA_OPTION_BUSY_PAUSE),
              "the option back at the library's own");
        Equal(0, Native.QUENDA_GetOption(number, Native.QUENDA_OPTION_EXCEPTIONS),
              "the wrapper's exceptions option undone");
        Throws<ObjectDisposedException>(() => first.Open());
        using (var again = Channel.Tcp(host, port, channel: number))
            Equal(number, again.Number, "the number free again");
    }

    static int Main(string[] args) {
        host = args[0];
        port = int.Parse(args[1]);
        closedPort = int.Parse(args[2]);
        device = args[3];
        Case("direct requests write and read back", DirectRequests);
        Case("a serial line on a pseudo-terminal", SerialLine);
        Case("failures are exceptions with the library's words", Failures);
        Case("a polling round reads and writes typed values", Polling);
        Case("the item record goes by value and comes back by reference", ItemRecord);
        Case("the trace delegate sees each frame, also after a collection", Trace);
        Case("the extensions' buffers, masks and out values", ExtensionRequests);
        Case("channel numbers are held until Dispose, which restores the options", Numbers);
        return failures == 0 ? 0 : 1;
    }
}
