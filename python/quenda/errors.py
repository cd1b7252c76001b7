"""QuendaError: a result code of the library other than 0, with its meaning."""
from __future__ import annotations

from .codes import describe_exception


class QuendaError(Exception):
    """The library reported code (e.g. 4120) for operation (e.g. "read_holding_registers").

    words is the meaning of the code, as quenda-poll prints it. When the slave answered with
    an exception (request code 140, with the exceptions option on), function and
    exception_code are the slave's function code and Modbus exception code.
    """

    def __init__(self, code: int, words: str, *, operation: str = "",
                 function: int | None = None, exception_code: int | None = None) -> None:
        self.code = code
        self.words = words
        self.operation = operation
        self.function = function
        self.exception_code = exception_code
        super().__init__(str(self))

    def __str__(self) -> str:
        text = f"{self.code}: {self.words}"
        if self.exception_code is not None:
            text += (f" (function {self.function}, exception {self.exception_code}: "
                     f"{describe_exception(self.exception_code)})")
        return f"{self.operation}: {text}" if self.operation else text
