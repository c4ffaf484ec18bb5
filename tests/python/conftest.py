"""Fixtures of the Python module's tests: the built library, the built tool, fresh processes.

The tests run against a release build (a sanitizer build cannot be loaded into a plain
python3): QUARN_INTERFACE_UTIL_LIBRARY names its library and QUARN_IFUTIL its tool, as
`make python` sets them.
"""

from __future__ import annotations

import json
import os
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

TOOL = os.environ.get("QUARN_IFUTIL", "quarn-ifutil")


def run_tool(
    *arguments: str, stdin: str | None = None, env: dict[str, str] | None = None
) -> subprocess.CompletedProcess[str]:
    """quarn-ifutil's answer to 'arguments', its status not checked."""
    return subprocess.run(
        [TOOL, *arguments], input=stdin, capture_output=True, text=True, env=env, check=False
    )


def tool_json(*arguments: str, env: dict[str, str] | None = None) -> object:
    """quarn-ifutil's JSON answer to 'arguments' (given --json)."""
    return json.loads(run_tool(*arguments, "--json", env=env).stdout or "null")


def tool_reserved(limits: dict) -> range | None:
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


@pytest.fixture
def write_file(tmp_path: Path):
    """Writes bytes or text to a file of the test's own and returns its path."""

    def write(name: str, content: bytes | str) -> Path:
        path = tmp_path / name
        path.write_bytes(content.encode() if isinstance(content, str) else content)
        return path

    return write

