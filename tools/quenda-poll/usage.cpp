/*
 * Builds the one help text of the tool, joining fixed passages with the words that differ between
 * platforms. PollUsage takes the DEVICE lines from DeviceHelp and the device in two of the
 * examples from ExampleDevice, so whichever serial probe source is compiled in decides what the
 * user reads, and no platform switch is needed here. The text is assembled on the first call and
 * kept; later calls return the same characters. Nothing is parsed here: the wording has to be kept
 * in step by hand with the options structure and the parser.
 */
#include <string>

#include "poll_options.h"
#include "serial_probe.h"

// The defaults in the text are typed in, not read from tagPollOptions, so a change there needs the
// same change here: port 502, 19200 baud, even parity, 1000 ms for the time-out, 3 attempts, and
// the lower limit of 10 ms for -l, which is MinimumIntervalMs. The same holds for the register
// widths, which TypeWidth and ValueOffset work out: with -T uint16,float,uint16 from reference 1
// the values start at 1, 2 and 4, because the float takes two registers. The --mask-write example
// turns a register of 0xFFFF into 0x00F7: 0x00F2 from the AND, 0x0005 from the OR.
const char* PollUsage() {
    // The raw strings carry the delimiter TEXT because the help itself contains a closing
    // parenthesis followed by a quote, after the word stale, which would end a plain raw string
    // there. Line breaks and blanks inside them are printed as they stand, so the first words
    // follow the opening parenthesis directly and the columns are aligned by hand. The std::string
    // around DeviceHelp makes the first + a string operation; two character pointers cannot be
    // added. DeviceHelp must end with a line break, since the -b line follows it at once, while
    // ExampleDevice must not, as its name ends a command line whose break comes from the next
    // passage.
    static const std::string text = R"TEXT(usage: quenda-poll [options] HOST|DEVICE [VALUE...]
       quenda-poll --simulate [options] [VALUE...]

A command-line Modbus master on the QUENDA library. Without values it polls the target
and shows the values live (a table redrawn in place on a terminal, one line per poll
otherwise, or CSV with --csv); with -1 it reads once; values after the target are
written once. The letters it shares with mbpoll mean what they mean there.

Transport:
  -m, --transport T      tcp (default), rtu or ascii; rtu or ascii with a HOST: serial
                         frames on a TCP socket, as a serial-to-Ethernet gateway passes
                         them; enc: RTU over TCP, as another common tool names it
  HOST                   for tcp (and rtu, ascii, enc through a gateway): host name or
                         address of the slave
  -p, --port N           TCP port (default 502)
)TEXT" + std::string(DeviceHelp()) + R"TEXT(  -b, --baud N           baud rate (default 19200)
  -P, --parity P         even (default), odd, none, mark or space
  -d, --data-bits N      7 or 8 (default 8)
  -s, --stop-bits N      1 (default) or 2
      --rs485            the serial driver's RS-485 mode, RTS on while sending (on
                         Windows RTS raised for each write)

Request:
  -a, --slave N[,N...]   slave (unit) address 0..247, on Modbus TCP 0..255 (default 1);
                         a list such as 1,2,5:9 reads (and polls) each slave in turn
  -t, --area A[:T]       0 or coils, 1 or discrete, 3 or input, 4 or holding (default);
                         :T a type for registers, e.g. 4:float, 3:int
  -r, --address N        first reference, 1-based, 1..65535 (default 1)
  -0                     references are 0-based (as on the wire, 0..65534), also when
                         shown
  -c, --count N          number of values (default 1; 10 with --simulate); with the type
                         string the number of registers of the one text
  -T, --type T[,T...]    uint16 (default for registers), int16, hex, int32 (or int),
                         uint32, int64, uint64, float, double, string, or bool (coils and
                         discrete inputs); 32-bit types span 2 registers and 64-bit ones
                         4, the lowest address holding the least significant 16 bits; a
                         string holds two characters a register, the first in the high
                         byte; a list gives the values their types in turn, the last for
                         the rest: -T uint16,float,uint16
  -B                     big-endian word order: the highest word first (32- and 64-bit)
      --byte-swap        the two bytes of each register swapped (in values of several
                         registers and in strings)
      --order O          the byte order as device manuals name it for a float A B C D:
                         CDAB (default), ABCD (-B), BADC (-B --byte-swap), DCBA
                         (--byte-swap)
  -o, --timeout S        answer time-out of one attempt, and of the TCP connection, in
                         seconds, 0.01 to 10 (default 1)
      --timeout-ms MS    the answer time-out in milliseconds (1..60000)
  -n, --attempts N       attempts per request (default 3)
      --retry-delay MS   pause between attempts and after each polled block (default 10)
      --connect-timeout MS  how long to wait for a TCP connection (default 5000, or -o)
      --no-reconnect     a lost line stays lost (by default the live poll opens it again
                         every second, and a TCP slave silent for 3 blocks counts as lost)
      --skip N           a slave whose block gets no answer is left out of the next N
                         poll cycles (0..1000, default 0), then asked once: one dead slave
                         on a shared bus no longer slows the others
      --in-flight N      Modbus TCP: up to N read blocks (1..16, default 1) sent before
                         their answers are awaited, each with its own transaction id: a
                         poll of many blocks over a slow link takes about one round trip

Other requests (one slave, once):
  -u, --report-slave-id  report slave id (function 17): the id, the run indicator and the
                         device's further data
      --identify         device identification (function 43/14), basic objects, printed
                         as names and values: VendorName, ProductCode, ...
      --identify-level L basic, regular, extended (every object the device has) or the
                         number of one object; implies --identify
      --mask-write AND,OR  mask write of register -r (function 22): it becomes
                         (value AND AND) OR (OR AND NOT AND), e.g. 0x00F2,0x0025
      --read-write N     read/write multiple registers (function 23): the values given
                         after the target are written from register N, then -c values of
                         -T from -r are read in the same request

Run:
  -1, --once             read once with a direct request and print "[address]: value"
  -l, -i, --interval MS  the poll rate: a poll cycle starts every MS ms (10..60000,
                         default 1000), and the live display follows each cycle
      --csv              values as CSV: seconds,online,error,errors,cycle_ms,values (a
                         row per cycle, or one with -1)
      --trace            print every frame sent and every chunk received to standard
                         error, in hex with a timestamp in seconds
  -q, --quiet            values only: no connection lines, no status, no write report
      --simulate         start quenda-sim in the background (a free loopback port, or a
                         pseudo-terminal for rtu/ascii) and use it as the target
      --duration S       stop after S seconds (default: until Ctrl-C, which abandons a
                         request still waiting for its answer; a second Ctrl-C ends at
                         once)
  -V, --version          the version
  -h, --help             this text

mbpoll's -W (function 16 for one register) is not available: the library writes one
register with function 6.

Every library code is shown with its meaning, e.g.
  4120: no valid answer from slave 1 within 1000 ms after 3 attempts (time-out,
  exception or malformed answer)
  4140: exception 2: illegal data address from slave 1 (function 3)
A slave that answers with an exception is on-line: the status says "the slave refuses",
and the refused block is asked for again at the poll rate. A write to slave 0 on a
serial line is a broadcast: sent once, and no answer awaited; on TCP unit 0 is a slave
like any other. After a recovery the status names the "last error".
Values never read show as "-"; values read before but not confirmed now as "(stale)".
Exit status: 0 success (live poll: on-line at the end, nothing refused), 1 a Modbus or
connection error, 2 bad arguments.

Examples:
  quenda-poll --simulate --duration 10
  quenda-poll -t 4 -r 100 -c 5 192.168.1.20
  quenda-poll -1 -t 3:float -r 11 -p 5020 127.0.0.1
  quenda-poll -m rtu -b 9600 -P none -a 17 -t 0 -c 16 )TEXT" +
                                    ExampleDevice() + R"TEXT(
  quenda-poll -r 10 -p 5020 127.0.0.1 1 2 3        (write 1 2 3 to registers 10..12)
  quenda-poll -t 0 -r 5 -p 5020 127.0.0.1 on off   (write coils 5 and 6)
  quenda-poll -t 4:float -r 20 -p 5020 127.0.0.1 -- -1.5   (write a float)
  quenda-poll -1 --trace -p 5020 127.0.0.1
  quenda-poll -1 -B -t 3:float -r 40001 -c 3 192.168.1.30   (a meter's input registers)
  quenda-poll -m enc -a 17 -1 -r 100 192.168.1.40   (RTU through a serial gateway)
  quenda-poll -a 1,2,5:9 --skip 10 -m rtu )TEXT" +
                                    ExampleDevice() + R"TEXT(
  quenda-poll --identify -p 5020 127.0.0.1
)TEXT";
    // The pointer refers to the static string's own buffer, so it stays valid after the return and
    // until static objects are destroyed at exit; the caller must not free it. Were the string an
    // ordinary local, the pointer would dangle as soon as the function ended. The string is const,
    // so no later change can move its buffer, and the language lets one thread alone build it if
    // several make the first call together. DeviceHelp and ExampleDevice are therefore asked only
    // during that first call, and their results are copied into the text.
    return text.c_str();
}
