#include "sim_options.h"

const char* SimUsage() {
    return R"(usage: quenda-sim [--tcp | --rtu | --ascii] [options]

A simulated Modbus slave for trying QUENDA hosts without hardware. It serves 65536 coils,
discrete inputs, holding registers and input registers (every wire address 0..65535)
with function codes 1-6, 8 (sub-functions 0 and 2), 15, 16, 17, 22, 23 and 43/14 (device
identification), and answers any other request with an exception response (illegal
function, illegal data address, illegal data value).

  --tcp               Modbus TCP (the default)
  --host NAME         address or name to listen on, IPv4 or IPv6 (default 127.0.0.1)
  --port N            TCP port (default 5020); 0 picks a free port, printed at start
  --tcp-framing F     the frames on the TCP socket: tcp (Modbus TCP, the default), rtu or
                      ascii, as a serial-to-Ethernet gateway passes them, with a serial
                      line's rules (slave 0 a broadcast, a bad checksum with --corrupt)
  --rtu, --ascii      serial framing, on --device or on a pseudo-terminal it creates
  --device PATH       serial device to serve on; without it the path of a new
                      pseudo-terminal is printed (open that path from the master)
  --baud N            serial speed (default 19200)
  --parity P          none, even, odd, mark or space (default even, as quenda-poll)
  --data-bits N       5..8 (default 8)
  --stop-bits N       1 or 2 (default 1)
  --slave LIST        slave (unit) ids it answers, 1..247, e.g. 1,2,5:9 (default 1);
                      each has its own memory; requests for any other id get no answer,
                      as on a real bus; on a serial line (and with --tcp-framing rtu or
                      ascii) writes to slave 0 (broadcast) change every slave's memory
                      and are never answered; on Modbus TCP unit 0 is the device itself,
                      answered by the first slave of the list
  --memory FILE       preset memory from FILE: one line per run of values,
                      "AREA ADDRESS VALUE...", AREA coils, discrete, holding or input
                      (or 0, 1, 4, 3 as mbpoll numbers them), ADDRESS 1..65536, VALUE
                      a bit or a 16-bit number; # starts a comment. In a register area
                      "AREA ADDRESS TYPE[:ORDER] VALUE..." stores typed values one after
                      another: TYPE float, int32, uint32 (2 registers), double, int64,
                      uint64 (4), or string (the rest of the line, two characters a
                      register, the first in the high byte, padded with a NUL when
                      odd); ORDER the bytes as device manuals name them for a float
                      A B C D: CDAB (the default: least significant word first, as
                      QUENDA's typed values), ABCD (most significant word first), BADC,
                      DCBA (the bytes of each register swapped; a string's too), e.g.
                        holding 100 float:ABCD 230.5 49.98
                        input 40001 uint64:ABCD 123456789012
                        holding 500 string Meter 7
  --vendor TEXT       device identification (function 43/14): VendorName (default
                      QUENDA)
  --product-code TEXT ProductCode (default quenda-sim)
  --revision TEXT     MajorMinorRevision (default 1.1)
  --object ID=TEXT    another object: ID 3..6 regular (3 VendorUrl, 4 ProductName,
                      default "QUENDA simulated slave", 5 ModelName, 6
                      UserApplicationName) or 0x80..0xFF extended (private); repeatable;
                      at most 244 characters each. Objects that do not fit in one answer
                      are sent with "more follows", as devices do
  --static            keep memory still (no moving values), for tests
  --log               print every request and answer frame as hex, and each fault
  --duration SECONDS  stop after this time (default: run until SIGINT or SIGTERM)

Faults on demand, for testing how a host copes:
  --delay MS[:JITTER] wait MS (plus 0..JITTER at random) before each answer
  --drop P            leave a request unanswered with probability P (0..1)
  --exception CODE[@FIRST:LAST]
                      answer with exception CODE instead (every request, or those
                      touching addresses FIRST..LAST, 1..65536)
  --corrupt P         send a bad checksum with probability P (Modbus TCP, which has
                      none: a wrong transaction id)

Memory (1-based addresses as QUENDA uses them):
  holding register a = a, input register a = 10000 + a (both modulo 65536), coil a on
  when a is a multiple of 3, discrete input a on when a is odd; except in both register
  areas:
  1 a counter (ten steps a second), 2-3 a float sine (period 10 s, amplitude 100),
  11-12 the float 3.14159274, 13-16 the double 2.718281828459045, each with its least
  significant word at the lowest address; coils 1-8 a walking bit and discrete inputs 1-8
  toggling once a second. With --static, registers 1-3 stay 0 and bits 1-8 keep the
  pattern. Presets from --memory are applied after the pattern; the moving addresses
  keep moving unless --static.

Examples:
  quenda-sim --port 0
  quenda-sim --rtu
  quenda-sim --ascii --device /dev/ttyUSB0 --baud 9600 --parity even --slave 17
  quenda-sim --host ::1 --slave 1,2,5:9 --exception 2@100:199 --log
  quenda-sim --port 0 --tcp-framing rtu --slave 17 --memory meter.txt
)";
}
