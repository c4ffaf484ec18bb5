"""The README's Python example prints what the README shows, and so do the module's own
README and docstring; the module's version is the project's."""

from __future__ import annotations

import doctest
import re
import tomllib
from pathlib import Path

import quarn_interface_util as q
from conftest import run_python

SOURCE = Path(__file__).resolve().parents[2]


def test_readme_example_prints_what_it_shows() -> None:
    readme = (SOURCE / "README.md").read_text()
    section = readme[readme.index("## Calling it from Python"):]
    example, shown = re.findall(r"```(?:python)?\n(.*?)```", section, re.DOTALL)[:2]
    done = run_python(example, cwd=SOURCE)
    assert (done.returncode, done.stderr, done.stdout) == (0, "", shown)


def test_module_examples_print_what_they_show() -> None:
    readme = doctest.testfile(str(SOURCE / "python" / "README.md"), module_relative=False)
    docstring = doctest.testmod(q)
    assert (readme.failed, docstring.failed) == (0, 0)
    assert readme.attempted and docstring.attempted


def test_package_version_is_the_projects() -> None:
    project = re.search(r"project\(quarn-interface-util VERSION (\S+)",
                        (SOURCE / "CMakeLists.txt").read_text())
    assert project
    pyproject = tomllib.loads((SOURCE / "python" / "pyproject.toml").read_text())
    assert pyproject["tool"]["setuptools"]["dynamic"]["version"] == {
        "attr": "quarn_interface_util._clib.MODULE_VERSION"}
    assert q._clib.MODULE_VERSION == project[1]
