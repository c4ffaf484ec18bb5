"""Kinds, kind sets, limits and the reserved range, against quarn-ifutil's answers."""

from __future__ import annotations

import dataclasses
from collections.abc import Callable
from typing import Any

import pytest

import quarn_interface_util as q
from conftest import tool_json, tool_reserved

# Interface names, and names that look like them, whose kind the prefix lookup finds or not.
INTERFACE_NAMES = [
    "ge-0/0/0", "xe-0/1/2", "xe-0/1/2:3.100", "et-7/0/129", "ae12", "ae4095.0", "lo0.0",
    "irb.100", "em0", "fxp0", "coc48-1/0/0", "cstm16-1/0/0", "gr-0/0/0", "lt-1/2/0.5",
    "ps17", "so-0/0/0", "vlan.5", "me0", "ge", "xe-", "x", "", "-", "zz-1/2/3", "ge0/0/0",
    "GE-0/0/0", "ae", "lo", "fte-0/1/0", "xle-0/0/1", "gigether-0/0/0", "a-b-c",
]

# Short and long names of kinds, exact or nearly.
KIND_NAMES = ["ge", "xe", "et", "ae", "lo", "irb", "coc48", "gigether", "X-gigether",
              "aggregated ethernet", "Ge", "ge ", "g", "ge-0/0/0", "sonet", ""]


def tool_answer(name: str) -> tuple[int | None, str | None]:
    """The kind index the tool finds for 'name' and whether by "exact" or "prefix" lookup."""
    answer = tool_json("kind", name) if name else []
    if not answer or "index" not in answer[0]:
        return None, None
    return answer[0]["index"], answer[0]["match"]


def index_of(row: q.Kind | None) -> int | None:
    return None if row is None else row.index


@pytest.mark.parametrize("name", INTERFACE_NAMES + KIND_NAMES)
def test_kinds_are_the_tools(name: str) -> None:
    # Both try the exact lookup of short and long names first, then the prefix.
    index, match = tool_answer(name)
    assert index_of(q.kind(name)) == index
    assert index_of(q.kind_by_name(name)) == (index if match == "exact" else None)


def test_every_row_is_the_tools() -> None:
    rows = tool_json("kinds")
    assert len(q.kinds()) == len(rows) == 166
    for row, expected in zip(q.kinds(), rows):
        fields = ("index", "long_name", "picslots", "builtin_picslots", "portslots", "mtu")
        assert {field: getattr(row, field) for field in fields} == {
            field: expected[field] for field in fields}
        assert row.name == expected["kind"]
        assert row.class_bits == frozenset(expected["class_bits"])


@pytest.mark.parametrize("bit", [0, 3, 17, 28, 40, 63])
def test_kinds_in_class_are_the_tools(bit: int) -> None:
    expected = [row["index"] for row in tool_json("kinds", "--class", str(bit))]
    assert [row.index for row in q.kinds_in_class(bit)] == expected


def test_kinds_are_frozen_rows_of_one_catalogue() -> None:
    row = q.kind("xe-0/0/0")
    assert row is not None
    assert row is q.kinds()[row.index] and row == q.kind_by_name("xe")
    with pytest.raises(dataclasses.FrozenInstanceError):
        row.mtu = 1  # type: ignore[misc]


def test_limits_are_the_tools() -> None:
    expected = tool_json("limits")
    limits = q.limits()
    answers = {field.name: getattr(limits, field.name) for field in dataclasses.fields(limits)}
    assert answers == {**expected, "ae_reserved": tool_reserved(expected)}


FORMER_LIMIT_NAMES = [
    ("picslots", "product_max_picslots"), ("portslots", "product_max_portslots"),
    ("et_portslots", "product_max_et_portslots"), ("xle_portslots", "product_max_xle_portslots"),
    ("fte_portslots", "product_max_fte_portslots"),
    ("tunnel_portslots", "product_max_tunnel_portslots"), ("em_devs", "product_max_em_devs"),
    ("ae_devs", "product_max_ae_devs"), ("ae_devs_alt", "product_max_ae_devs_alt"),
    ("reserved_ae", "ae_reserved"),
]


def test_former_limit_names_read_with_a_warning() -> None:
    limits = q.limits()
    for former, current in FORMER_LIMIT_NAMES:
        with pytest.warns(DeprecationWarning, match=f"Limits.{former} is now Limits.{current}"):
            assert getattr(limits, former) == getattr(limits, current)
    with pytest.raises(AttributeError, match="'unknown'"):
        limits.unknown


RESERVED_AE_NAMES = ["ae4092", "ae4107", "ae4091", "ae4108", "ae4095.0", "ae4095x", "ae-4095",
                     "xe4095", "ae04095", "ae40950", "", "ae"]


def test_reserved_ae_names_are_the_tools() -> None:
    answers = tool_json("ae-reserved", *RESERVED_AE_NAMES)
    expected = {row["name"]: row["reserved"] for row in answers}
    assert {name: q.is_reserved_ae(name) for name in RESERVED_AE_NAMES} == expected
    # Without a product record the range exists.
    assert q.limits().ae_reserved == range(4092, 4108)


STRICT_AE_NAMES = [*RESERVED_AE_NAMES, "ae0", "ae1.5", "ae99999999999", "xae1", "ge-0/0/0",
                   "AE4095", "ae4095-rx"]


def test_strict_reserved_ae_raises_where_the_tool_notes_a_name() -> None:
    for row in tool_json("ae-reserved", *STRICT_AE_NAMES):
        if "note" in row:
            with pytest.raises(ValueError) as raised:
                q.is_reserved_ae(row["name"], strict=True)
            assert str(raised.value) == f"{row['name']!r} is {row['note']}"
        else:
            assert q.is_reserved_ae(row["name"], strict=True) is row["reserved"], row["name"]


@pytest.mark.parametrize(
    ("call", "argument", "error"),
    [
        (q.kind, None, TypeError), (q.kind, b"ge-0/0/0", TypeError), (q.kind, 3, TypeError),
        (q.kind, "ge-0/0\0/0", ValueError), (q.kind_by_name, ["ge"], TypeError),
        (q.kinds_in_class, 64, ValueError), (q.kinds_in_class, -1, ValueError),
        (q.kinds_in_class, "3", TypeError), (q.kinds_in_class, True, TypeError),
        (q.is_reserved_ae, None, TypeError), (q.is_reserved_ae, "ae4095\0", ValueError),
    ],
)
def test_bad_arguments_raise(
    call: Callable[[Any], object], argument: object, error: type[Exception]
) -> None:
    with pytest.raises(error):
        call(argument)
