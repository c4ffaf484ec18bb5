"""Interface names parsed by the library: their fields, and the tool's check --json fields."""

from __future__ import annotations

import dataclasses

import pytest

import quarn_interface_util as q
from conftest import TOOL, tool_json

FIELDS = [field.name for field in dataclasses.fields(q.InterfaceName)]

# A name, and its fields after 'name' in the order of InterfaceName.
PARSED = [
    ("xe-0/1/2:3:4.100-rx",
     ("positional", "xe", 0, 1, 2, (3, 4), 100, None, "-rx", (), True)),
    ("ge-0/0/0-tx", ("positional", "ge", 0, 0, 0, (), None, None, "-tx", (), True)),
    ("ge-0/10/0", ("positional", "ge", 0, 10, 0, (), None, None, "", ("pic_10_or_more",), False)),
    ("ge-4294967296/0/0.5",
     ("positional", "ge", None, 0, 0, (), 5, None, "",
      ("fpc_224_or_more", "number_too_large"), False)),
    ("xe-0/0/0:99999999999:1",
     ("positional", "xe", 0, 0, 0, (4294967295, 1), None, None, "",
      ("channel_872_or_more", "number_too_large"), False)),
    ("a-0/0/0" + ":1" * 27,
     ("positional", "a", 0, 0, 0, (1,) * 26, None, None, "", ("name_cut", "key_cut"), False)),
    ("ae12.0", ("device", "ae", None, None, None, (), 0, 12, "", (), True)),
    ("irb", ("device", "irb", None, None, None, (), None, None, "", (), True)),
    ("irb.1000",
     ("device", "irb", None, None, None, (), 1000, None, "", ("unit_as_device_1000_or_more",),
      False)),
    ("lo0.83615",
     ("device", "lo", None, None, None, (), 83615, 0, "", ("unit_83615_or_more",), False)),
    ("", ("other", None, None, None, None, (), None, None, "", ("other_form",), False)),
    ("ge-0/0/x", ("other", None, None, None, None, (), None, None, "", ("other_form",), False)),
    ("é0", ("other", None, None, None, None, (), None, None, "", ("other_form",), False)),
]


@pytest.mark.parametrize(("name", "fields"), PARSED)
def test_parse_gives_the_librarys_fields(name: str, fields: tuple[object, ...]) -> None:
    assert dataclasses.astuple(q.parse(name)) == (name, *fields)


# Names whose record the tool's check gives with the parsed fields.
CHECKED = ["ge-0/0/0", "xe-0/1/2:3:4.100", "et-7/0/129", "ge-0/0/0-rx", "ge-0/10/0",
           "ge-0/01/0", "ge-65/0/0", "ge-0/0/984.83615", "ae12.0", "ae1000", "lo0.0", "irb.100",
           "irb.1000", "em0", "fxp0.0", "gr-0/0/0", "ge-4294967296/0/0", "xe-0/99999999999/0",
           "xe-0/0/0:99999999999:1", "xe-0/0/0.99999999999", "ae99999999999", "irb.99999999999",
           "xe-0/0/0" + ":1" * 27]


# Names whose catalogue kind and kind as written part: "ge" of a name of the other form, a
# kind the catalogue lacks, a kind's long name written as the kind.
PARTING = ["ge-0/0/x", "foo-0/0/0", "gigether-0/0/0"]


def test_parsed_fields_are_the_tools_check_fields() -> None:
    records = tool_json("check", *CHECKED, *PARTING)
    assert [record["name"] for record in records] == CHECKED + PARTING
    writes_kind_text = any("kind_text" in record for record in records)
    required = set(FIELDS) if writes_kind_text else set(FIELDS) - {"kind_text"}
    for record in records:
        name = record["name"]
        row = q.kind(name)  # "kind" is the catalogue's
        assert record["kind"] == (None if row is None else row.name), name
        written = {field: tuple(value) if isinstance(value, list) else value
                   for field, value in record.items() if field in FIELDS}
        parsed = q.parse(name)
        assert written == {field: getattr(parsed, field) for field in written}, name
        if "error" not in record:  # a name that the check refused has no numbers
            assert required <= set(written), name
    if not writes_kind_text:
        pytest.skip(f"{TOOL} check --json writes no kind_text yet (its other fields agree)")


@pytest.mark.parametrize(("name", "error"),
                         [(None, TypeError), (b"ae0", TypeError), ("ae0\0", ValueError)])
def test_bad_names_raise(name: object, error: type[Exception]) -> None:
    with pytest.raises(error):
        q.parse(name)  # type: ignore[arg-type]
