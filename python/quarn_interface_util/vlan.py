"""VLAN tag maps and bridge-domain names."""

from __future__ import annotations

import ctypes
import enum
from dataclasses import dataclass
from typing import NamedTuple

from . import _clib

#: The tag value of a position that holds no tag; values above it are dummy VLAN IDs.
VLAN_ID_NONE = 4095
#: Tags, tag counts and bridge-domain VLANs are 16-bit values.
_U16_MAX = 0xFFFF
#: A record holds at most this many tags.
_MAX_TAGS = 2
#: The longest base name that make_bd_name() takes, in bytes.
BD_BASE_NAME_MAX = 123
#: What parts a bridge-domain name: the base name before it, the VLAN after it.
_BD_SEPARATOR = b"+"


@dataclass(frozen=True, slots=True)
class VlanTags:
    """Up to two VLAN tags: 'count' of them, the one tag of a single-tag record in 'outer'."""

    count: int = 0
    outer: int = VLAN_ID_NONE
    inner: int = VLAN_ID_NONE

    def __post_init__(self) -> None:
        _clib.integer_argument(self.count, "tag count", 0, _MAX_TAGS)
        _clib.integer_argument(self.outer, "outer tag", 0, _U16_MAX)
        _clib.integer_argument(self.inner, "inner tag", 0, _U16_MAX)

    def _record(self) -> _clib.VlanTagsRecord:
        return _clib.VlanTagsRecord(
            outer_tag=self.outer, inner_tag=self.inner, tag_count=self.count
        )

    @classmethod
    def _of(cls, record: _clib.VlanTagsRecord) -> VlanTags:
        return cls(count=record.tag_count, outer=record.outer_tag, inner=record.inner_tag)


class VlanOp(enum.IntEnum):
    """The operation of a tag map."""

    NONE = 0
    PUSH = 1
    SWAP = 2
    POP = 3


@dataclass(frozen=True, slots=True)
class VlanMap:
    """One tag operation; 'tag' is the tag that a push or a swap puts in, or None."""

    op: VlanOp
    tag: int | None = None

    def __post_init__(self) -> None:
        if not isinstance(self.op, VlanOp):
            raise TypeError(f"op must be a VlanOp, not {type(self.op).__name__}")
        if self.tag is not None:
            _clib.integer_argument(self.tag, "map tag", 0, _U16_MAX)

    def _record(self) -> _clib.VlanTagMapRecord:
        if self.tag is None:
            return _clib.VlanTagMapRecord(op=self.op)
        return _clib.VlanTagMapRecord(
            op=self.op, map_flags=_clib.VLAN_TAG_MAP_TAG_VALID, new_tag=self.tag
        )


class VlanMapError(ValueError):
    """A pair of tag maps that does not apply to a tag record."""


def _check_type(value: object, expected: type, what: str) -> None:
    if not isinstance(value, expected):
        raise TypeError(f"{what} must be a {expected.__name__}, not {type(value).__name__}")


def apply_vlan_maps(tags: VlanTags, first: VlanMap, second: VlanMap) -> VlanTags:
    """The tags that the pair of maps 'first', 'second' makes of 'tags'.

    'first' decides the order: none keeps the tags; push applies 'second' first; swap applies
    'first' and then only a second swap, onto the inner tag; pop applies 'first' first.
    VlanMapError when an operation cannot apply (a push onto two tags, a pop of none, ...).
    """
    _check_type(tags, VlanTags, "tags")
    _check_type(first, VlanMap, "first map")
    _check_type(second, VlanMap, "second map")
    result = tags._record()
    first_record, second_record = first._record(), second._record()
    if _clib.library().vlan_tag_apply_map(
        ctypes.byref(result), ctypes.byref(first_record), ctypes.byref(second_record),
        ctypes.byref(result),
    ):
        raise VlanMapError(f"the maps {first} and {second} do not apply to {tags}")
    return VlanTags._of(result)


def remove_dummy_vlan_ids(tags: VlanTags) -> VlanTags:
    """'tags' with its dummy VLAN IDs (above 4095) made absent, the inner tag first.

    Tags do not move; the count falls by one for each, but never below 0.
    """
    _check_type(tags, VlanTags, "tags")
    record = tags._record()
    _clib.library().vlan_tag_remove_dummy_vlan_id(ctypes.byref(record))
    return VlanTags._of(record)


def make_bd_name(base: str | None, vlan: int, *, strict: bool = False) -> str:
    """The bridge-domain name "<base>+<vlan>".

    'base' None means no base name; 'vlan' 0, 4095, 8191 and 12287 mean no VLAN, and then the
    base name alone is the name. ValueError for a base name longer than 123 bytes and for
    neither a base name nor a VLAN; with 'strict', also for a base name that holds "+", whose
    name would not split back into it.
    """
    base_bytes = None if base is None else _clib.text_argument(base, "base name")
    _clib.integer_argument(vlan, "VLAN", 0, _U16_MAX)
    if base_bytes is not None and len(base_bytes) > BD_BASE_NAME_MAX:
        raise ValueError(f"base name {base!r} is longer than {BD_BASE_NAME_MAX} bytes")
    if strict and base_bytes is not None and _BD_SEPARATOR in base_bytes:
        raise ValueError(f"base name {base!r} holds '+': split_bd_name would not give it back")
    name = ctypes.create_string_buffer(_clib.BD_NAME_BUF_SIZE)
    if _clib.library().make_bd_name(base_bytes, vlan, name) == _clib.BD_NAME_REFUSED:
        raise ValueError(f"no bridge-domain name without a base name or a VLAN (VLAN {vlan})")
    return _clib.text_result(name.value)


class BdName(NamedTuple):
    """The parts of a bridge-domain name."""

    base: str  #: the text before the first "+" (at most 127 bytes); empty when it begins with "+"
    vlan: int  #: the number after it, read as atoi reads it, its low 16 bits; 0 without "+"


def _bd_name_fault(name: bytes) -> str | None:
    """Why 'name' is not a well-formed bridge-domain name (a base name of at most 127 bytes,
    then "+" and a VLAN of decimal digits from 0 to 65535, or either alone), or None."""
    base, plus, vlan = name.partition(_BD_SEPARATOR)
    if len(base) >= _clib.BD_NAME_OUT_SIZE:
        return f"a base name longer than {_clib.BD_NAME_OUT_SIZE - 1} bytes"
    if plus and not (vlan.isdigit() and int(vlan) <= _U16_MAX):
        return f"{_clib.text_result(vlan)!r} after '+' is not a VLAN from 0 to {_U16_MAX}"
    return None


def split_bd_name(full: str, *, strict: bool = False) -> BdName:
    """The base name and VLAN of the bridge-domain name 'full', as the library splits it.

    With 'strict', ValueError for a name that is not well-formed, as ``quarn-ifutil bd split``
    notes it: a base name longer than 127 bytes, or a text after the first "+" that is not a
    VLAN of decimal digits from 0 to 65535.
    """
    name = _clib.text_argument(full, "bridge-domain name")
    fault = _bd_name_fault(name) if strict else None
    if fault is not None:
        raise ValueError(f"{full!r} is not a well-formed bridge-domain name: {fault}")
    base = ctypes.create_string_buffer(_clib.BD_NAME_OUT_SIZE)
    vlan = ctypes.c_uint16()
    _clib.library().bd_get_name(name, base, ctypes.byref(vlan))
    return BdName(_clib.text_result(base.value), vlan.value)
