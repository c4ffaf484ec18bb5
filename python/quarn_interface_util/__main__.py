"""python3 -m quarn_interface_util: the sort and kind of quarn-ifutil, for a quick check.

    python3 -m quarn_interface_util sort [--key-order] [FILE...]
                                    names, one a line, in hardware order (or the key's)
    python3 -m quarn_interface_util kind NAME...       the catalogue row of each name
"""

from __future__ import annotations

import argparse
import signal
import sys

from . import hardware_key, kind, sort_key
from .catalogue import row_text
from .names import HardwareKey

_PROGRAM = "python3 -m quarn_interface_util"


def _read_lines(files: list[str]) -> list[bytes]:
    # '\n' ends each line, the last may lack it; the bytes are kept as they are.
    lines: list[bytes] = []
    for path in files or ["-"]:
        if path == "-":
            text = sys.stdin.buffer.read()
        else:
            with open(path, "rb") as file:
                text = file.read()
        lines += text.split(b"\n")[: -1 if text.endswith(b"\n") else None] if text else []
    return lines


def _sort(files: list[str], key_order: bool) -> int:
    # As the tool does, a name that holds a NUL ends there for its order.
    names = [line.decode("utf-8", "surrogateescape") for line in _read_lines(files)]

    def key(name: str) -> bytes | HardwareKey:
        text = name.partition("\0")[0]
        return sort_key(text) if key_order else hardware_key(text)

    for name in sorted(names, key=key):
        sys.stdout.buffer.write(name.encode("utf-8", "surrogateescape") + b"\n")
    return 0


def _kind(names: list[str]) -> int:
    status = 0
    width = max(len(name) for name in names)
    for name in names:
        row = kind(name)
        if row is None:
            print(f"{_PROGRAM}: {name}: no such interface kind", file=sys.stderr)
            status = 1
            continue
        print(f"{name}: {' ' * (width - len(name))}{row_text(row)}")
    return status


def main(argv: list[str] | None = None) -> int:
    # A reader that goes away (| head) ends the program, as it ends the tool.
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    parser = argparse.ArgumentParser(prog=_PROGRAM, description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)
    sort = commands.add_parser(
        "sort", help="print interface names, one a line, in hardware order"
    )
    sort.add_argument(
        "--key-order", action="store_true", help="in the order of the library's sort key instead"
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
            return _sort(arguments.files, arguments.key_order)
        return _kind(arguments.names)
    except (OSError, ValueError) as error:
        print(f"{_PROGRAM}: {error}", file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main())
