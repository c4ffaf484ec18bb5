"""Interface names as the library reads them: their fields, their sort key, their orders.

Two orders, both the library's (sort_names() says where they part):

- hardware order (quarn_ifname_compare): positional names (ge-1/2/3:4.5-rx) first, by FPC,
  PIC, port, channels, unit, then kind and suffix; then device names (ae12, lo0.0, irb.100) by
  letters, device number and unit; then every other text by its bytes. Numbers count by value
  whatever their length. A total order: only a name itself compares equal to it.
- key order: the 60-byte sort key (desc_getkey) compared as bytes, the order of a description
  tree and of ``quarn-ifutil sort --key-order``.
"""

from __future__ import annotations

import ctypes
import errno
import functools
import threading
import typing
from collections.abc import Iterable
from dataclasses import dataclass

from . import _clib


@dataclass(frozen=True, slots=True)
class InterfaceName:
    """An interface name's fields, as quarn_ifname_parse reads them.

    The attributes are named as ``quarn-ifutil check --json`` names its fields, and hold the
    same values. An FPC, PIC, port, unit or device number beyond 32 bits reads as None, a
    channel as 4294967295; 'key_order' then holds "number_too_large".
    """

    name: str  #: the name parsed
    form: str  #: "positional" (ge-1/2/3), "device" (ae12, lo0.0) or "other"
    #: the kind as the name writes it ("ge", "ae"), whether or not the catalogue knows it;
    #: None for the other form (the catalogue's row of a name: kind())
    kind_text: str | None
    fpc: int | None  #: FPC, PIC and port of a positional name; None for the other forms
    pic: int | None
    port: int | None
    #: the channels (":C") of a positional name, the first 26 when it has more
    channels: tuple[int, ...]
    unit: int | None  #: the ".U" unit, None when the name has none
    device: int | None  #: a device name's number, None when it has none
    suffix: str  #: "-rx" or "-tx" of a positional name, "" for none
    #: why the sort key orders this name otherwise than hardware order ("pic_10_or_more",
    #: ...), from the lowest code up; empty when it keeps hardware order
    key_order: tuple[str, ...]
    in_key_order: bool  #: whether 'key_order' is empty


def parsed_record(name: str) -> tuple[bytes, _clib.IfnameRecord]:
    """'name' as the library reads it, and quarn_ifname_parse's record of it."""
    text = _clib.text_argument(name, "interface name")
    record = _clib.IfnameRecord(size=ctypes.sizeof(_clib.IfnameRecord))
    if _clib.library().quarn_ifname_parse(text, ctypes.byref(record)) != 0:
        raise _clib.os_error(name)  # EINVAL: a library that wants a larger record
    return text, record


def kind_text_of(text: bytes, record: _clib.IfnameRecord) -> bytes:
    """The kind as the parsed name 'text' writes it ("ge" of ge-0/0/0), empty for none."""
    return text[record.kind_offset : record.kind_offset + record.kind_length]


def parse(name: str) -> InterfaceName:
    """The fields of the interface name 'name' (the whole text); every text has a form."""
    text, record = parsed_record(name)
    positional = record.form == _clib.QUARN_IFNAME_POSITIONAL

    def number(present: bool, value: int, too_large: int) -> int | None:
        return value if present and not record.too_large & too_large else None

    kind_text = kind_text_of(text, record)
    channels = min(record.channel_count, _clib.QUARN_IFNAME_CHANNEL_MAX)
    return InterfaceName(
        name=name,
        form=_clib.code_name(_clib.QUARN_CODES_FORM, record.form),
        kind_text=(None if record.form == _clib.QUARN_IFNAME_OTHER
                   else _clib.text_result(kind_text)),
        fpc=number(positional, record.fpc, _clib.QUARN_IFNAME_FPC),
        pic=number(positional, record.pic, _clib.QUARN_IFNAME_PIC),
        port=number(positional, record.port, _clib.QUARN_IFNAME_PORT),
        channels=tuple(record.channels[:channels]),
        unit=number(bool(record.has_unit), record.unit, _clib.QUARN_IFNAME_UNIT),
        device=number(bool(record.has_device), record.device, _clib.QUARN_IFNAME_DEVICE_NUMBER),
        suffix=_clib.code_name(_clib.QUARN_CODES_SUFFIX, record.suffix),
        key_order=_clib.bit_names(_clib.QUARN_CODES_KEY_ORDER, record.key_order),
        in_key_order=record.key_order == 0,
    )


def sort_key(name: str) -> bytes:
    """The library's 60-byte sort key of the interface name 'name', zero-filled.

    Compared as bytes, keys give key order, sort_names(order="key"); only the first 59
    characters of 'name' count. Usable as ``sorted(names, key=sort_key)``.
    """
    return _thread_keys.buffer.key_of(_clib.text_argument(name, "interface name"))


def sort_keys(names: Iterable[str]) -> list[bytes]:
    """The sort keys of 'names', in their order, as sort_key() gives each: one buffer for all
    of them. A str for 'names' raises TypeError."""
    listed = _clib.names_argument(names)
    key_of = _KeyBuffer().key_of
    return [key_of(_clib.text_argument(name, "interface name")) for name in listed]


#: desc_getkey for the key buffers, the bound call's address under a prototype of its own: it
#: keeps the GIL, as the binding does, but neither saves errno (desc_getkey leaves it alone)
#: nor checks argument types, since key_of(), its one caller, passes only bytes of
#: text_argument() and its buffer's own pointer, which ctypes passes as they are. Those two
#: steps took half of the binding's time a call.
_desc_getkey = ctypes.PYFUNCTYPE(None)(
    typing.cast(int, ctypes.cast(_clib.library().desc_getkey, ctypes.c_void_p).value))


class _KeyBuffer:
    """A buffer that desc_getkey writes keys into, for one thread."""

    __slots__ = ("_key", "_pointer")

    def __init__(self) -> None:
        self._key = ctypes.create_string_buffer(_clib.KEY_SIZE)
        self._pointer = ctypes.byref(ctypes.c_void_p(ctypes.addressof(self._key)))

    def key_of(self, text: bytes) -> bytes:
        """The key of the name 'text', zero-filled: the bytes behind the terminator are those
        of the key before."""
        _desc_getkey(text, self._pointer)
        return self._key.value.ljust(_clib.KEY_SIZE, b"\0")


class _ThreadKeys(threading.local):
    """sort_key()'s buffer, one a thread, made at the thread's first key: a key costs no
    buffer of its own, and threads never share one."""

    def __init__(self) -> None:
        self.buffer = _KeyBuffer()


_thread_keys = _ThreadKeys()


def parse_names(names: Iterable[str]) -> list[InterfaceName]:
    """parse() of each of 'names', in their order. A str for 'names' raises TypeError."""
    return [parse(name) for name in _clib.names_argument(names)]


@functools.total_ordering
class HardwareKey:
    """An interface name that compares in hardware order, through quarn_ifname_compare."""

    __slots__ = ("_name",)

    def __init__(self, name: str) -> None:
        self._name = _clib.text_argument(name, "interface name")

    def _compare(self, other: HardwareKey) -> int:
        return int(_clib.library().quarn_ifname_compare(self._name, other._name))

    def __lt__(self, other: HardwareKey) -> bool:
        return self._compare(other) < 0

    def __eq__(self, other: object) -> bool:
        return isinstance(other, HardwareKey) and self._compare(other) == 0


def hardware_key(name: str) -> HardwareKey:
    """A key of 'name' for ``sorted(names, key=hardware_key)``: hardware order,
    sort_names(order="hardware")."""
    return HardwareKey(name)


#: quarn_ifname_sort's flags of each order.
_ORDERS = {"hardware": 0, "key": _clib.QUARN_SORT_KEY_ORDER}


def _checked_names(names: list[str]) -> bytes:
    """'names' as the library reads them, a NUL between names, each checked by
    text_argument(): TypeError or ValueError for the first that is not a str or holds a NUL."""
    return b"\0".join(_clib.text_argument(name, "interface name") for name in names)


def _sorted(names: list[str], flags: int) -> list[str]:
    """'names' in the order of quarn_ifname_sort's 'flags': one crossing into C, which parses
    each name once, sorts them on its threads and writes them in order; the names come back
    as new str objects, made in one split, which is faster than fetching the given ones from
    all over memory. The names go as one text, a NUL between them, made in one join: the
    library refuses it when a name holds a NUL, and the names are then checked one by one."""
    try:
        text = "\0".join(names).encode(_clib.TEXT_ENCODING, _clib.TEXT_ERRORS)
    except TypeError:
        text = _checked_names(names)
    out = ctypes.create_string_buffer(len(text))
    written, kept = ctypes.c_size_t(), ctypes.c_size_t()
    sort = _clib.library().quarn_ifname_sort_text
    if sort(text, len(text), len(names), flags, out, ctypes.byref(written),
            ctypes.byref(kept)) != 0:
        if ctypes.get_errno() == errno.EINVAL:
            _checked_names(names)  # more pieces than names: one holds a NUL
        raise _clib.os_error("sort_names")  # ENOMEM
    if kept.value == 0:
        return []
    return str(memoryview(out)[: written.value], _clib.TEXT_ENCODING, _clib.TEXT_ERRORS).split("\0")


def sort_names(names: Iterable[str], order: str = "hardware") -> list[str]:
    """'names' sorted; names that compare equal keep their order.

    'order' "hardware": by quarn_ifname_compare, numbers by value at any size (see the module's
    help), as ``quarn-ifutil sort`` orders them. "key": by sort key, as a description tree and
    ``quarn-ifutil sort --key-order`` do. The two agree on names within the key's ranges: FPC
    0-64 among positional names, PIC 0-9 written as one digit, port 0-983, channels 0-871,
    units 0-83614, device numbers and irb/vlan units 0-999, names of at most 59 characters;
    but names whose keys are equal (ge-0/0/0 and ge-00/0/0) keep their order in key order.
    parse(name).key_order says why a name lies outside the ranges. The names come back as str
    objects equal to those given, not the same objects (a str subclass's as a plain str). A
    str for 'names' raises TypeError, an order not one of these ValueError.
    """
    # A list as it is: copying it would fetch each of its names from wherever it lies.
    listed = names if type(names) is list else _clib.names_argument(names)
    if order not in _ORDERS:
        raise ValueError(f"order {order!r} is not one of {', '.join(map(repr, _ORDERS))}")
    return _sorted(listed, _ORDERS[order])
