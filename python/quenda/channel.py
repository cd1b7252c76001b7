"""Channel: one of the library's 255 channels, configured for TCP or a serial line, with
direct requests, polled items and status."""
from __future__ import annotations

import ctypes
import os
import time
import weakref
from collections.abc import Callable, Iterable
from typing import Any, Union

from . import _checks, _registry, _serial_probe, options
from ._exports import TraceCallback
from ._library import library
from .codes import CodeContext, describe
from .device_requests import DeviceRequests
from .errors import QuendaError
from .items import VALUE_TYPES, Access, Area, Item, ValueType

PARITY = {"none": 0, "odd": 1, "even": 2, "mark": 3, "space": 4}
STOP_BITS = {1: 0, 1.5: 1, 2: 2}
FRAMING = {"ascii": 1, "rtu": 2}
FLOW_CONTROL = {"none": 0, "hardware": 1, "xonxoff": 2}
TRANSPORT_SERIAL, TRANSPORT_TCP = 1, 2
WIDE_ADDRESSES = "QUENDA_OPTION_WIDE_ADDRESSES"

Bit = Union[bool, int]
TraceFunction = Callable[[str, bytes, float], None]


def _direct_slave(name: str, value: Any) -> int:
    # The library checks 0..247 itself and answers with a code; here only what 16 bits carry.
    return _checks.integer(name, value, *_checks.INT16)


def _argument(address: int) -> int:
    """A 1-based address as its 16-bit argument carries it: 40001 is passed as -25535."""
    return address - 65536 if address > _checks.INT16[1] else address


def _serial_device(device: str | int) -> tuple[int, bytes | None, str]:
    """The port number and device path for SetComm and SetCommDevice (a path goes with port
    number 1, a port number with no path: the library's /dev/ttyS<n-1>), and the device's
    path."""
    if isinstance(device, int) and not isinstance(device, bool):
        number = _checks.integer("device", device, 1, 256)
        return number, None, f"/dev/ttyS{number - 1}"
    return 1, _checks.text("device", device), device


def _timing(timeout: float, retries: int, retry_delay: float) -> tuple[int, int, int]:
    return (_checks.milliseconds("timeout", timeout),
            _checks.milliseconds("retry_delay", retry_delay),
            _checks.integer("retries", retries, 1, _checks.INT16[1]))


def _checked_options(cdll: Any, values: dict[str, Any],
                     defaults: bool = True) -> dict[int, tuple[str, int]]:
    """The options as (number: (name, library value)); a new channel gets the package's
    defaults where the library has options and the caller named none."""
    has_options = hasattr(cdll, "QUENDA_SetOption")
    if defaults and has_options:
        values = {**options.PACKAGE_DEFAULTS, **values}
    values = options.expand(values)
    checked = {options.number(name): (name, options.encode(name, value))
               for name, value in values.items()}
    if checked and not has_options:
        raise NotImplementedError("this libquenda.so has no channel options "
                                  "(QUENDA_SetOption)")
    return checked


def _end_of_life(library: Any, number: int, generation: int, used: list[bool]) -> None:
    # A dropped object stops and closes what it opened, unless its number has a new holder.
    if used[0] and _registry.is_current(number, generation):
        library.QUENDA_StopComm(number)
        library.QUENDA_CloseComm(number)


class Channel(DeviceRequests):
    """One channel of the library, numbered 0..254.

    Make one with Channel.tcp(...) or Channel.serial(...), which reset the channel (stop,
    close, no items) and configure it; Channel(number) takes the channel as it is. The channel
    is a context manager: leaving the `with` block stops and closes it. Without a number, an
    object takes a free one. Channel numbers are process-wide and an object holds its number
    until it is closed or dropped: naming a number another live object holds raises
    RuntimeError, and an object whose number another one took after it was closed refuses
    to act.

    Durations are in seconds. A library result other than 0 raises QuendaError; a wrong type
    or an impossible value raises TypeError or ValueError before anything reaches the library.
    """

    def __init__(self, number: int | None = None, *, slave: int = 1) -> None:
        if number is not None:
            _checks.integer("channel", number, 0, _registry.CHANNELS - 1)
        self._tcp = False  # made by tcp(): unit ids up to 255 with wide addresses
        self._wide = False
        self.slave = slave
        self.library = library()
        self.items: list[Item] = []
        self._timeout_ms = 1000
        self._attempts = 3
        self._trace: Any = None  # the C callback, kept alive while the library holds it
        self._serial: tuple[str, str] | None = None  # device path, line settings in words
        self._used = [False]  # opened or started by this object (shared with the finalizer)
        self._number, self._generation = _registry.claim(self, number)
        # Known here, so that the address checks never ask the library.
        self._wide = (hasattr(self.library, "QUENDA_GetOption") and
                      self.library.QUENDA_GetOption(self._number,
                                                    options.NUMBERS[WIDE_ADDRESSES]) == 1)
        weakref.finalize(self, _end_of_life, self.library, self._number, self._generation,
                         self._used)

    @property
    def number(self) -> int:
        """The library's channel number, 0..254."""
        if not _registry.is_current(self._number, self._generation):
            raise _registry.stale_error(self._number)
        return self._number

    @property
    def slave(self) -> int:
        """The slave address that direct requests and new items use unless told otherwise."""
        return self._slave

    @slave.setter
    def slave(self, value: int) -> None:
        # Unit ids 248..255 (many TCP devices answer only 255) need wide_addresses on TCP.
        self._slave = _checks.integer("slave", value, 0, 255 if self._tcp and self._wide else 247)

    def _address(self, name: str, value: Any, span: int = 1) -> int:
        """A 1-based address of span registers in the range the channel takes: 1..10000, or
        1..65535 with wide_addresses."""
        last = (65536 if self._wide else _checks.ADDRESS[1] + 1) - span
        return _checks.integer(name, value, _checks.ADDRESS[0], last)


    # -- configuration ---------------------------------------------------------------------

    @classmethod
    def tcp(cls, host: str, port: int = 502, *, channel: int | None = None, slave: int = 1,
            timeout: float = 1.0, retries: int = 3, retry_delay: float = 0.05,
            **channel_options: Any) -> Channel:
        """A channel to a Modbus TCP slave at host:port, not yet open.

        timeout: how long one attempt waits for the answer; retries: attempts per request;
        retry_delay: pause between attempts and after each polled block; the keyword
        arguments of the channel options (see quenda.options.OPTIONS) may follow, and
        exceptions=True unless told otherwise. channel: the library's channel number, or a
        free one.
        """
        encoded = _checks.text("host", host)
        port = _checks.integer("port", port, 1, 65535)
        settings = _timing(timeout, retries, retry_delay)
        _checks.integer("slave", slave, 0, 255)
        values = _checked_options(library(), channel_options)
        ch = cls(channel)
        ch._tcp = True
        ch._reset()
        ch._set_param(TRANSPORT_TCP, encoded, port, *settings)
        ch._apply_options(values)
        ch.slave = slave  # with the options: 248..255 need wide_addresses
        return ch

    @classmethod
    def serial(cls, device: str | int, baud: int = 19200, parity: str = "even", *,
               data_bits: int = 8, stop_bits: float = 1, framing: str = "rtu",
               flow_control: str = "none", channel: int | None = None, slave: int = 1,
               timeout: float = 1.0, retries: int = 3, retry_delay: float = 0.05,
               **channel_options: Any) -> Channel:
        """A channel on a serial line, not yet open.

        device: a path such as "/dev/ttyUSB0", or a port number n for /dev/ttyS<n-1>;
        parity: even (as quenda-poll and quenda-sim), odd, none, mark, space; stop_bits: 1,
        1.5 or 2; framing: rtu or ascii; flow_control: none, hardware or xonxoff; the rest as
        for tcp().
        """
        com_number, path, device_path = _serial_device(device)
        line = (com_number, _checks.choice("framing", framing, FRAMING),
                _checks.integer("baud", baud, 1, _checks.INT32[1]),
                _checks.choice("parity", parity, PARITY),
                _checks.integer("data_bits", data_bits, 5, 8),
                _checks.choice("stop_bits", stop_bits, STOP_BITS),
                _checks.choice("flow_control", flow_control, FLOW_CONTROL))
        settings = _timing(timeout, retries, retry_delay)
        values = _checked_options(library(), channel_options)
        ch = cls(channel, slave=slave)
        ch._serial = (device_path, f"asked for {line[2]} baud, {data_bits} data bits, parity "
                      f"{parity}, {stop_bits:g} stop bit{'' if stop_bits == 1 else 's'}")
        ch._reset()
        if not ch.library.QUENDA_SetComm(ch.number, *line):
            raise ValueError(f"the library refused the serial settings (baud {line[2]})")
        if not ch.library.QUENDA_SetCommDevice(ch.number, path):
            raise ValueError(f"the library refused the serial device {device!r}")
        ch._set_param(TRANSPORT_SERIAL, b"", 0, *settings)
        ch._apply_options(values)
        return ch

    def _reset(self) -> None:
        self.library.QUENDA_StopComm(self.number)
        self.library.QUENDA_CloseComm(self.number)
        self.library.QUENDA_ClearItems(self.number)
        self.items = []
        # A channel number used before in this process may still carry its options.
        if hasattr(self.library, "QUENDA_SetOption"):
            for name, option in options.OPTIONS.items():
                if option.header in options.NUMBERS:
                    self.library.QUENDA_SetOption(self.number, options.number(name),
                                                  options.DEFAULTS[name])
        self._wide = False

    def _set_param(self, transport: int, host: bytes, port: int, timeout_ms: int,
                   retry_delay_ms: int, retries: int) -> None:
        if not self.library.QUENDA_SetParam(self.number, transport, host, port, timeout_ms,
                                            retry_delay_ms, retries):
            raise RuntimeError(f"channel {self.number}: the library refused the settings")
        self._timeout_ms, self._attempts = timeout_ms, retries

    # -- options ---------------------------------------------------------------------------

    def _apply_options(self, checked: dict[int, tuple[str, int]]) -> None:
        for option, (name, value) in checked.items():
            if not self.library.QUENDA_SetOption(self.number, option, value):
                raise ValueError(f"the library refused {name}={value} on channel "
                                 f"{self.number} (out of range, or the channel is started; "
                                 "wide_addresses changes only without items)")
            if name == "wide_addresses":
                self._wide = value == 1

    def set_options(self, **channel_options: Any) -> None:
        """Sets channel options by keyword, e.g. set_options(exceptions=True); refused while
        the channel is started."""
        self._apply_options(_checked_options(self.library, channel_options, defaults=False))

    def get_option(self, name: str) -> options.OptionValue | str:
        """The current value of the channel option name (word_order: its name)."""
        if name == "word_order":
            return options.word_order(*(self.get_option(part)
                                        for part in options.WORD_ORDER_PARTS))
        option = options.number(name)
        if not hasattr(self.library, "QUENDA_GetOption"):
            raise NotImplementedError("this libquenda.so has no channel options")
        return options.decode(name, self.library.QUENDA_GetOption(self.number, option))

    @property
    def last_exception(self) -> tuple[int, int] | None:
        """(function code, exception code) of the last exception answer, or None."""
        if not hasattr(self.library, "QUENDA_GetLastException"):
            return None
        raw = self.library.QUENDA_GetLastException(self.number)
        return divmod(raw, 256) if raw > 0 else None

    # -- connection ------------------------------------------------------------------------

    def open(self, timeout: float = 5.0) -> None:
        """Opens the line; for TCP waits up to timeout seconds for the connection.

        A refused or failed connection raises QuendaError with the socket error (111:
        connection refused), no connection in time TimeoutError, a serial device that cannot
        be opened ConnectionError with the reason (as quenda-poll gives it).
        """
        deadline = time.monotonic() + _checks.real("timeout", timeout)
        self._take_back()
        if not self.library.QUENDA_OpenComm(self.number):
            raise ConnectionError(self._open_failure())
        while not self.library.QUENDA_IsOpened(self.number):
            code = self.library.QUENDA_ErrorCode(self.number)
            if code != 0:
                self.library.QUENDA_CloseComm(self.number)
                raise self._error(code, "open")
            if time.monotonic() >= deadline:
                self.library.QUENDA_CloseComm(self.number)
                raise TimeoutError(f"channel {self.number}: no connection within {timeout} s")
            time.sleep(0.01)

    def _open_failure(self) -> str:
        if self._serial is None:
            return f"channel {self.number}: the connection could not be started"
        device, settings = self._serial
        # Only a refused RS-485 mode leaves the device's error number behind.
        code = self.library.QUENDA_ErrorCode(self.number)
        if code > 0 and hasattr(self.library, "QUENDA_GetOption") and self.get_option("rs485"):
            return (f"cannot open the serial device {device}: it has no RS-485 mode (the driver "
                    f"refused it: {os.strerror(code)}, error {code})")
        reason = _serial_probe.probe(device)
        if reason.startswith("the device refuses"):
            reason += f" ({settings})"
        return f"cannot open the serial device {device}: {reason}"

    def _take_back(self) -> None:
        # After close() the number was free for others; opening or starting holds it again.
        _registry.reclaim(self, self._number, self._generation)
        self._used[0] = True

    def close(self) -> None:
        """Stops polling and closes the line; the items and settings stay, and the channel
        number is free for another object until this one is opened or started again."""
        if not _registry.is_current(self._number, self._generation):
            return  # another object drives that channel now
        self.library.QUENDA_StopComm(self._number)
        self.library.QUENDA_CloseComm(self._number)
        _registry.release(self, self._number)

    @property
    def is_open(self) -> bool:
        """Whether the line is open (TCP: connected)."""
        return bool(self.library.QUENDA_IsOpened(self.number))

    def __enter__(self) -> Channel:
        return self

    def __exit__(self, *_: object) -> None:
        self.close()

    def __repr__(self) -> str:
        if not _registry.is_current(self._number, self._generation):
            return f"<quenda.Channel {self._number} (taken by another object)>"
        return f"<quenda.Channel {self._number}{' open' if self.is_open else ''}>"

    # -- errors ----------------------------------------------------------------------------

    def _error(self, code: int, operation: str, slave: int | str | None = None) -> QuendaError:
        context = CodeContext(self.slave if slave is None else slave, self._timeout_ms,
                              self._attempts)
        exception = self.last_exception if code % 1000 == 140 else None
        function, exception_code = exception if exception else (None, None)
        return QuendaError(code, describe(code, context), operation=operation,
                           function=function, exception_code=exception_code)

    # -- direct requests -------------------------------------------------------------------

    def read_holding_registers(self, address: int, count: int, *,
                               slave: int | None = None) -> list[int]:
        """Reads count holding registers from address (1-based) with one request."""
        return self._read("QUENDA_ReadHoldingRegisters", ctypes.c_uint16, address, count, slave)

    def read_input_registers(self, address: int, count: int, *,
                             slave: int | None = None) -> list[int]:
        """Reads count input registers from address (1-based) with one request."""
        return self._read("QUENDA_ReadInputRegisters", ctypes.c_uint16, address, count, slave)

    def read_coils(self, address: int, count: int, *, slave: int | None = None) -> list[bool]:
        """Reads count coils from address (1-based) with one request."""
        return [bool(v) for v in self._read("QUENDA_ReadCoilStatus", ctypes.c_uint8, address,
                                            count, slave)]

    def read_discrete_inputs(self, address: int, count: int, *,
                             slave: int | None = None) -> list[bool]:
        """Reads count discrete inputs from address (1-based) with one request."""
        return [bool(v) for v in self._read("QUENDA_ReadInputStatus", ctypes.c_uint8, address,
                                            count, slave)]

    def write_register(self, address: int, value: int, *, slave: int | None = None) -> None:
        """Writes one holding register (function 6)."""
        word = _checks.integer("register value", value, *_checks.UINT16)
        self._write("QUENDA_WriteHoldingRegisters", ctypes.c_uint16, address, [word], slave,
                    "write_register")

    def write_registers(self, address: int, values: Iterable[int], *,
                        slave: int | None = None) -> None:
        """Writes holding registers from address on (function 16; the library sends one
        register with function 6)."""
        words = [_checks.integer("register value", v, *_checks.UINT16) for v in
                 self._sequence(values)]
        self._write("QUENDA_WriteHoldingRegisters", ctypes.c_uint16, address, words, slave)

    def write_coil(self, address: int, value: Bit, *, slave: int | None = None) -> None:
        """Switches one coil (function 5); value is True, False, 1 or 0."""
        bit = int(_checks.bit("coil value", value))
        self._write("QUENDA_WriteCoilStatus", ctypes.c_uint8, address, [bit], slave,
                    "write_coil")

    def write_coils(self, address: int, values: Iterable[Bit], *,
                    slave: int | None = None) -> None:
        """Switches coils from address on (function 15; the library sends one coil with
        function 5); each value is True, False, 1 or 0."""
        bits = [int(_checks.bit("coil value", v)) for v in self._sequence(values)]
        self._write("QUENDA_WriteCoilStatus", ctypes.c_uint8, address, bits, slave)

    @staticmethod
    def _sequence(values: Iterable[Any]) -> list[Any]:
        if isinstance(values, (str, bytes)) or not isinstance(values, Iterable):
            raise TypeError(f"values must be a list of numbers, not {type(values).__name__}")
        return list(values)

    def _request_head(self, address: int, count: int, slave: int | None) -> tuple[int, int, int]:
        return (self.slave if slave is None else _direct_slave("slave", slave),
                self._address("address", address),
                _checks.integer("count", count, 0, _checks.INT16[1]))

    def _read(self, export: str, ctype: Any, address: int, count: int,
              slave: int | None) -> list[int]:
        slave, address, count = self._request_head(address, count, slave)
        buffer = (ctype * max(count, 1))()
        code = getattr(self.library, export)(self.number, slave, _argument(address), count, buffer,
                                             count * ctypes.sizeof(ctype))
        if code != 0:
            raise self._error(code, _OPERATIONS[export], slave)
        return list(buffer[:count])

    def _write(self, export: str, ctype: Any, address: int, values: list[int],
               slave: int | None, operation: str | None = None) -> None:
        slave, address, count = self._request_head(address, len(values), slave)
        buffer = (ctype * max(count, 1))(*values)
        code = getattr(self.library, export)(self.number, slave, _argument(address), count, buffer,
                                             count * ctypes.sizeof(ctype))
        if code != 0:
            raise self._error(code, operation or _OPERATIONS[export], slave)

    # -- polling ---------------------------------------------------------------------------

    def add_item(self, address: int, area: Area = Area.HOLDING_REGISTERS, *,
                 value_type: ValueType | None = None, slave: int | None = None, page: int = 0,
                 access: Access = Access.CYCLIC, registers: int | None = None) -> Item:
        """Adds an item to the poll table (only while the channel is closed and stopped).

        value_type: bool, uint16, int16, or a value of several neighbouring registers: float,
        int32 and uint32 span two, double, int64 and uint64 four, string the given number of
        registers (two characters each). Their order is the channel's word_order (CDAB, the
        lowest address holding the least significant 16 bits, unless told otherwise); they are
        written to holding registers and read from input registers too with
        input_register_values. The default is bool for coils and inputs, uint16 for
        registers. page 0 is on every page. Addresses 1..10000, 1..65535 with wide_addresses.
        """
        area = Area(_checks.integer("area", area, 1, 4))
        if value_type is None:
            value_type = "bool" if area <= Area.DISCRETE_INPUTS else "uint16"
        span = self._span(_checks.choice("value_type", value_type, {t: t for t in VALUE_TYPES}),
                          registers)
        if VALUE_TYPES[value_type] != 1 and area <= Area.DISCRETE_INPUTS:
            raise ValueError(f"a {value_type} item needs registers, not {area.name}")
        definition = (_checks.integer("page", page, 0, 32767),
                      self.slave if slave is None else
                      _checks.integer("slave", slave, 0, 255 if self._wide else 247),
                      int(area), self._address("address", address, span),
                      int(Access(_checks.integer("access", access, 0, 2))))
        if self.is_open or self.started:
            raise RuntimeError("items can only be added while the channel is closed and "
                               "stopped")
        index = self._add_definitions(definition, span)
        item = Item(self, index, (definition[0], definition[1], area, definition[3]), value_type,
                    span)
        self.items.append(item)
        return item

    @staticmethod
    def _span(value_type: str, registers: Any) -> int:
        if value_type != "string":
            if registers is not None:
                raise TypeError(f"registers is for string items, not {value_type}")
            return VALUE_TYPES[value_type]
        if registers is None:
            raise TypeError("a string item needs registers=N (two characters a register)")
        return _checks.integer("registers", registers, 1, _checks.INT16[1])

    def _add_definitions(self, definition: tuple[int, int, int, int, int], span: int) -> int:
        page, slave, area, address, access = definition
        first = -1
        for offset in range(span):
            index = self.library.QUENDA_AddItem(self.number, page, slave, area,
                                                _argument(address + offset), access)
            if index < 0:
                raise RuntimeError(f"channel {self.number}: the library refused the item")
            first = index if offset == 0 else first
        return first

    def clear_items(self) -> None:
        """Empties the poll table (only while closed and stopped)."""
        if not self.library.QUENDA_ClearItems(self.number):
            raise RuntimeError("items can only be cleared while the channel is closed and "
                               "stopped")
        self.items = []

    def start(self) -> None:
        """Starts the worker that polls the active page."""
        self._take_back()
        if not self.library.QUENDA_StartComm(self.number):
            raise RuntimeError(f"channel {self.number} is already started")

    def stop(self) -> None:
        """Stops the worker; returns when it has ended."""
        self.library.QUENDA_StopComm(self.number)

    @property
    def started(self) -> bool:
        """Whether the worker runs."""
        return bool(self.library.QUENDA_IsStarted(self.number))

    @property
    def active_page(self) -> int:
        """The page the worker polls (with the items of page 0)."""
        return int(self.library.QUENDA_GetActivePage(self.number))

    @active_page.setter
    def active_page(self, page: int) -> None:
        self.library.QUENDA_SetActivePage(self.number, _checks.integer("page", page, 0, 32767))

    @property
    def online(self) -> bool:
        """Whether the last polled block succeeded."""
        return bool(self.library.QUENDA_IsOnLine(self.number))

    @property
    def error_code(self) -> int:
        """The last error code of polling or the connection, 0 for none."""
        return int(self.library.QUENDA_ErrorCode(self.number))

    @property
    def last_error(self) -> QuendaError | None:
        """error_code as a QuendaError (not raised), or None when it is 0."""
        code = self.error_code
        return self._error(code, "poll", self._polled_slaves()) if code else None

    def _polled_slaves(self) -> str | None:
        # The library does not say which block failed: the words name every slave polled.
        page = self.active_page
        slaves = sorted({item.slave for item in self.items if item.page in (0, page)})
        return " or ".join(map(str, slaves)) if slaves else None

    def clear_error(self) -> None:
        """Sets the error code to 0; the count stays."""
        self.library.QUENDA_ClearError(self.number)

    def slave_state(self, slave: int | None = None) -> int:
        """What polling knows of a slave (the channel's own without one): 0 not polled since
        the start, 1 answered its last block, 2 its last block got no answer, 3 left out
        for a while (the silent_skip option)."""
        if not hasattr(self.library, "QUENDA_GetSlaveState"):
            raise NotImplementedError("this libquenda.so has no QUENDA_GetSlaveState")
        number = self.slave if slave is None else _checks.integer("slave", slave, 0, 255)
        state = int(self.library.QUENDA_GetSlaveState(self.number, number))
        if state < 0:
            raise ValueError(f"slave {number} is outside the channel's slave numbers")
        return state

    @property
    def error_count(self) -> int:
        """Errors counted since the last open or start."""
        return int(self.library.QUENDA_ErrorCount(self.number))

    @property
    def cycle_time(self) -> float:
        """Duration of the last poll cycle in seconds."""
        return self.library.QUENDA_ElapsedTime(self.number) / 1000

    # -- trace -----------------------------------------------------------------------------

    def set_trace(self, function: TraceFunction | None) -> None:
        """Calls function(direction, data, time) for every frame sent ("sent") and every chunk
        received ("received"), time in seconds of a monotonic clock, on the thread doing the
        exchange; None turns it off. Refused while started."""
        if function is not None and not callable(function):
            raise TypeError("the trace must be a function or None")
        # TraceCallback() is the null function pointer that turns the trace off.
        callback = TraceCallback() if function is None else TraceCallback(
            lambda _, direction, data, length, time_us: function(
                "received" if direction else "sent", ctypes.string_at(data, length),
                time_us / 1e6))
        if not self.library.QUENDA_SetTrace(self.number, callback, None):
            raise RuntimeError(f"channel {self.number}: no trace change while started")
        self._trace = callback


_OPERATIONS = {
    "QUENDA_ReadHoldingRegisters": "read_holding_registers",
    "QUENDA_ReadInputRegisters": "read_input_registers",
    "QUENDA_ReadCoilStatus": "read_coils",
    "QUENDA_ReadInputStatus": "read_discrete_inputs",
    "QUENDA_WriteHoldingRegisters": "write_registers",
    "QUENDA_WriteCoilStatus": "write_coils",
}

tcp = Channel.tcp
serial = Channel.serial
