"""The C library behind the module: loading, the records of its header, its calls.

The library is loaded and checked at import (its calls, its version); the product files that
it reads once per process are read at the first call that needs them, so ``use_product()``
can choose them until then. ``QUARN_INTERFACE_UTIL_LIBRARY`` names the shared object to load
(a build tree's, for one); otherwise the copy a wheel carries, or else the one the dynamic
loader finds as it finds any library.
The variable is ignored where the environment may be someone else's (see
environment_may_choose_library()).
The platform layers that it needs are loaded with it; the module calls only those that the
library's header exposes (the tree and the log layer), through its handle, and asks the
library itself for the product.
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
    c_char,
    c_char_p,
    c_int,
    c_size_t,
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
#: quarn_ifname_sort's flag: by sort key instead of hardware order.
QUARN_SORT_KEY_ORDER = 0x01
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


class PatriciaNode(Structure):
    """``patricia_node``, the tree layer's header of each record; the module never reads it."""

    _fields_ = [("link", c_size_t * 2), ("bit", c_uint32)]


class DescEntry(Structure):
    """``desc_entry``: a record of a description tree, its name and text read in place (the
    text null for none)."""

    _fields_ = [
        ("node", PatriciaNode),
        ("ifkey", c_char * KEY_SIZE),
        ("ifname", c_char * KEY_SIZE),  # DESC_NAME_MAX characters and the terminator
        ("ifdesc", c_char_p),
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


class ProductRecord(Structure):
    """struct quarn_product: the model code (-1 without a record) and the three predicates."""

    _fields_ = [
        ("model", c_int32),
        ("is_virtual", c_uint8),
        ("is_simulation", c_uint8),
        ("is_switching_sub_model", c_uint8),
    ]


assert ctypes.sizeof(InterfaceInfo) == (60 if ctypes.sizeof(c_void_p) == 4 else 72)
assert ctypes.sizeof(VlanTagsRecord) == 20 and ctypes.sizeof(VlanTagMapRecord) == 6
assert ctypes.sizeof(SwVersionRecord) == 1860
assert ctypes.sizeof(ProductRecord) == 8

LogSink = CFUNCTYPE(None, c_int, c_char_p, c_void_p)
LineVerdict = CFUNCTYPE(None, POINTER(DescLineRecord), c_void_p)
RecordVisit = CFUNCTYPE(c_int, c_void_p, c_void_p)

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
    "quarn_interface_info_row_text": (c_int, [POINTER(InterfaceInfo), c_char_p, c_size_t]),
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
    "quarn_reserved_ae_count": (c_int32, []),
    "quarn_product_get": (c_int, [POINTER(ProductRecord)]),
    "quarn_product_file_text": (c_int, [POINTER(ProductRecord), c_char_p, c_size_t]),
    "desc_getkey": (None, [c_char_p, POINTER(c_void_p)]),  # char **: the key buffer's address
    "quarn_desc_tree_load": (c_void_p, [c_int, c_char_p, c_int, c_uint, LineVerdict, c_void_p]),
    "quarn_desc_tree_lookup": (c_void_p, [c_void_p, c_char_p, c_uint]),
    "quarn_desc_tree_walk": (c_int, [c_void_p, c_char_p, RecordVisit, c_void_p]),
    "quarn_desc_tree_text": (c_int, [c_void_p, c_char_p, c_void_p, c_size_t, POINTER(c_size_t)]),
    "quarn_desc_tree_free": (None, [c_void_p]),
    "quarn_desc_store_open": (c_void_p, [c_char_p, c_int]),
    "quarn_desc_store_reload_ex": (c_int, [c_void_p, c_uint, POINTER(ReloadStatsRecord)]),
    "quarn_desc_store_acquire": (c_void_p, [c_void_p]),
    "quarn_desc_snapshot_lookup": (c_void_p, [c_void_p, c_char_p, c_uint]),
    "quarn_desc_snapshot_walk": (c_int, [c_void_p, c_char_p, RecordVisit, c_void_p]),
    "quarn_desc_snapshot_lines": (c_int, [c_void_p, LineVerdict, c_void_p]),
    "quarn_desc_snapshot_release": (None, [c_void_p]),
    "quarn_desc_store_close": (None, [c_void_p]),
    "quarn_ifname_parse": (c_int, [c_char_p, POINTER(IfnameRecord)]),
    "quarn_ifname_compare": (c_int, [c_char_p, c_char_p]),
    # Names as one text, NULs between them, written in order into a buffer of as many bytes.
    "quarn_ifname_sort_text": (
        c_int,
        [c_char_p, c_size_t, c_size_t, c_uint, c_void_p, POINTER(c_size_t), POINTER(c_size_t)],
    ),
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
    # The log layer, which the library's header exposes, through the library's handle.
    "logging_set_sink": (None, [LogSink, c_void_p]),
    "logging_threshold": (c_int, []),
    "logging_set_threshold": (None, [c_int]),
}

# The calls that cannot block: they read no file, take no lock that a reload or a load holds,
# and are over in microseconds. They keep the GIL (through a ctypes.PyDLL handle), which spares
# a loop of them the GIL's release and retaking, and threads its contention. The others (the
# loaders, the store's open, reload and close, the catalogue's and the limits' calls, whose
# first one reads the product files, the log layer's) release it, as does the batch sort of
# names, which runs for milliseconds on threads of its own.
_HOLDING_GIL = frozenset({
    "desc_getkey", "quarn_ifname_parse", "quarn_ifname_compare", "quarn_code_name",
    "quarn_code_text", "quarn_desc_tree_lookup", "quarn_desc_tree_walk",
    "quarn_desc_store_acquire",
    "quarn_desc_snapshot_lookup", "quarn_desc_snapshot_walk", "quarn_desc_snapshot_lines",
    "quarn_desc_snapshot_release",
    "vlan_tag_apply_map", "vlan_tag_remove_dummy_vlan_id", "make_bd_name", "bd_get_name",
    "quarn_interface_util_version", "quarn_reserved_ae_count", "quarn_product_file_text",
})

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


def _bind(library: ctypes.CDLL, holding: ctypes.PyDLL, name: str, restype: Any,
          argtypes: list[Any]) -> None:
    """Gives 'library' the call 'name', through 'holding', the same library's GIL-keeping
    handle, for the calls of _HOLDING_GIL."""
    function = getattr(holding if name in _HOLDING_GIL else library, name)
    function.restype = restype
    function.argtypes = argtypes
    setattr(library, name, function)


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


#: The library's version that the module is written for: it needs that major version, at
#: this version or later. The package's version too (pyproject.toml reads it from here).
MODULE_VERSION = "1.2.1"
#: quarn_interface_util_version()'s number of a version: major * 10000 + minor * 100 + patch.
_VERSION_STEP = 100


def version_number(text: str) -> int:
    """The number of the version "major.minor.patch"."""
    major, minor, patch = map(int, text.split("."))
    return (major * _VERSION_STEP + minor) * _VERSION_STEP + patch


def version_text(number: int) -> str:
    """The version "major.minor.patch" of a version's number."""
    rest, patch = divmod(number, _VERSION_STEP)
    major, minor = divmod(rest, _VERSION_STEP)
    return f"{major}.{minor}.{patch}"


#: The versions of the library that the module takes, in words.
_WANTED = f"{MODULE_VERSION} or a later {MODULE_VERSION.split('.')[0]}.x"
#: Where a wheel carries the library and its layers, found before the system's.
BUNDLED_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "_lib")


def _places() -> list[tuple[str, str]]:
    """The places to load the library from, in order, each as the path to load and as a
    message names it."""
    named = os.environ.get(LIBRARY_VARIABLE)
    if named and environment_may_choose_library():
        return [(named, f"{named} ({LIBRARY_VARIABLE})")]
    bundled = os.path.join(BUNDLED_DIR, SONAME)
    places = [(bundled, f"{bundled} (the package's own)")] if os.path.exists(bundled) else []
    search = os.environ.get("LD_LIBRARY_PATH")
    directories = f"LD_LIBRARY_PATH {search}, " if search else ""
    return [*places, (SONAME, f"{SONAME} on the dynamic loader's search path ({directories}"
                              f"/etc/ld.so.cache, the system's library directories)")]


def _load_bundled_layers() -> None:
    """Loads the layers that the package carries beside its library, so that the library's
    needs are met by them (by soname) before the system's."""
    layers = sorted(name for name in os.listdir(BUNDLED_DIR)
                    if name.endswith(".so.1") and name != SONAME)
    # A layer that needs another that is not loaded yet fails; each round loads one at least.
    while layers:
        failed = []
        for name in layers:
            try:
                ctypes.CDLL(os.path.join(BUNDLED_DIR, name), mode=ctypes.RTLD_GLOBAL)
            except OSError:
                failed.append(name)
        if len(failed) == len(layers):
            return  # the library's own load says which is missing
        layers = failed


def _open() -> tuple[ctypes.CDLL, str]:
    """The library opened from the first place that has it, and that place's path."""
    tried: list[str] = []
    for path, place in _places():
        try:
            if path.startswith(BUNDLED_DIR):
                _load_bundled_layers()
            return ctypes.CDLL(path, use_errno=True), path
        except OSError as error:
            tried.append(f"{place}: {error}")
    named = os.environ.get(LIBRARY_VARIABLE)
    if named and environment_may_choose_library():
        advice = (f"{LIBRARY_VARIABLE} names it; without the variable the installed "
                  f"libquarn-interface-util1 is loaded")
    elif named:
        advice = (f"{LIBRARY_VARIABLE} is ignored under python3 -E or -I and in set-user-ID or "
                  f"set-group-ID processes; install libquarn-interface-util1 or put the library "
                  f"where the dynamic loader finds it")
    else:
        advice = (f"install libquarn-interface-util1 or point {LIBRARY_VARIABLE} at the shared "
                  f"library")
    raise ImportError(f"cannot load {SONAME}; tried {'; '.join(tried)}; {advice}")


def check_version(path: str, found: int) -> None:
    """ImportError unless 'found', the number of the version of the library at 'path', is
    MODULE_VERSION's major version, at MODULE_VERSION or later."""
    needed = version_number(MODULE_VERSION)
    if found < needed or found // _VERSION_STEP**2 != needed // _VERSION_STEP**2:
        raise ImportError(f"{path} is libquarn-interface-util {version_text(found)}; the module "
                          f"needs {_WANTED}")


def _load() -> ctypes.CDLL:
    library, path = _open()
    holding = ctypes.PyDLL(path, use_errno=True)  # the object loaded already, another handle
    for name, (restype, argtypes) in _CALLS.items():
        try:
            _bind(library, holding, name, restype, argtypes)
        except AttributeError:
            raise ImportError(
                f"{path} is not libquarn-interface-util {_WANTED}: it has no {name}") from None
    check_version(path, int(library.quarn_interface_util_version()))
    # Every message reaches the logger, whose levels decide; at exit the layer's own output
    # and threshold come back.
    atexit.register(library.logging_set_threshold, library.logging_threshold())
    library.logging_set_threshold(_LOG_DEBUG)
    library.logging_set_sink(_sink, None)
    atexit.register(library.logging_set_sink, LogSink(0), None)  # the null sink
    return library


# Found and checked at import, so that a missing or wrong library says so at once. Loading it
# reads no product file: the library reads them at the first call that needs them.
_library = _load()
_product_fixed = False


def library() -> ctypes.CDLL:
    """The library, for the calls that read no product file (names, sort keys, descriptions,
    VLANs, the version): they leave use_product() open."""
    return _library


def product_library() -> ctypes.CDLL:
    """The library, for the calls that read the product files (the catalogue and the limits):
    from the first of them on, the product is fixed."""
    global _product_fixed
    if not _product_fixed:
        with _lock:
            _product_fixed = True
    return _library


def before_first_call(action: Any) -> Any:
    """Runs 'action' if no call has read the product yet; raises LibraryInUseError if one has."""
    with _lock:
        if _product_fixed:
            raise LibraryInUseError(
                "use_product() must come before the first call that reads the product (the "
                "catalogue, a kind, the limits): libquarn-interface-util reads its product and "
                "platform files once per process, and this process has already read them"
            )
        return action()


def os_error(path: str | bytes) -> OSError:
    """The OSError subclass of the errno that the last failed call left, naming 'path'."""
    number = ctypes.get_errno() or 5  # EIO when the call left none
    return OSError(number, os.strerror(number), path)


#: How the module's str and the library's bytes convert: bytes that are not UTF-8 stay as
#: surrogates, and come back as they were.
TEXT_ENCODING = "utf-8"
TEXT_ERRORS = "surrogateescape"


def text_argument(value: object, what: str) -> bytes:
    """'value', a str, as the bytes the library reads; TypeError or ValueError otherwise."""
    if not isinstance(value, str):
        raise TypeError(f"{what} must be a str, not {type(value).__name__}")
    if "\0" in value:
        raise ValueError(f"{what} {value!r} holds a NUL character")
    return value.encode(TEXT_ENCODING, TEXT_ERRORS)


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
    return value.decode(TEXT_ENCODING, TEXT_ERRORS)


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
    """use_product() came after a call that read the product files in this process."""
