"""use_product() in processes of their own, the version record and the module as a program."""

from __future__ import annotations

import json
import os
import subprocess
import sys
from pathlib import Path
from typing import Any

import pytest

import quarn_interface_util as q
from conftest import TOOL, run_python, run_tool, tool_json


def limits_in_process(product: dict[str, object]) -> Any:
    done = run_python(f"""
        import dataclasses, json, quarn_interface_util as q
        q.use_product(**{product!r})
        limits = dataclasses.asdict(q.limits())
        reserved = limits["ae_reserved"]  # as the tool writes it: [first, last]
        limits["ae_reserved"] = None if reserved is None else [reserved[0], reserved[-1]]
        limits["xe"] = q.kind("xe-0/0/0").picslots
        print(json.dumps(limits))
    """)
    assert done.returncode == 0 and done.stderr == "", done.stderr
    return json.loads(done.stdout)


PVIDB = {"chasd.max_pics_per_fpc": 6, "global.max_ae_devs": 96}


@pytest.mark.parametrize(
    ("product", "options"),
    [
        ({"model": 243}, ["--model", "243"]),
        ({"model": 170, "virtual": True, "simulation": True},
         ["--model", "170", "--virtual", "--simulation"]),
        ({"model": 91, "switching_sub_model": True}, ["--model", "91", "--switching-sub-model"]),
        ({"model": 169, "pvidb": PVIDB}, ["--model", "169"]),
        ({"model": 169}, ["--model", "169"]),
        ({"pvidb": {"global.max_ae_devs": 12}}, []),
    ],
)
def test_use_product_gives_the_tools_limits(
    tmp_path: Path, product: dict[str, Any], options: list[str]
) -> None:
    if "pvidb" in product:
        pvidb = tmp_path / "pvidb"
        pvidb.write_text("".join(f"{key} = {value}\n" for key, value in product["pvidb"].items()))
        options = [*options, "--pvidb", os.fspath(pvidb)]
    limits = limits_in_process(product)
    assert limits.pop("xe") == tool_json(*options, "kind", "xe")[0]["picslots"]
    assert limits == tool_json(*options, "limits")


def test_use_product_after_the_first_call_raises() -> None:
    done = run_python("""
        import quarn_interface_util as q
        q.use_product(model=243)
        q.use_product(model=169)          # still before the first call: the later choice holds
        assert q.limits().model == 169
        try:
            q.use_product(model=243)
        except q.LibraryInUseError as error:
            print(error)
    """)
    assert done.returncode == 0, done.stderr
    assert "before the first call" in done.stdout


def test_product_files_are_removed_at_exit(tmp_path: Path) -> None:
    done = run_python("""
        import os, quarn_interface_util as q
        q.use_product(model=243, pvidb={"global.max_ae_devs": 5})
        print(os.environ["QUARN_PRODUCT_INFO"])
        print(os.environ["QUARN_PVIDB"])
        print(q.limits().model)
    """, env={"TMPDIR": os.fspath(tmp_path)})
    *paths, model = done.stdout.split()
    assert model == "243" and all(path.startswith(os.fspath(tmp_path)) for path in paths)
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize(
    ("arguments", "error"),
    [("model=65536", ValueError), ("model=-1", ValueError), ("model='243'", TypeError),
     ("model=True", TypeError), ("virtual=True", ValueError), ("model=1, virtual=1", TypeError),
     ("pvidb={'a key': 1}", ValueError), ("pvidb={'k=v': 1}", ValueError),
     ("pvidb={'k': -5}", ValueError), ("pvidb={'k': 2**31}", ValueError),
     ("pvidb={'k': '5'}", TypeError), ("pvidb=[('k', 5)]", TypeError), ("243", TypeError)],
)
def test_bad_products_raise_before_anything_is_written(arguments: str, error: type) -> None:
    done = run_python(f"""
        import os, quarn_interface_util as q
        try:
            q.use_product({arguments})
        except {error.__name__} as e:
            print("refused:", e)
        assert "QUARN_PRODUCT_INFO" not in os.environ and "QUARN_PVIDB" not in os.environ
    """, env={})
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("refused:"), done.stdout


@pytest.mark.parametrize("configured", [True, False])
def test_layer_messages_reach_logging_not_stderr(tmp_path: Path, configured: bool) -> None:
    (tmp_path / "product").write_text("model = many\n")
    done = run_python(f"""
        import logging, sys, quarn_interface_util as q
        if {configured}:
            logging.basicConfig(format="logged %(name)s %(levelname)s %(message)s",
                                stream=sys.stdout)
        print(q.limits().model)
    """, env={"QUARN_PRODUCT_INFO": os.fspath(tmp_path / "product")})
    assert done.stderr == ""
    *logged, model = done.stdout.splitlines()
    assert model == "None"
    if configured:
        (line,) = logged
        assert line.startswith(f"logged quarn_interface_util ERROR {tmp_path / 'product'}")
    else:
        assert logged == []


def test_version_is_the_records() -> None:
    record = q.version()
    assert (record.major, record.lib_name, record.build_kind) == (
        1, "LIBQUARN-INTERFACE-UTIL", "Development Image")
    assert record.what_release == (f"@(#){record.lib_name} release {record.release_id} built by "
                                   f"{record.build_user} on {record.build_date}")
    assert record.banner.startswith(f"{record.lib_name} release {record.release_id}\n")
    assert record.what_path.endswith(":" + record.build_path)
    assert record.release_id in run_tool("version").stdout
    # The library's number, as "quarn-ifutil --version" gives the project's version.
    project = run_tool("--version").stdout.split()[-1]
    major, minor, patch = map(int, project.split("."))
    assert record.number == major * 10000 + minor * 100 + patch
    assert q.__version__ == project  # the library's version


def test_module_as_a_program_sorts_and_tells_kinds_as_the_tool(tmp_path: Path) -> None:
    product = tmp_path / "product"
    product.write_text("model = 243\n")  # fits xe and et: their rows show the built-in slots
    env = {**os.environ, "QUARN_PRODUCT_INFO": os.fspath(product)}
    names = b"ge-0/0/10\nae0\nge-0/0/9\xff\nxe-0/1/2:3.100\nlo0\x00.9\nlo0.0\nge-00/0/9"

    def both(*arguments: str, stdin: bytes | None = None) -> list[tuple[int, bytes]]:
        commands = [[sys.executable, "-m", "quarn_interface_util"], [TOOL]]
        runs = [subprocess.run([*command, *arguments], input=stdin, capture_output=True,
                               env=env, check=False) for command in commands]
        return [(run.returncode, run.stdout) for run in runs]

    for options in ([], ["--key-order"]):
        module, tool = both("sort", *options, stdin=names)  # type: ignore[misc]
        assert module == tool and tool[0] == 0
    module, tool = both("kind", "xe-0/0/0", "gigether", "et-1/0/0", "ae12", "zz-1")
    assert module == tool and tool[0] == 1
