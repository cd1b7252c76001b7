// Direct requests and one polling round with the Channel wrapper.
// Build: mcs -out:Example.exe *.cs (in bindings/dotnet)
// Run:   mono Example.exe HOST PORT (libquenda.so on the loader's path; on Windows
//        QUENDA.dll next to Example.exe, in a 32-bit process), against e.g.
//        quenda-sim --port 5020 --static
using System;
using System.Linq;
using System.Threading;
using Quenda;

static class Example {
    // Asks every 20 ms, for 5 s at most.
    static void WaitFor(Func<bool> condition) {
        for (int i = 0; i < 250 && !condition(); i++)
            Thread.Sleep(20);
    }

    static string List<T>(T[] values) {
        return "[" + string.Join(", ", values.Select(v => v.ToString().ToLowerInvariant())) + "]";
    }

    static int Main(string[] args) {
        if (args.Length != 2) {
            Console.Error.WriteLine("usage: Example HOST PORT");
            return 2;
        }
        using (var channel = Channel.Tcp(args[0], int.Parse(args[1]), timeoutMs: 250, retries: 2)) {
            // Items are defined while the channel is closed; the worker polls them once started.
            Item pi = channel.AddItem(11, type: ItemType.Float); // registers 11 and 12
            Item register = channel.AddItem(50);
            Item coil = channel.AddItem(9, Area.Coils);

            channel.Open(); // waits for the TCP connection (5 s at most)
            Console.WriteLine("input registers 20..23: " + List(channel.ReadInputRegisters(20, 4)));
            Console.WriteLine("discrete inputs 1..6: " + List(channel.ReadDiscreteInputs(1, 6)));
            channel.WriteRegisters(100, new ushort[] { 10, 20, 30 });
            Console.WriteLine("registers 100..102: " + List(channel.ReadHoldingRegisters(100, 3)));
            try {
                channel.ReadHoldingRegisters(1, 1, slave: 2); // nobody answers as slave 2
            } catch (QuendaException error) {
                Console.WriteLine("slave 2: " + error.Message);
            }

            channel.Start();
            WaitFor(() => channel.Items.All(item => item.Valid)); // the first poll round
            Console.WriteLine("float at 11: {0:F5}, register 50: {1}, coil 9: {2}", pi.Float,
                              register.UInt16, coil.Boolean);
            register.UInt16 = 4242; // the worker writes it in its next cycle, then reads it
            WaitFor(() => register.Valid && register.UInt16 == 4242);
            Console.WriteLine("register 50 after writing 4242: " + register.UInt16);
            Console.WriteLine("on-line: {0}, errors: {1}", channel.OnLine, channel.ErrorCount);
        }
        return 0;
    }
}

// clang-format off
/* Expected output:
input registers 20..23: [10020, 10021, 10022, 10023]
discrete inputs 1..6: [true, false, true, false, true, false]
registers 100..102: [10, 20, 30]
slave 2: ReadHoldingRegisters (slave 2): 4120: no valid answer from the slave within the time-out after every attempt (time-out, exception or malformed answer)
float at 11: 3.14159, register 50: 50, coil 9: True
register 50 after writing 4242: 4242
on-line: True, errors: 0
*/
// clang-format on
