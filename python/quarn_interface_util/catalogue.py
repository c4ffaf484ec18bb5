"""The interface kind catalogue, the product's limits and the reserved AE range."""

from __future__ import annotations

import ctypes
import threading
import warnings
from dataclasses import dataclass

from . import _clib, names

#: The class bits a kind can carry are 0 to 63.
CLASS_BITS = 64
#: The reserved aggregated-Ethernet range holds this many device numbers from its start, as
#: the library gives it (QUARN_RESERVED_AE_COUNT).
RESERVED_AE_COUNT = int(_clib.library().quarn_reserved_ae_count())


@dataclass(frozen=True, slots=True)
class Kind:
    """One row of the catalogue: a kind of interface, with its limits on this product."""

    index: int  #: position in the catalogue, 0 for the first row
    name: str  #: short name, the leading part of an interface name ("ge")
    long_name: str | None  #: descriptive name ("gigether"), or None
    picslots: int  #: PIC slots, or devices for kinds numbered as devices
    builtin_picslots: int  #: 'picslots' as the catalogue has it before it is fitted to the product
    portslots: int  #: ports per PIC
    mtu: int  #: largest MTU in bytes
    flags: int  #: the row's flag word (IFINFO_FLAG_* bits)
    class_bits: frozenset[int]  #: the numbers of the class bits the row carries


def _kind_of(lib: ctypes.CDLL, index: int, row: _clib.InterfaceInfo) -> Kind:
    return Kind(
        index=index,
        name=_clib.text_result(row.name),
        long_name=None if row.long_name is None else _clib.text_result(row.long_name),
        picslots=row.max_picslots,
        builtin_picslots=lib.get_virtual_fpc_picslots(index),
        portslots=row.max_portslots,
        mtu=row.max_mtu,
        flags=row.flags,
        class_bits=frozenset(bit for bit in range(CLASS_BITS) if row.class_bits >> bit & 1),
    )


_rows_lock = threading.Lock()
_rows: tuple[Kind, ...] | None = None


def kinds() -> tuple[Kind, ...]:
    """Every row of the catalogue, in catalogue order, as this product has them."""
    global _rows
    if _rows is None:
        with _rows_lock:
            if _rows is None:
                lib = _clib.product_library()
                data = lib.interface_info_data()
                found: list[Kind] = []
                while data[len(found)].name is not None:
                    found.append(_kind_of(lib, len(found), data[len(found)]))
                _rows = tuple(found)
    return _rows


def _row_kind(row: ctypes._Pointer | None) -> Kind | None:  # type: ignore[type-arg]
    if not row:
        return None
    return kinds()[int(_clib.product_library().interface_info_index(row))]


def row_text(row: Kind) -> str:
    """The catalogue row of 'row' as one line, as the library writes it for
    ``quarn-ifutil kinds``: index, name, long name, PIC slots or devices (with the built-in
    count where the product's differs), ports per PIC, MTU and class bits, in columns."""
    lib = _clib.product_library()
    record = ctypes.byref(lib.interface_info_data()[row.index])
    length = int(lib.quarn_interface_info_row_text(record, None, 0))
    text = ctypes.create_string_buffer(length + 1)
    lib.quarn_interface_info_row_text(record, text, length + 1)
    return _clib.text_result(text.value)


def kind(name: str) -> Kind | None:
    """The kind of 'name', as ``quarn-ifutil kind`` finds it: the kind whose short or long
    name is exactly 'name' ("ge", "gigether"), or else the kind of the interface name 'name'
    ("xe-0/1/2", "ae12") by its prefix.

    The prefix is the text before the first "-", or else the letters the name begins with.
    Returns None when no kind has that name or prefix.
    """
    key = _clib.text_argument(name, "interface name")
    lib = _clib.product_library()
    return _row_kind(lib.interface_info_byname(key, 0) or lib.interface_info_by_pfx_match(key, 0))


def kind_by_name(name: str) -> Kind | None:
    """The kind whose short name or, failing that, long name is exactly 'name', or None."""
    key = _clib.text_argument(name, "kind name")
    return _row_kind(_clib.product_library().interface_info_byname(key, 0))


def kinds_in_class(bit: int) -> tuple[Kind, ...]:
    """The kinds that carry class bit 'bit' (0 to 63), in catalogue order."""
    _clib.integer_argument(bit, "class bit", 0, CLASS_BITS - 1)
    rows = kinds()
    selected = _clib.IntfMask()
    _clib.product_library().interface_info_mask_from_class(ctypes.byref(selected), 1 << bit)
    return tuple(row for row in rows if selected.words[row.index // 64] >> (row.index % 64) & 1)


#: The names Limits had before it took the tool's, each to its new name; readable, with a
#: DeprecationWarning, for one release.
_FORMER_LIMIT_NAMES = {
    **{
        former: "product_max_" + former
        for former in ("picslots", "portslots", "et_portslots", "xle_portslots",
                       "fte_portslots", "tunnel_portslots", "em_devs", "ae_devs", "ae_devs_alt")
    },
    "reserved_ae": "ae_reserved",
}


@dataclass(frozen=True, slots=True)
class Limits:
    """The product's interface limits, each as the library's limit function answers it.

    The fields are named as ``quarn-ifutil limits --json`` names them.
    """

    model: int | None  #: the product's model code; None when there is no product record
    virtual: bool
    simulation: bool
    switching_sub_model: bool
    product_max_picslots: int  #: PIC slots per FPC of "xe" and "et"
    product_max_portslots: int  #: ports per PIC of "ge", "xe" and the other plain Ethernet kinds
    product_max_et_portslots: int  #: ports per PIC of "et"
    product_max_xle_portslots: int  #: ports per PIC of "xle"
    product_max_fte_portslots: int  #: ports per PIC of "fte"
    product_max_tunnel_portslots: int  #: ports per PIC of "gr" and "lt"
    product_max_em_devs: int  #: management Ethernet ("em") devices
    product_max_ae_devs: int  #: aggregated Ethernet ("ae") devices
    product_max_ae_devs_alt: int  #: aggregated Ethernet devices under the alternative limits
    ae_devices: int  #: the catalogue's "ae" device count
    ps_devices: int  #: the catalogue's "ps" device count
    ae_reserved: range | None  #: the reserved AE device numbers, None when the product has none

    def __getattr__(self, name: str) -> object:
        # Reached only for names that are not fields: the former names.
        if name not in _FORMER_LIMIT_NAMES:
            raise AttributeError(f"{type(self).__name__!r} object has no attribute {name!r}")
        current = _FORMER_LIMIT_NAMES[name]
        warnings.warn(f"Limits.{name} is now Limits.{current}", DeprecationWarning, stacklevel=2)
        return getattr(self, current)


def _reserved_range(lib: ctypes.CDLL) -> range | None:
    start = lib.interface_info_get_max_ae_namespace()
    if lib.interface_is_dcp_ae(f"ae{start}".encode()) != 1:
        return None
    return range(start, start + RESERVED_AE_COUNT)


def limits() -> Limits:
    """The limits of this process's product."""
    lib = _clib.product_library()
    product = _clib.ProductRecord()
    lib.quarn_product_get(ctypes.byref(product))
    return Limits(
        model=product.model if product.model >= 0 else None,
        virtual=product.is_virtual != 0,
        simulation=product.is_simulation != 0,
        switching_sub_model=product.is_switching_sub_model != 0,
        product_max_picslots=lib.product_max_picslots(),
        product_max_portslots=lib.product_max_portslots(),
        product_max_et_portslots=lib.product_max_et_portslots(),
        product_max_xle_portslots=lib.product_max_xle_portslots(),
        product_max_fte_portslots=lib.product_max_fte_portslots(),
        product_max_tunnel_portslots=lib.product_max_tunnel_portslots(),
        product_max_em_devs=lib.product_max_em_devs(),
        product_max_ae_devs=lib.product_max_ae_devs(0),
        product_max_ae_devs_alt=lib.product_max_ae_devs(1),
        ae_devices=lib.interface_info_get_max_ae_devices(),
        ps_devices=lib.interface_info_get_max_ps_devices(),
        ae_reserved=_reserved_range(lib),
    )


def is_reserved_ae(name: str, *, strict: bool = False) -> bool:
    """Whether 'name' ("ae4095") lies in this product's reserved aggregated-Ethernet range.

    With 'strict', ValueError for a name that is not an aggregated-Ethernet name (a device
    name of the letters "ae" and a device number), as ``quarn-ifutil ae-reserved`` notes it.
    """
    text, record = names.parsed_record(name)
    if strict and not (record.form == _clib.QUARN_IFNAME_DEVICE and record.has_device
                       and names.kind_text_of(text, record) == b"ae"):
        device = _clib.code_text(_clib.QUARN_CODES_FORM, _clib.QUARN_IFNAME_DEVICE)
        raise ValueError(f"{name!r} is not a well-formed aggregated-Ethernet name: ae and a "
                         f"device number, {device}")
    return bool(_clib.product_library().interface_is_dcp_ae(text) == 1)
