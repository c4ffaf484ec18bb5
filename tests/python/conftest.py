"""Fixtures of the Python module's tests: the built library, the built tool, fresh processes.

The tests run against a release build (a sanitizer build cannot be loaded into a plain
python3): QUARN_INTERFACE_UTIL_LIBRARY names its library and QUARN_IFUTIL its tool, as
`make python` sets them. Or against a wheel installed into a venv, run by that venv's python
(scripts/check-wheel): QUARN_TESTS_INSTALLED_IN then names the venv, and the tests stop before
the first unless the module and every library of the package that the process loaded are
the venv's.
"""

from __future__ import annotations

import json
import os
import subprocess
import sys
import textwrap
from collections.abc import Callable
from pathlib import Path
from typing import Any

import pytest

import quarn_interface_util

TOOL = os.environ.get("QUARN_IFUTIL", "quarn-ifutil")
#: The folder that the module under test was imported from: the source tree's python/, or
#: the site-packages of the venv that the wheel is installed into.
MODULE_PARENT = Path(quarn_interface_util.__file__).resolve().parent.parent
INSTALLED_VARIABLE = "QUARN_TESTS_INSTALLED_IN"


def loaded_libraries() -> list[Path]:
    """The files of the library and its layers (libquarn-*.so) that this process has loaded,
    as its memory map names them, the library's first."""
    with open("/proc/self/maps", encoding="utf-8") as maps:
        files = {line.split()[-1] for line in maps if "/libquarn-" in line}
    return sorted(map(Path, files), key=lambda path: "libquarn-interface-util" not in path.name)


def pytest_report_header() -> list[str]:
    return [f"module: {MODULE_PARENT / 'quarn_interface_util'}",
            *(f"loaded: {path}" for path in loaded_libraries())]


def pytest_sessionstart(session: pytest.Session) -> None:
    """Stops the tests when they were to run against an installed module (INSTALLED_VARIABLE)
    and the module or a library of the package comes from somewhere else."""
    prefix = os.environ.get(INSTALLED_VARIABLE)
    if not prefix:
        return
    prefix = os.path.realpath(prefix)
    libraries = loaded_libraries()
    bundled = MODULE_PARENT / "quarn_interface_util" / "_lib"
    strays = [] if os.path.commonpath([prefix, MODULE_PARENT]) == prefix else [MODULE_PARENT]
    strays += [path for path in libraries if path.parent != bundled]
    if strays or not libraries:
        pytest.exit(f"{INSTALLED_VARIABLE}={prefix}, but the module or its libraries come from "
                    f"elsewhere: {', '.join(map(os.fspath, strays)) or 'no library loaded'}",
                    returncode=1)


def run_tool(
    *arguments: str, stdin: str | None = None, env: dict[str, str] | None = None
) -> subprocess.CompletedProcess[str]:
    """quarn-ifutil's answer to 'arguments', its status not checked."""
    return subprocess.run(
        [TOOL, *arguments], input=stdin, capture_output=True, text=True, env=env, check=False
    )


def tool_json(*arguments: str, env: dict[str, str] | None = None) -> Any:
    """quarn-ifutil's JSON answer to 'arguments' (given --json), as json.loads() reads it."""
    return json.loads(run_tool(*arguments, "--json", env=env).stdout or "null")


def tool_reserved(limits: dict[str, Any]) -> range | None:
    """The reserved AE range of the tool's limits, which gives it as [first, last] or null."""
    value = limits["ae_reserved"]
    return None if value is None else range(value[0], value[1] + 1)


def run_python(
    script: str, *, env: dict[str, str] | None = None, cwd: Path | None = None
) -> subprocess.CompletedProcess[str]:
    """Runs 'script' in a python3 of its own (a process reads its product files once), in
    the folder 'cwd' when given."""
    return subprocess.run(
        [sys.executable, "-c", textwrap.dedent(script)],
        capture_output=True, text=True, env={**os.environ, **(env or {})}, check=False, cwd=cwd,
    )


#: The write_file fixture: writes bytes or text to the file of that name, and returns its path.
WriteFile = Callable[[str, bytes | str], Path]


@pytest.fixture
def write_file(tmp_path: Path) -> WriteFile:
    """Writes bytes or text to a file of the test's own and returns its path."""

    def write(name: str, content: bytes | str) -> Path:
        path = tmp_path / name
        path.write_bytes(content.encode() if isinstance(content, str) else content)
        return path

    return write
