"""Description and metadata files: lookups, interface order, places, messages, failures."""

from __future__ import annotations

import logging
import os
import subprocess
import sys
import tempfile
import threading
from pathlib import Path

import pytest

import quarn_interface_util as q
from conftest import tool_json

EXAMPLE = Path(__file__).resolve().parents[2] / "examples" / "router.desc"
LONG_NAME = "x" * 70

# Lines of a description file, and the text that each name then has (None: no record).
EDGE_LINES = [
    (b"description ge-0/0/0 uplink to the core", "ge-0/0/0", "uplink to the core"),
    (b"description ge-0/0/1  core", "ge-0/0/1", " core"),
    (b"description ge-0/0/2 ", "ge-0/0/2", ""),
    (b"description ge-0/0/3", "ge-0/0/3", None),
    (b"description", None, None),
    (b"description  nameless", "", "nameless"),
    (b"metadata ge-0/0/4 rack 4", "ge-0/0/4", None),
    (b"description ge-00/0/0 a second ge-0/0/0", "ge-00/0/0", "uplink to the core"),
    (b" description ge-0/0/5 leading space", "ge-0/0/5", None),
    (b"description\tge-0/0/6 tab", "ge-0/0/6", None),
    (b"description ge-0/0/7 carriage return\r", "ge-0/0/7", "carriage return\r"),
    (b"description xe-0/0/0 caf\xc3\xa9 \xff", "xe-0/0/0", "caf\u00e9 \udcff"),
    (b"description " + LONG_NAME.encode() + b" long", LONG_NAME, "long"),
]


@pytest.fixture
def edge_file(write_file) -> Path:
    return write_file("edge.desc", b"".join(line + b"\n" for line, _, _ in EDGE_LINES))


def test_lookups_give_each_lines_text(edge_file: Path) -> None:
    with q.Descriptions.load(edge_file) as texts:
        for _, name, text in EDGE_LINES:
            if name is not None:
                assert texts.get(name) == text, name
                assert (name in texts) is (text is not None)
        with pytest.raises(KeyError, match="ge-9/9/9"):
            texts["ge-9/9/9"]
    assert texts.closed


def test_metadata_lines_are_a_store_of_their_own(edge_file: Path) -> None:
    with q.Descriptions.load_metadata(edge_file) as metadata:
        assert metadata["ge-0/0/4"] == "rack 4"
        assert metadata.get("ge-0/0/0") is None


def test_refused_lines_are_logged_not_printed(edge_file: Path, caplog, capfd) -> None:
    with caplog.at_level(logging.DEBUG, logger="quarn_interface_util"):
        q.Descriptions.load(edge_file).close()
    messages = [(r.name, r.levelno, r.getMessage()) for r in caplog.records]
    path = os.fspath(edge_file)
    assert ("quarn_interface_util", logging.DEBUG,
            f"attrib_load_internal: missing interface description in {path} at line 4") in messages
    assert ("quarn_interface_util", logging.DEBUG,
            f"attrib_load_internal: missing interface name in {path} at line 5") in messages
    assert ("quarn_interface_util", logging.WARNING,
            "attrib_load_internal: patricia_add: File exists") in messages
    assert capfd.readouterr().err == ""


def test_written_texts_come_back_in_interface_order(write_file) -> None:
    written = {"ge-0/0/10": "ten", "ge-0/0/9": " nine ", "ae0": "", "xe-1/0/0:2.5": "a\tb",
               "lo0.0": "caf\u00e9 \udcff", "et-0/1/0": "x" * 900, "irb.100": "users"}
    lines = "".join(f"description {name} {text}\n" for name, text in written.items())
    path = write_file("round", lines.encode("utf-8", "surrogateescape"))
    with q.Descriptions.load(path) as texts:
        assert list(texts) == [(name, written[name]) for name in q.sort_names(written)]
        assert {name: texts[name] for name in written} == written


def test_records_in_interface_order_are_the_tools() -> None:
    expected = [(row["name"], row["text"]) for row in tool_json("desc", os.fspath(EXAMPLE))]
    with q.Descriptions.load(EXAMPLE) as texts:
        assert list(texts) == expected
        assert len(texts) == len(expected)


@pytest.mark.parametrize("place", ["0", "0/0", "0/0/0", "0/1/0", "1", "7", "223/65535/983"])
def test_places_are_the_tools(place: str) -> None:
    expected = [(row["name"], row["text"]) for row in
                tool_json("desc", "--at", place, os.fspath(EXAMPLE)) or []]
    with q.Descriptions.load(EXAMPLE) as texts:
        assert texts.at(place) == expected


@pytest.mark.parametrize("place", ["x", "0/0/0/0", "224", "-1", "0//0", "0/"])
def test_malformed_places_raise(place: str) -> None:
    with q.Descriptions.load(EXAMPLE) as texts, pytest.raises(ValueError, match="not a place"):
        texts.at(place)


def test_files_that_cannot_be_read_raise_with_their_path(tmp_path: Path, write_file) -> None:
    plain = write_file("plain", "description ge-0/0/0 x\n")
    cases = [
        (tmp_path / "missing", FileNotFoundError),
        (tmp_path, IsADirectoryError),
        (plain / "below", NotADirectoryError),
    ]
    for path, error in cases:
        with pytest.raises(error) as raised:
            q.Descriptions.load(path)
        assert raised.value.filename == os.fspath(path)


UNREADABLE = """
import sys, quarn_interface_util as q
try:
    q.Descriptions.load(sys.argv[1])
except PermissionError as error:
    print(error.filename)
"""


def test_unreadable_file_raises_permission_error() -> None:
    # Root reads every file: then the file is asked for as the user nobody.
    as_nobody = {"user": 65534, "group": 65534, "extra_groups": []} if os.geteuid() == 0 else {}
    with tempfile.TemporaryDirectory() as folder:
        os.chmod(folder, 0o755)
        path = Path(folder) / "secret.desc"
        path.write_text("description ge-0/0/0 x\n")
        path.chmod(0)
        done = subprocess.run([sys.executable, "-c", UNREADABLE, os.fspath(path)],
                              capture_output=True, text=True, check=False, **as_nobody)
    assert (done.returncode, done.stderr, done.stdout) == (0, "", f"{path}\n")


def test_bad_arguments_and_closed_trees_raise(write_file) -> None:
    for path in (None, 5, ["x"]):
        with pytest.raises(TypeError):
            q.Descriptions.load(path)  # type: ignore[arg-type]
    texts = q.Descriptions.load(write_file("one", "description ge-0/0/0 x\n"))
    with pytest.raises(TypeError):
        texts[5]  # type: ignore[index]
    with pytest.raises(ValueError):
        texts["ge-0/0/0\0"]
    texts.close()
    texts.close()
    with pytest.raises(ValueError, match="closed"):
        texts["ge-0/0/0"]


def test_store_reloads_and_snapshots_keep_their_version(write_file) -> None:
    path = write_file("live.desc", "description ge-0/0/0 first\n")
    with q.Store(path) as store:
        assert store["ge-0/0/0"] == "first"
        assert store.reload() is False
        old = store.snapshot()
        path.write_text("description ge-0/0/0 second, longer\ndescription ae0 new\n")
        assert store.reload() is True
        assert (store["ge-0/0/0"], old["ge-0/0/0"], old.get("ae0")) == (
            "second, longer", "first", None)
        old.close()
        path.unlink()
        with pytest.raises(FileNotFoundError):
            store.reload()
        assert store["ae0"] == "new"


@pytest.mark.parametrize("open_file", [q.Descriptions.load, q.Store])
def test_a_path_with_a_nul_raises_before_any_file_is_opened(write_file, open_file) -> None:
    cut = write_file("a", "description ge-0/0/0 x\n")  # what the path would be cut to
    for path in (os.fspath(cut) + "\0b", os.fsencode(cut) + b"\0b"):
        with pytest.raises(ValueError, match="NUL"):
            open_file(path)


def test_store_of_a_missing_file_raises(tmp_path: Path) -> None:
    with pytest.raises(FileNotFoundError) as raised:
        q.Store(tmp_path / "missing")
    assert raised.value.filename == os.fspath(tmp_path / "missing")


def test_closing_while_threads_read_waits_for_them(write_file) -> None:
    texts = q.Descriptions.load(write_file("one", "description ge-0/0/0 x\n"))
    outcomes: list[object] = []
    started = threading.Barrier(9)

    def read() -> None:
        started.wait()
        try:
            while texts["ge-0/0/0"] == "x":
                pass
        except ValueError as closed:
            outcomes.append(type(closed))
        except BaseException as other:  # anything but the closed tree's refusal is a fault
            outcomes.append(other)

    threads = [threading.Thread(target=read) for _ in range(8)]
    for thread in threads:
        thread.start()
    started.wait()
    texts.close()
    for thread in threads:
        thread.join()
    assert outcomes == [ValueError] * 8


def test_snapshots_answer_from_one_version_while_the_store_reloads(tmp_path: Path) -> None:
    path = tmp_path / "live.desc"
    names = [f"ge-0/0/{port}" for port in range(20)]

    def publish(version: int) -> None:  # a new file in one step, as an editor saves it
        fresh = tmp_path / "fresh.desc"
        fresh.write_text("".join(f"description {name} v{version}\n" for name in names))
        os.replace(fresh, path)

    publish(0)
    mixed: list[set[str]] = []
    done = threading.Event()

    def read(store: q.Store) -> None:
        while not done.is_set():
            with store.snapshot() as snapshot:
                versions = {snapshot[name] for name in names}
                if len(versions) != 1 or len(snapshot) != len(names):
                    mixed.append(versions)

    with q.Store(path) as store:
        readers = [threading.Thread(target=read, args=(store,)) for _ in range(4)]
        for reader in readers:
            reader.start()
        for version in range(1, 201):
            publish(version)
            assert store.reload() is True
        done.set()
        for reader in readers:
            reader.join()
        assert store["ge-0/0/7"] == "v200"
    assert mixed == []
