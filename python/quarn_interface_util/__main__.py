"""python3 -m quarn_interface_util: the sort and kind of quarn-ifutil, for a quick check.

    python3 -m quarn_interface_util sort [FILE...]     names, one a line, in hardware order
    python3 -m quarn_interface_util kind NAME...       the catalogue row of each name
"""

from __future__ import annotations

import argparse
import fileinput
import sys

from . import Kind, kind, kind_by_name, sort_names

_PROGRAM = "python3 -m quarn_interface_util"


def _row_text(row: Kind) -> str:
    bits = ",".join(str(bit) for bit in sorted(row.class_bits)) or "-"
    return (
        f"{row.index:3d}  {row.name:<8}  {row.long_name or '-':<35}  {row.picslots:<20}  "
        f"{row.portslots:5d}  {row.mtu:5d}  {bits}"
    )


def _sort(files: list[str]) -> int:
    with fileinput.input(
        files or ["-"], mode="r", encoding="utf-8", errors="surrogateescape"
    ) as lines:
        names = [line.rstrip("\n") for line in lines]
    for name in sort_names(names):
        sys.stdout.write(name + "\n")
    return 0


def _kind(names: list[str]) -> int:
    status = 0
    width = max(len(name) for name in names)
    for name in names:
        row = kind_by_name(name) or kind(name)
        if row is None:
            print(f"{_PROGRAM}: {name}: no such interface kind", file=sys.stderr)
            status = 1
            continue
        print(f"{name}: {' ' * (width - len(name))}{_row_text(row)}")
    return status


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(prog=_PROGRAM, description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)
    sort = commands.add_parser(
        "sort", help="print interface names, one a line, in hardware order"
    )
    sort.add_argument(
        "files", nargs="*", metavar="FILE", help="files of names; none or - for standard input"
    )
    kind_command = commands.add_parser(
        "kind", help="the catalogue row of each interface or kind name"
    )
    kind_command.add_argument("names", nargs="+", metavar="NAME")
    arguments = parser.parse_args(argv)
    try:
        if arguments.command == "sort":
            return _sort(arguments.files)
        return _kind(arguments.names)
    except (OSError, ValueError) as error:
        print(f"{_PROGRAM}: {error}", file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main())
