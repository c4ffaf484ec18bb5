"""Which library the module loads: the one QUARN_INTERFACE_UTIL_LIBRARY names, but for the
processes whose environment may be someone else's."""

from __future__ import annotations

import ctypes
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import MODULE_PARENT, loaded_libraries, run_python
from quarn_interface_util import _clib

# Prints the file of the library that the module loaded, or the ImportError's message.
LOADED = """
import sys
sys.path.insert(0, sys.argv[1])  # -E and -I ignore PYTHONPATH
try:
    import quarn_interface_util
except ImportError as error:
    print("ImportError:", error)
else:
    with open("/proc/self/maps") as maps:
        print(next(line.split()[-1] for line in maps if "libquarn-interface-util.so" in line))
"""


@pytest.fixture(scope="module")
def library_dir() -> str:
    """The directory of the library that the tests run against, with its layers."""
    return os.fspath(loaded_libraries()[0].parent)


@pytest.mark.parametrize("flag", ["-E", "-I"])
@pytest.mark.parametrize("on_search_path", [True, False])
def test_the_variable_is_ignored_under_python_e_and_i(
    tmp_path: Path, library_dir: str, flag: str, on_search_path: bool
) -> None:
    env = {**os.environ, _clib.LIBRARY_VARIABLE: os.fspath(tmp_path / "not-a-library.so")}
    env.pop("LD_LIBRARY_PATH", None)
    if on_search_path:
        env["LD_LIBRARY_PATH"] = library_dir
    done = subprocess.run([sys.executable, flag, "-c", LOADED, os.fspath(MODULE_PARENT)],
                          capture_output=True, text=True, env=env, check=False)
    assert (done.returncode, done.stderr) == (0, "")
    if done.stdout.startswith("ImportError: "):
        # Not on the search path and not installed: what was tried, and why the variable was not.
        assert not on_search_path
        assert done.stdout.startswith(
            f"ImportError: cannot load {_clib.SONAME}; tried {_clib.SONAME} on the dynamic "
            f"loader's search path (/etc/ld.so.cache, the system's library directories): ")
        assert f"{_clib.LIBRARY_VARIABLE} is ignored under python3 -E or -I" in done.stdout
        assert f"point {_clib.LIBRARY_VARIABLE}" not in done.stdout
    elif on_search_path:
        assert os.path.dirname(done.stdout.strip()) == library_dir
    else:  # the installed library, by its soname
        assert os.path.basename(done.stdout.strip()).startswith(_clib.SONAME)


@pytest.mark.parametrize(
    ("ids", "may_choose"),
    [((1000, 1000, 100, 100), True),
     ((1000, 0, 100, 100), False),  # set-user-ID
     ((0, 1000, 100, 100), False),
     ((1000, 1000, 100, 0), False),  # set-group-ID
     ((1000, 1000, 0, 100), False)],
)
def test_the_variable_is_ignored_where_real_and_effective_ids_differ(
    monkeypatch: pytest.MonkeyPatch, ids: tuple[int, int, int, int], may_choose: bool
) -> None:
    for call, value in zip(("getuid", "geteuid", "getgid", "getegid"), ids):
        monkeypatch.setattr(os, call, lambda value=value: value)
    assert _clib.environment_may_choose_library() is may_choose


def import_with(library: str) -> subprocess.CompletedProcess[str]:
    """Imports the module in a python3 of its own whose variable names 'library'."""
    env = {**os.environ, _clib.LIBRARY_VARIABLE: library}
    return subprocess.run([sys.executable, "-c", LOADED, os.fspath(MODULE_PARENT)],
                          capture_output=True, text=True, env=env, check=False)


def test_a_missing_library_fails_the_import_naming_the_place_tried(tmp_path: Path) -> None:
    missing = os.fspath(tmp_path / "missing.so")
    done = import_with(missing)
    assert done.stdout.startswith(
        f"ImportError: cannot load {_clib.SONAME}; tried {missing} ({_clib.LIBRARY_VARIABLE}): "
        f"{missing}: cannot open shared object file"), done.stdout
    assert f"{_clib.LIBRARY_VARIABLE} names it" in done.stdout
    assert "libquarn-interface-util1" in done.stdout
    assert f"point {_clib.LIBRARY_VARIABLE}" not in done.stdout  # it is set already


def test_a_wrong_library_fails_the_import_naming_its_first_missing_call(library_dir: str) -> None:
    wrong = os.path.join(library_dir, "libquarn-patricia.so.1")
    first = next(name for name in _clib._CALLS if not hasattr(ctypes.CDLL(wrong), name))
    done = import_with(wrong)
    assert done.stdout == (f"ImportError: {wrong} is not libquarn-interface-util "
                           f"{_clib.MODULE_VERSION} or a later 1.x: it has no {first}\n")


@pytest.mark.parametrize(("found", "loads"), [("1.2.1", True), ("1.4.2", True), ("1.2.0", False),
                                              ("1.1.9", False), ("2.1.0", False), ("0.9.0", False)])
def test_the_librarys_version_is_checked(found: str, loads: bool) -> None:
    number = _clib.version_number(found)
    assert _clib.version_text(number) == found
    if loads:
        _clib.check_version("lib.so", number)
    else:
        with pytest.raises(ImportError) as raised:
            _clib.check_version("lib.so", number)
        assert str(raised.value) == (f"lib.so is libquarn-interface-util {found}; the module "
                                     f"needs {_clib.MODULE_VERSION} or a later 1.x")


def test_names_keys_and_orders_leave_the_product_open() -> None:
    done = run_python("""
        import quarn_interface_util as q
        q.sort_key("ge-0/0/0"), q.parse("ge-0/0/0"), q.sort_names(["ae1", "ae0"]), q.version()
        q.split_bd_name("bd+1"), q.make_bd_name("bd", 1)
        q.use_product(model=243)
        print(q.limits().model)
    """)
    assert (done.returncode, done.stdout, done.stderr) == (0, "243\n", "")


def test_a_copy_in_the_package_is_loaded_with_its_layers(tmp_path: Path, library_dir: str) -> None:
    package = tmp_path / "quarn_interface_util"
    shutil.copytree(MODULE_PARENT / "quarn_interface_util", package,
                    ignore=shutil.ignore_patterns("__pycache__", "_lib"))
    (package / "_lib").mkdir()
    for layer in Path(library_dir).glob("libquarn-*.so.1"):
        shutil.copy(layer, package / "_lib")
    env = {key: value for key, value in os.environ.items()
           if key not in (_clib.LIBRARY_VARIABLE, "LD_LIBRARY_PATH")}
    done = subprocess.run([sys.executable, "-c", LOADED, os.fspath(tmp_path)],
                          capture_output=True, text=True, env=env, check=False)
    assert (done.returncode, done.stderr) == (0, "")
    assert done.stdout == f"{package / '_lib' / _clib.SONAME}\n"
