"""QUENDA for Python: Modbus master channels over libquenda.so.

    import quenda
    with quenda.tcp("127.0.0.1", 5020) as channel:
        channel.open()
        print(channel.read_holding_registers(100, 3))
"""
from ._exports import ItemDef
from ._library import library, library_path
from .channel import Channel, serial, tcp
from .codes import CodeContext, describe
from .errors import QuendaError
from .items import Access, Area, Item, State, ValueType

__version__ = "1.1.0"


def about_box() -> None:
    """Shows the library's about box and returns when it is closed (at once without a
    display)."""
    library().QUENDA_AboutBox()


__all__ = ["Access", "Area", "Channel", "CodeContext", "Item", "ItemDef", "QuendaError",
           "State", "ValueType", "about_box", "describe", "library", "library_path",
           "serial", "tcp"]
