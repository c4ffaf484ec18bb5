"""VLAN tag maps and bridge-domain names: the worked results, the failures, bad arguments."""

from __future__ import annotations

from collections.abc import Callable
from pathlib import Path
from typing import Any

import pytest

from conftest import tool_json

import quarn_interface_util as q
from quarn_interface_util import VlanMap, VlanOp, VlanTags

R0, R1, R2 = VlanTags(0), VlanTags(1, 100), VlanTags(2, 100, 200)
OPS = {"none": VlanOp.NONE, "push": VlanOp.PUSH, "swap": VlanOp.SWAP, "pop": VlanOp.POP}

#: The results of every pair of maps, the table that the C tests read too: a line of "tags"
#: (first map tag 10, second tag 20) or "no-tags" (neither map has a tag), the two operations,
#: and count/outer/inner from R0, R1 and R2, "-" for a failure.
PAIRS = Path(__file__).parents[1] / "ui/lib/libquarn-interface-util/data/vlan-tag-pairs"


def _cases(maps: str) -> list[tuple[str, str, VlanTags, str]]:
    rows = [line.split() for line in PAIRS.read_text().splitlines()
            if line.strip() and not line.startswith("#")]
    cases = [(first, second, tags, result) for kind, first, second, *results in rows
             if kind == maps for tags, result in zip((R0, R1, R2), results, strict=True)]
    assert len(cases) == 16 * 3, maps
    return cases


def parse(result: str) -> VlanTags | None:
    return None if result == "-" else VlanTags(*map(int, result.split("/")))


def assert_applies(tags: VlanTags, first: VlanMap, second: VlanMap, result: str) -> None:
    expected = parse(result)
    if expected is None:
        with pytest.raises(q.VlanMapError):
            q.apply_vlan_maps(tags, first, second)
    else:
        assert q.apply_vlan_maps(tags, first, second) == expected


@pytest.mark.parametrize(("first", "second", "tags", "result"), _cases("tags"))
def test_worked_results(first: str, second: str, tags: VlanTags, result: str) -> None:
    assert_applies(tags, VlanMap(OPS[first], 10), VlanMap(OPS[second], 20), result)


@pytest.mark.parametrize(("first", "second", "tags", "result"), _cases("no-tags"))
def test_maps_without_tags(first: str, second: str, tags: VlanTags, result: str) -> None:
    assert_applies(tags, VlanMap(OPS[first]), VlanMap(OPS[second]), result)


@pytest.mark.parametrize(
    ("tags", "result"),
    [(VlanTags(2, 100, 5000), "1/100/4095"), (VlanTags(2, 4196, 100), "1/4095/100"),
     (VlanTags(2, 4096, 65535), "0/4095/4095"), (VlanTags(1, 4096), "0/4095/4095"),
     (VlanTags(2, 100, 200), "2/100/200")],
)
def test_dummy_vlan_ids_are_removed(tags: VlanTags, result: str) -> None:
    assert q.remove_dummy_vlan_ids(tags) == parse(result)


@pytest.mark.parametrize(
    ("make", "error"),
    [(lambda: VlanTags(3), ValueError), (lambda: VlanTags(1, 65536), ValueError),
     (lambda: VlanTags(1, -1), ValueError),
     (lambda: VlanTags(1, "100"), TypeError),  # type: ignore[arg-type]
     (lambda: VlanTags(1.0), TypeError),  # type: ignore[arg-type]
     (lambda: VlanMap(1), TypeError),  # type: ignore[arg-type]
     (lambda: VlanMap(VlanOp.PUSH, 70000), ValueError),
     (lambda: q.apply_vlan_maps((1, 100),  # type: ignore[arg-type]
                                VlanMap(VlanOp.POP), VlanMap(VlanOp.NONE)), TypeError),
     (lambda: q.apply_vlan_maps(R1, VlanMap(VlanOp.POP), None), TypeError),  # type: ignore
     (lambda: q.remove_dummy_vlan_ids(None), TypeError)],  # type: ignore[arg-type]
)
def test_bad_tags_and_maps_raise(make: Callable[[], object], error: type[Exception]) -> None:
    with pytest.raises(error):
        make()


BASE_123 = "b" * 123


@pytest.mark.parametrize(
    ("base", "vlan", "name"),
    [("bd1", 100, "bd1+100"), ("bd1", 0, "bd1"), ("bd1", 4095, "bd1"), ("bd1", 12287, "bd1"),
     ("bd1", 16383, "bd1+16383"), (None, 100, "+100"), ("", 5, "+5"), ("", 0, ""),
     ("a+b", 7, "a+b+7"), (BASE_123, 65535, BASE_123 + "+65535"), ("d\u00e9", 1, "d\u00e9+1")],
)
def test_make_bd_name(base: str | None, vlan: int, name: str) -> None:
    assert q.make_bd_name(base, vlan) == name


@pytest.mark.parametrize(
    ("full", "base", "vlan"),
    [("bd1+100", "bd1", 100), ("+100", "", 100), ("bd1", "bd1", 0), ("bd1+", "bd1", 0),
     ("+", "", 0), ("bd1+12x", "bd1", 12), ("a+b+5", "a", 0), ("bd1+70000", "bd1", 4464),
     ("bd1+-1", "bd1", 65535), ("", "", 0), ("bd1+4095", "bd1", 4095), ("c" * 130, "c" * 127, 0)],
)
def test_split_bd_name(full: str, base: str, vlan: int) -> None:
    assert q.split_bd_name(full) == (base, vlan)


@pytest.mark.parametrize("vlan", [1, 99, 4094, 4096, 8190, 8192, 12288, 65535])
def test_bd_names_round_trip(vlan: int) -> None:
    assert q.split_bd_name(q.make_bd_name("bd-core", vlan)) == q.BdName("bd-core", vlan)


@pytest.mark.parametrize(
    ("base", "vlan", "error", "message"),
    [("b" * 124, 1, ValueError, "longer than 123 bytes"), ("\u00e9" * 62, 1, ValueError, "123"),
     (None, 0, ValueError, "without a base name or a VLAN"), (None, 8191, ValueError, "VLAN 8191"),
     ("bd1", 65536, ValueError, "65536"), ("bd1", -1, ValueError, "-1"),
     ("bd1", "5", TypeError, "int"), (b"bd1", 5, TypeError, "str"), ("bd\0", 5, ValueError, "NUL")],
)
def test_make_bd_name_refusals(
    base: Any, vlan: Any, error: type[Exception], message: str
) -> None:
    with pytest.raises(error, match=message):
        q.make_bd_name(base, vlan)


def test_split_bd_name_refusals() -> None:
    for full, error in ((None, TypeError), (b"bd1+5", TypeError), ("bd1\0+5", ValueError)):
        with pytest.raises(error):
            q.split_bd_name(full)  # type: ignore[arg-type]


BD_NAMES = ["bd1+100", "+100", "bd1", "bd1+", "+", "bd1+12x", "a+b+5", "bd1+70000", "bd1+-1", "",
            "bd1+65535", "bd1+65536", "bd1+007", "bd1+ 5", "bd1+\u0665", "c" * 127,
            "c" * 128 + "+1"]


def test_strict_split_raises_where_the_tool_notes_a_name() -> None:
    for row in tool_json("bd", "split", *BD_NAMES):
        if "note" in row:
            with pytest.raises(ValueError) as raised:
                q.split_bd_name(row["name"], strict=True)
            assert str(raised.value) == f"{row['name']!r} is {row['note']}"
        else:
            assert q.split_bd_name(row["name"], strict=True) == (row["base"], row["vlan"])


@pytest.mark.parametrize(("base", "vlan"), [("bd1", 5), ("a+b", 7), ("a+5", 0), ("+", 1),
                                            (None, 9), ("bd1", 4095), ("", 65535)])
def test_strict_make_raises_where_the_tool_notes_a_name(base: str | None, vlan: int) -> None:
    made = tool_json("bd", "make", *(["--no-base"] if base is None else [base]), str(vlan))
    if "note" in made:
        with pytest.raises(ValueError, match="holds '\\+': split_bd_name would not give it back"):
            q.make_bd_name(base, vlan, strict=True)
    else:
        assert q.make_bd_name(base, vlan, strict=True) == made["name"]
    assert q.make_bd_name(base, vlan) == made["name"]
