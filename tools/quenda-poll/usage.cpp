#include "poll_options.h"

const char* PollUsage() {
    return R"(usage: quenda-poll [options] HOST|DEVICE [VALUE...]
       quenda-poll --simulate [options]

A command-line Modbus master on the QUENDA library. Without values it polls the target
and shows the values live (a table redrawn in place on a terminal, one line per refresh
otherwise, or CSV with --csv); with --once it reads once; values after the target are
written once. Addresses are 1-based (1..10000), as in the library.

Transport:
  -m, --transport T      tcp (default), rtu or ascii
  HOST                   for tcp: host name or address of the slave
  -p, --port N           TCP port (default 502)
  DEVICE                 for rtu/ascii: serial device path, e.g. /dev/ttyUSB0 or
                         /dev/ttyS0; a plain number n means /dev/ttyS<n-1>
  -b, --baud N           baud rate (default 19200)
  -P, --parity P         none (default), even, odd, mark or space
  -d, --data-bits N      7 or 8 (default 8)
  -s, --stop-bits N      1 (default) or 2

Request:
  -a, --slave N          slave (unit) address 0..247 (default 1)
  -t, --area A           coils, discrete, holding (default) or input
  -r, --address N        first address, 1-based (default 1)
  -c, --count N          number of values (default 1; 10 with --simulate)
  -T, --type T           uint16 (default for registers), int16, float, double, or bool
                         (coils and discrete inputs); float spans 2 registers and double
                         4, the lowest address holding the least significant 16 bits
  -o, --timeout MS       answer time-out of one attempt (default 1000)
  -n, --attempts N       attempts per request (default 3)
      --retry-delay MS   pause between attempts and after each polled block (default 50)
      --connect-timeout MS  how long to wait for a TCP connection (default 5000)

Run:
  -1, --once             read once with a direct request and print "[address]: value"
  -i, --interval MS      refresh period of the live display (default 1000)
      --csv              live values as CSV: seconds,online,error,errors,cycle_ms,values
      --trace            print every frame sent and every chunk received, in hex with a
                         timestamp in seconds
      --simulate         start quenda-sim in the background (a free loopback port, or a
                         pseudo-terminal for rtu/ascii) and use it as the target
      --duration S       stop after S seconds (default: until Ctrl-C)
  -h, --help             this text

Every library code is shown with its meaning, e.g.
  4120: no valid answer from slave 1 within 1000 ms after 3 attempts (time-out,
  exception or malformed answer)
Exit status: 0 success (live poll: on-line at the end), 1 a Modbus or connection error,
2 bad arguments.

Examples:
  quenda-poll --simulate --duration 10
  quenda-poll -r 100 -c 5 192.168.1.20
  quenda-poll --once -t input -T float -r 11 -c 2 -p 5020 127.0.0.1
  quenda-poll -m rtu -b 9600 -P even -a 17 -t coils -c 16 /dev/ttyUSB0
  quenda-poll -r 10 -p 5020 127.0.0.1 1 2 3        (write 1 2 3 to registers 10..12)
  quenda-poll -t coils -r 5 -p 5020 127.0.0.1 on off (write coils 5 and 6)
  quenda-poll -T float -r 20 127.0.0.1 -- -1.5     (write a float)
  quenda-poll --once --trace -p 5020 127.0.0.1
)";
}
