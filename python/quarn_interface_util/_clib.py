"""The C library behind the module: loading, the records of its header, its calls.

The library is loaded at the module's first call into it, not at import, so that
``use_product()`` can still choose the product files that the library reads once per process.
``QUARN_INTERFACE_UTIL_LIBRARY`` names the shared object to load (a build tree's, for one);
otherwise the dynamic loader finds ``libquarn-interface-util.so.1`` as it finds any library.
The variable is ignored where the environment may be someone else's (see
environment_may_choose_library()).
The platform layers that it needs (the tree, the log layer, the product service) are loaded
with it, and their calls are reached through its handle.
"""

from __future__ import annotations

import atexit
import ctypes
import logging
import os
import sys
import threading
from ctypes import (
    CFUNCTYPE,
    POINTER,
    BigEndianStructure,
    Structure,
    c_bool,
    c_char,
    c_char_p,
    c_int,
    c_int32,
    c_uint,
    c_uint8,
    c_uint16,
    c_uint32,
    c_uint64,
    c_ulong,
    c_void_p,
)
from collections.abc import Iterable
from functools import cache
from typing import Any

SONAME = "libquarn-interface-util.so.1"
LIBRARY_VARIABLE = "QUARN_INTERFACE_UTIL_LIBRARY"

#: The length of a sort key and of a description tree's keys, terminator and fill included.
KEY_SIZE = 60
#: Buffer sizes of the bridge-domain calls: the composed name, and the base name split off.
BD_NAME_BUF_SIZE = 130
BD_NAME_OUT_SIZE = 128
#: make_bd_name's failure code (EINVAL), returned rather than set in errno.
BD_NAME_REFUSED = 22
#: The bit of a VLAN tag map's flags that says its new tag holds a value.
VLAN_TAG_MAP_TAG_VALID = 0x02
#: Which lines of a description file a loader takes.
QUARN_DESC_DESCRIPTIONS = 1
QUARN_DESC_METADATA = 2
#: quarn_desc_lookup's flag: only the record whose name is the name asked for.
QUARN_DESC_EXACT = 0x1
#: quarn_desc_store_reload_ex's flag: load the file even when it looks unchanged.
QUARN_DESC_RELOAD_FORCE = 0x1
#: enum quarn_ifname_form.
QUARN_IFNAME_POSITIONAL = 1
QUARN_IFNAME_DEVICE = 2
QUARN_IFNAME_OTHER = 3
#: The channels that a parsed name's record holds.
QUARN_IFNAME_CHANNEL_MAX = 26
#: Bits of a parsed name's 'too_large': the fields whose number is beyond 32 bits.
QUARN_IFNAME_FPC = 0x01
QUARN_IFNAME_PIC = 0x02
QUARN_IFNAME_PORT = 0x04
QUARN_IFNAME_UNIT = 0x10
QUARN_IFNAME_DEVICE_NUMBER = 0x20
#: enum quarn_code_set: the sets of codes that quarn_code_name names.
QUARN_CODES_FORM = 1
QUARN_CODES_SUFFIX = 2
QUARN_CODES_KEY_ORDER = 3
QUARN_CODES_VERDICT = 4
QUARN_CODES_LINE = 5

logger = logging.getLogger("quarn_interface_util")
# As a library's logger should: the program's configuration decides where messages go, and
# without one they go nowhere (not to logging's last-resort standard error).
logger.addHandler(logging.NullHandler())


class InterfaceInfo(Structure):
    """One catalogue row (``interface_info``), read in place."""

    _fields_ = [
        ("name", c_char_p),
        ("long_name", c_char_p),
        ("max_picslots", c_uint32),
        ("max_portslots", c_uint16),
        ("max_mtu", c_uint16),
        ("flags", c_uint32),
        ("type_code", c_uint32),
        ("level_info", c_uint16 * 6),
        ("level", c_uint32),
        ("reserved1", c_uint32),
        ("reserved2", c_uint32),
        ("class_bits", c_uint64),
        ("next_by_initial", c_void_p),
    ]


class IntfMask(Structure):
    """A set of kinds (``intf_mask``): kind i is bit i % 64 of words[i // 64]."""

    _fields_ = [("words", c_uint64 * 3)]


class VlanTagsRecord(BigEndianStructure):
    """``vlan_tags``: the tags and their count are big-endian, the rest the caller's bytes."""

    _fields_ = [
        ("outer_tag", c_uint16),
        ("inner_tag", c_uint16),
        ("opaque_mid", c_uint8 * 10),
        ("tag_count", c_uint16),
        ("opaque_end", c_uint8 * 4),
    ]


class VlanTagMapRecord(BigEndianStructure):
    """``vlan_tag_map``: one operation; 'new_tag' is big-endian."""

    _fields_ = [
        ("op", c_uint8),
        ("map_flags", c_uint8),
        ("unused", c_uint8 * 2),
        ("new_tag", c_uint16),
    ]


class SwVersionRecord(Structure):
    """``sw_version_rec``, the 1860-byte version record."""

    _fields_ = [
        ("magic", c_char * 5),
        ("major", c_uint8),
        ("minor", c_uint8),
        ("reserved", c_uint8 * 3),
        ("release_id", c_char * 128),
        ("build_kind", c_char * 32),
        ("build_user", c_char * 16),
        ("build_date", c_char * 32),
        ("what_release", c_char * 260),
        ("banner", c_char * 512),
        ("what_path", c_char * 516),
        ("build_host", c_char * 32),
        ("build_path", c_char * 256),
        ("lib_name", c_char * 66),
    ]


class IfnameRecord(Structure):
    """``quarn_ifname``: an interface name parsed; 'size' is set to its size before the call."""

    _fields_ = [
        ("size", c_uint32),
        ("form", c_uint32),
        ("kind_offset", c_uint32),
        ("kind_length", c_uint32),
        ("fpc", c_uint32),
        ("pic", c_uint32),
        ("port", c_uint32),
        ("channel_count", c_uint32),
        ("channels", c_uint32 * QUARN_IFNAME_CHANNEL_MAX),
        ("has_unit", c_uint32),
        ("unit", c_uint32),
        ("has_device", c_uint32),
        ("device", c_uint32),
        ("suffix", c_uint32),
        ("too_large", c_uint32),
        ("key_order", c_uint32),
    ]


class DescLineRecord(Structure):
    """``quarn_desc_line``: a loader's verdict on one line; its texts live during the call."""

    _fields_ = [
        ("number", c_int),
        ("verdict", c_int),
        ("reasons", c_uint),
        ("name", c_char_p),
        ("text", c_char_p),
        ("same_key_line", c_int),
        ("same_key_name", c_char_p),
    ]


class ReloadStatsRecord(Structure):
    """``quarn_desc_reload_stats``: the figures of a store's version; 'size' is set before the
    call."""

    _fields_ = [
        ("size", c_uint32),
        ("reserved", c_uint32),
        ("records", c_uint64),
        ("noted", c_uint64),
        ("skipped", c_uint64),
        ("refused", c_uint64),
        ("first_noted", c_uint64),
        ("first_skipped", c_uint64),
        ("first_refused", c_uint64),
    ]


class ProductInfoRecord(Structure):
    """The product service's record; its model code is the first field."""

    _fields_ = [
        ("model", c_uint16),
        ("is_virtual", c_uint8),
        ("is_simulation", c_uint8),
        ("is_switching_sub_model", c_uint8),
    ]


assert ctypes.sizeof(InterfaceInfo) == (60 if ctypes.sizeof(c_void_p) == 4 else 72)
assert ctypes.sizeof(VlanTagsRecord) == 20 and ctypes.sizeof(VlanTagMapRecord) == 6
assert ctypes.sizeof(SwVersionRecord) == 1860

LogSink = CFUNCTYPE(None, c_int, c_char_p, c_void_p)
LineVerdict = CFUNCTYPE(None, POINTER(DescLineRecord), c_void_p)
RecordVisit = CFUNCTYPE(c_int, c_void_p, c_void_p)
KeyPointer = POINTER(c_char)

# Each call the module makes: its result type and argument types. Records of the tree and the
# store are opaque addresses.
_CALLS: dict[str, tuple[Any, list[Any]]] = {
    "interface_info_byname": (POINTER(InterfaceInfo), [c_char_p, c_uint32]),
    "interface_info_by_pfx_match": (POINTER(InterfaceInfo), [c_char_p, c_uint32]),
    "interface_info_data": (POINTER(InterfaceInfo), []),
    "interface_info_index": (c_int32, [POINTER(InterfaceInfo)]),
    "interface_info_get_max_ae_devices": (c_int32, []),
    "interface_info_get_max_ps_devices": (c_int32, []),
    "get_virtual_fpc_picslots": (c_int32, [c_int32]),
    "interface_info_mask_from_class": (None, [POINTER(IntfMask), c_uint64]),
    "product_max_picslots": (c_int32, []),
    "product_max_portslots": (c_int32, []),
    "product_max_et_portslots": (c_int32, []),
    "product_max_xle_portslots": (c_int32, []),
    "product_max_fte_portslots": (c_int32, []),
    "product_max_tunnel_portslots": (c_int32, []),
    "product_max_em_devs": (c_int32, []),
    "product_max_ae_devs": (c_int32, [c_int]),
    "interface_is_dcp_ae": (c_int32, [c_char_p]),
    "interface_info_get_max_ae_namespace": (c_int32, []),
    "desc_getkey": (None, [c_char_p, POINTER(KeyPointer)]),
    "quarn_desc_load_lines": (
        c_int, [c_int, c_char_p, c_int, c_uint, LineVerdict, c_void_p, POINTER(c_void_p)]
    ),
    "quarn_desc_lookup": (c_void_p, [c_void_p, c_char_p, c_uint]),
    "desc_clean": (None, [c_void_p]),
    "desc_getifdesc": (c_char_p, [c_void_p]),
    "desc_getifname": (c_char_p, [c_void_p]),
    "quarn_desc_first": (c_void_p, [c_void_p, c_char_p]),
    "quarn_desc_next": (c_void_p, [c_void_p, c_char_p, c_void_p]),
    "quarn_desc_walk": (c_int, [c_void_p, c_char_p, RecordVisit, c_void_p]),
    "quarn_desc_store_open": (c_void_p, [c_char_p, c_int]),
    "quarn_desc_store_reload_ex": (c_int, [c_void_p, c_uint, POINTER(ReloadStatsRecord)]),
    "quarn_desc_store_acquire": (c_void_p, [c_void_p]),
    "quarn_desc_snapshot_lookup": (c_void_p, [c_void_p, c_char_p, c_uint]),
    "quarn_desc_snapshot_first": (c_void_p, [c_void_p, c_char_p]),
    "quarn_desc_snapshot_next": (c_void_p, [c_void_p, c_char_p, c_void_p]),
    "quarn_desc_snapshot_walk": (c_int, [c_void_p, c_char_p, RecordVisit, c_void_p]),
    "quarn_desc_snapshot_lines": (c_int, [c_void_p, LineVerdict, c_void_p]),
    "quarn_desc_snapshot_release": (None, [c_void_p]),
    "quarn_desc_store_close": (None, [c_void_p]),
    "quarn_ifname_parse": (c_int, [c_char_p, POINTER(IfnameRecord)]),
    "quarn_ifname_compare": (c_int, [c_char_p, c_char_p]),
    "quarn_code_name": (c_char_p, [c_int, c_uint]),
    "quarn_code_text": (c_char_p, [c_int, c_uint]),
    "vlan_tag_apply_map": (
        c_int,
        [
            POINTER(VlanTagsRecord),
            POINTER(VlanTagMapRecord),
            POINTER(VlanTagMapRecord),
            POINTER(VlanTagsRecord),
        ],
    ),
    "vlan_tag_remove_dummy_vlan_id": (c_int, [POINTER(VlanTagsRecord)]),
    "make_bd_name": (c_int, [c_char_p, c_uint16, c_char_p]),
    "bd_get_name": (c_int, [c_char_p, c_char_p, POINTER(c_uint16)]),
    "quarn_interface_util_version": (c_ulong, []),
    # The tree, the log layer and the product service, through the library's handle.
    "patricia_root_init": (c_void_p, [c_void_p, c_bool, c_uint16, c_uint8]),
    "patricia_root_delete": (None, [c_void_p]),
    "logging_set_sink": (None, [LogSink, c_void_p]),
    "logging_threshold": (c_int, []),
    "logging_set_threshold": (None, [c_int]),
    "product_info_data": (POINTER(ProductInfoRecord), []),
    "is_prod_virtual": (c_int, []),
    "router_is_brova_simulation": (c_bool, []),
    "zel_sub_model_is_switching": (c_bool, []),
}

# syslog levels of the library's messages to the levels of Python's logging.
_LOG_LEVELS = (
    logging.CRITICAL,  # 0 emergency
    logging.CRITICAL,  # 1 alert
    logging.CRITICAL,  # 2 critical
    logging.ERROR,  # 3 error
    logging.WARNING,  # 4 warning
    logging.INFO,  # 5 notice
    logging.INFO,  # 6 informational
    logging.DEBUG,  # 7 debug
)
_LOG_DEBUG = len(_LOG_LEVELS) - 1


def _log_message(level: int, message: bytes | None, _arg: int | None) -> None:
    python_level = _LOG_LEVELS[min(max(level, 0), _LOG_DEBUG)]
    logger.log(python_level, "%s", (message or b"").decode("utf-8", "backslashreplace"))


# Kept for the life of the process: the library holds its address.
_sink = LogSink(_log_message)

_lock = threading.Lock()
_library: ctypes.CDLL | None = None


def _bind(library: ctypes.CDLL, name: str, restype: Any, argtypes: list[Any]) -> None:
    function = getattr(library, name)
    function.restype = restype
    function.argtypes = argtypes


def environment_may_choose_library() -> bool:
    """Whether QUARN_INTERFACE_UTIL_LIBRARY may choose the library that this process loads.

    Not under ``python3 -E`` or ``-I``, which ask that the environment choose no code, nor in a
    process whose real and effective user or group differ (set-user-ID or set-group-ID), whose
    environment is its caller's.
    """
    return not (
        sys.flags.ignore_environment
        or os.getuid() != os.geteuid()
        or os.getgid() != os.getegid()
    )


def _load() -> ctypes.CDLL:
    named = os.environ.get(LIBRARY_VARIABLE)
    chosen = named if named and environment_may_choose_library() else None
    path = chosen or SONAME
    try:
        library = ctypes.CDLL(path, use_errno=True)
    except OSError as error:
        if chosen:
            advice = (
                f"{LIBRARY_VARIABLE} names it; without the variable the installed "
                f"libquarn-interface-util1 is loaded"
            )
        elif named:
            advice = (
                f"{LIBRARY_VARIABLE} is ignored under python3 -E or -I and in set-user-ID or "
                f"set-group-ID processes; install libquarn-interface-util1 or put the library "
                f"where the dynamic loader finds it"
            )
        else:
            advice = (
                f"install libquarn-interface-util1 or point {LIBRARY_VARIABLE} at the shared "
                f"library"
            )
        raise ImportError(f"cannot load {path}: {error}; {advice}") from error
    for name, (restype, argtypes) in _CALLS.items():
        _bind(library, name, restype, argtypes)
    # Every message reaches the logger, whose levels decide; at exit the layer's own output
    # and threshold come back.
    atexit.register(library.logging_set_threshold, library.logging_threshold())
    library.logging_set_threshold(_LOG_DEBUG)
    library.logging_set_sink(_sink, None)
    atexit.register(library.logging_set_sink, LogSink(0), None)  # the null sink
    return library


def library() -> ctypes.CDLL:
    """The loaded library, loaded on the first use; from then on the product is fixed."""
    global _library
    if _library is None:
        with _lock:
            if _library is None:
                _library = _load()
    return _library


def before_first_call(action: Any) -> Any:
    """Runs 'action' if the library has not been loaded yet; raises LibraryInUseError if it has."""
    with _lock:
        if _library is not None:
            raise LibraryInUseError(
                "use_product() must come before the first call into libquarn-interface-util: "
                "the library reads its product and platform files once per process, and this "
                "process has already called it"
            )
        return action()


def os_error(path: str | bytes) -> OSError:
    """The OSError subclass of the errno that the last failed call left, naming 'path'."""
    number = ctypes.get_errno() or 5  # EIO when the call left none
    return OSError(number, os.strerror(number), path)


def text_argument(value: object, what: str) -> bytes:
    """'value', a str, as the bytes the library reads; TypeError or ValueError otherwise."""
    if not isinstance(value, str):
        raise TypeError(f"{what} must be a str, not {type(value).__name__}")
    if "\0" in value:
        raise ValueError(f"{what} {value!r} holds a NUL character")
    return value.encode("utf-8", "surrogateescape")


def names_argument(names: object, what: str = "names") -> list[str]:
    """'names', an iterable of str, as a list; TypeError for a str or bytes, whose items are
    characters rather than names."""
    if isinstance(names, (str, bytes)):
        raise TypeError(f"{what} must be an iterable of names, not a {type(names).__name__}")
    if not isinstance(names, Iterable):
        raise TypeError(f"{what} must be an iterable of names, not {type(names).__name__}")
    return list(names)


def text_result(value: bytes) -> str:
    """A text of the library as str; bytes that are not UTF-8 stay as surrogates."""
    return value.decode("utf-8", "surrogateescape")


def _code(call: str, code_set: int, code: int) -> str:
    answer = getattr(library(), call)(code_set, code)
    if answer is None:
        raise RuntimeError(f"{call}: the library has no word for code {code:#x} of set {code_set}")
    return text_result(answer)


@cache
def code_name(code_set: int, code: int) -> str:
    """The library's name of the code 'code' of the set 'code_set' (QUARN_CODES_*), as the
    tool's JSON writes it."""
    return _code("quarn_code_name", code_set, code)


@cache
def code_text(code_set: int, code: int) -> str:
    """As code_name(), the code in plain words."""
    return _code("quarn_code_text", code_set, code)


def bits(word: int) -> tuple[int, ...]:
    """The one-bit codes set in 'word', from the lowest up."""
    return tuple(1 << bit for bit in range(word.bit_length()) if word >> bit & 1)


def bit_names(code_set: int, word: int) -> tuple[str, ...]:
    """The names of the one-bit codes set in 'word', from the lowest up."""
    return tuple(code_name(code_set, bit) for bit in bits(word))


def integer_argument(value: object, what: str, low: int, high: int) -> int:
    """'value', an int from 'low' to 'high'; TypeError or ValueError otherwise."""
    if not isinstance(value, int) or isinstance(value, bool):
        raise TypeError(f"{what} must be an int, not {type(value).__name__}")
    if not low <= value <= high:
        raise ValueError(f"{what} {value} is outside {low} to {high}")
    return value


class LibraryInUseError(RuntimeError):
    """use_product() came after the library was first called in this process."""
