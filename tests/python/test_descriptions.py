"""Description and metadata files: lookups, the loader's verdicts, key order, places, messages,
failures."""

from __future__ import annotations

import collections.abc
import json
import logging
import os
import subprocess
import sys
import tempfile
import threading
from collections.abc import Callable, Iterator
from pathlib import Path
from typing import Any

import pytest

import quarn_interface_util as q
from conftest import WriteFile, run_python, tool_json

EXAMPLE = Path(__file__).resolve().parents[2] / "examples" / "router.desc"
LONG_NAME = "x" * 70

# Lines of a description file: the text that each name then has (None: no record), and the
# loader's verdict and reasons (None: accepted, or a line of another keyword).
EDGE_LINES = [
    (b"description ge-0/0/0 uplink to the core", "ge-0/0/0", "uplink to the core", None),
    (b"description ge-0/0/1  core", "ge-0/0/1", " core", None),
    (b"description ge-0/0/2 ", "ge-0/0/2", "", None),
    (b"description ge-0/0/3", "ge-0/0/3", None, ("refused", ("missing_text",))),
    (b"description", None, None, ("refused", ("missing_name",))),
    (b"description  nameless", "", "nameless", ("noted", ("doubled_space",))),
    (b"metadata ge-0/0/4 rack 4", "ge-0/0/4", None, None),
    (b"description ge-00/0/0 a second ge-0/0/0", "ge-00/0/0", None, ("refused", ("same_key",))),
    (b" description ge-0/0/5 leading space", "ge-0/0/5", None, ("skipped", ("leading_space",))),
    (b"description\tge-0/0/6 tab", "ge-0/0/6", None, ("skipped", ("tab_after_keyword",))),
    (b"description ge-0/0/7 carriage return\r", "ge-0/0/7", "carriage return\r",
     ("noted", ("carriage_return",))),
    (b"description xe-0/0/0 caf\xc3\xa9 \xff", "xe-0/0/0", "caf\u00e9 \udcff", None),
    (b"description " + LONG_NAME.encode() + b" long", LONG_NAME, "long", ("noted", ("name_cut",))),
    (b"description ge-0/0/8\tx y\r", "ge-0/0/8\tx", "y\r",
     ("noted", ("tab_in_name", "carriage_return"))),
    (b"description ge-0/0/9 a\0b", "ge-0/0/9", "a", ("noted", ("nul_byte",))),
    (b"metadata ge-0/0/10", "ge-0/0/10", None, None),
]


@pytest.fixture
def edge_file(write_file: WriteFile) -> Path:
    return write_file("edge.desc", b"".join(line + b"\n" for line, _, _, _ in EDGE_LINES))


def test_lookups_give_each_lines_text(edge_file: Path) -> None:
    with q.Descriptions.load(edge_file) as texts:
        for _, name, text, _ in EDGE_LINES:
            if name is not None:
                assert texts.get(name) == text, name
                assert (name in texts) is (text is not None)
        with pytest.raises(KeyError, match="ge-9/9/9"):
            texts["ge-9/9/9"]
    assert texts.closed


def test_problems_are_the_loaders_verdicts_in_line_order(edge_file: Path) -> None:
    cut = LONG_NAME[:59]  # as the record keeps it
    expected = [(number, *problem, cut if name == LONG_NAME else name)
                for number, (_, name, _, problem) in enumerate(EDGE_LINES, start=1) if problem]
    with q.Descriptions.load(edge_file) as texts:
        problems = texts.problems
    assert [(p.line, p.verdict, p.reasons, p.name) for p in problems] == expected
    same_key = next(p for p in problems if p.reasons == ("same_key",))
    assert (same_key.text, same_key.same_key_line, same_key.same_key_name) == (
        "a second ge-0/0/0", 1, "ge-0/0/0")
    assert str(same_key).startswith("line 8 'ge-00/0/0': refused: ")
    assert str(same_key).endswith(" (line 1, 'ge-0/0/0')")
    assert all(p.same_key_line is None and p.same_key_name is None
               for p in problems if p is not same_key)


@pytest.mark.parametrize("load", [q.Descriptions.load, q.Descriptions.load_metadata])
def test_strict_loads_raise_the_first_problem(
    edge_file: Path, write_file: WriteFile, load: Callable[..., q.Descriptions]
) -> None:
    with pytest.raises(q.DescriptionError) as raised:
        load(edge_file, strict=True)
    first = load(edge_file).problems[0]
    assert (raised.value.problem, raised.value.path) == (first, os.fspath(edge_file))
    assert str(raised.value) == f"{edge_file}: {first}"
    clean = write_file("clean", "description ge-0/0/0 a\nmetadata ge-0/0/0 b\n")
    with load(clean, strict=True) as texts:
        assert texts.problems == [] and len(texts) == 1


def loaded_problems(path: Path) -> list[q.Problem]:
    with q.Descriptions.load(path) as texts:
        return texts.problems


def stored_problems(path: Path) -> list[q.Problem]:
    with q.Store(path) as store:
        return store.problems


@pytest.mark.parametrize("problems_of", [loaded_problems, stored_problems])
def test_an_exception_in_the_verdicts_callback_is_raised_after_the_call(
    edge_file: Path, monkeypatch: pytest.MonkeyPatch,
    problems_of: Callable[[Path], list[q.Problem]],
) -> None:
    calls = []

    def fail(line: object) -> None:
        calls.append(line)
        raise RuntimeError("taken")

    with monkeypatch.context() as patched:
        patched.setattr(q.descriptions, "_problem_of", fail)
        with pytest.raises(RuntimeError, match="taken"):
            problems_of(edge_file)
    assert len(calls) == 1  # not called again once it raised
    # The next call as any other.
    assert len(problems_of(edge_file)) == sum(1 for row in EDGE_LINES if row[3])


def test_store_problems_are_those_of_the_version_loaded_last(edge_file: Path) -> None:
    first = loaded_problems(edge_file)
    with q.Store(edge_file) as store:
        assert store.problems == first
        old = store.snapshot()
        edge_file.write_text("description ge-0/0/0 a\ndescription ge-0/0/1\n")
        assert store.reload() is True
        assert [(p.line, p.reasons) for p in store.problems] == [(2, ("missing_text",))]
        assert old.problems == first
        old.close()
        edge_file.unlink()
        with pytest.raises(FileNotFoundError):
            store.reload()
        assert [p.line for p in store.problems] == [2]


@pytest.mark.parametrize(
    ("name", "exact", "by_key"),
    [("ge-0/0/0", "uplink to the core", ("ge-0/0/0", "uplink to the core")),
     ("ge-0/0/x", None, ("ge-0/0/0", "uplink to the core")),
     ("ge-00/0/0", None, ("ge-0/0/0", "uplink to the core")),
     ("GE-0/0/0", None, None),
     (LONG_NAME, "long", (LONG_NAME[:59], "long")),
     (LONG_NAME[:59] + "y", "long", (LONG_NAME[:59], "long")),
     ("ge-9/9/9", None, None)],
)
def test_lookups_are_exact_and_by_key_answers_for_the_key(
    edge_file: Path, name: str, exact: str | None, by_key: tuple[str, str] | None
) -> None:
    with q.Descriptions.load(edge_file) as texts, q.Store(edge_file) as store:
        with store.snapshot() as snapshot:
            for tree in (texts, snapshot):
                assert (tree.get(name), name in tree, tree.by_key(name)) == (
                    exact, exact is not None, by_key)
        if exact is None:
            with pytest.raises(KeyError):
                store[name]
        else:
            assert store[name] == exact


def test_metadata_lines_are_a_store_of_their_own(edge_file: Path) -> None:
    with q.Descriptions.load_metadata(edge_file) as metadata:
        assert metadata["ge-0/0/4"] == "rack 4"
        assert metadata.get("ge-0/0/0") is None


def test_refused_lines_are_logged_not_printed(
    edge_file: Path, caplog: pytest.LogCaptureFixture, capfd: pytest.CaptureFixture[str]
) -> None:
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


def test_written_texts_come_back_in_interface_order(write_file: WriteFile) -> None:
    written = {"ge-0/0/10": "ten", "ge-0/0/9": " nine ", "ae0": "", "xe-1/0/0:2.5": "a\tb",
               "lo0.0": "caf\u00e9 \udcff", "et-0/1/0": "x" * 900, "irb.100": "users"}
    lines = "".join(f"description {name} {text}\n" for name, text in written.items())
    path = write_file("round", lines.encode("utf-8", "surrogateescape"))
    with q.Descriptions.load(path) as texts:
        assert list(texts.items()) == [(name, written[name])
                                       for name in q.sort_names(written, order="key")]
        assert {name: texts[name] for name in written} == written


@pytest.fixture(params=["loaded", "snapshot"])
def example(request: pytest.FixtureRequest) -> Iterator[q.Descriptions | q.Snapshot]:
    """The example file as a tree of its own, and as a store's snapshot."""
    if request.param == "loaded":
        with q.Descriptions.load(EXAMPLE) as texts:
            yield texts
    else:
        with q.Store(EXAMPLE) as store, store.snapshot() as snapshot:
            yield snapshot


def test_records_in_interface_order_are_the_tools(example: q.Descriptions | q.Snapshot) -> None:
    expected = [(row["name"], row["text"]) for row in tool_json("desc", os.fspath(EXAMPLE))]
    assert list(example.items()) == expected
    assert list(example) == list(example.keys()) == [name for name, _ in expected]
    assert list(example.values()) == [text for _, text in expected]
    assert len(example) == len(expected)
    assert repr(example) == (
        f"<{type(example).__name__} {os.fspath(EXAMPLE)!r}: {len(expected)} records>")


def test_trees_and_snapshots_are_mappings(example: q.Descriptions | q.Snapshot) -> None:
    assert isinstance(example, collections.abc.Mapping)
    first, text = next(iter(example.items()))
    # The mixin methods, over the library's exact lookups.
    assert (example.get(first), example.get("ge-9/9/9", "none")) == (text, "none")
    assert (first, text) in example.items() and text in example.values()
    # Equal to a dict of the same items, as every Mapping is (which mypy does not know).
    assert example == dict(example.items())  # type: ignore[comparison-overlap]
    assert example != {}  # type: ignore[comparison-overlap]
    assert "ge-00/0/0" not in example and 0 not in example  # type: ignore[comparison-overlap]


def test_a_store_reads_its_current_version(write_file: WriteFile) -> None:
    path = write_file("store", "description ge-0/0/1 b\ndescription ge-0/0/0 a\n")
    with q.Store(path) as store:
        assert (len(store), list(store), store.get("ge-0/0/0"), "ge-0/0/1" in store) == (
            2, ["ge-0/0/0", "ge-0/0/1"], "a", True)
        assert repr(store) == f"<Store {os.fspath(path)!r}: 2 records>"
        replacement = write_file("new", "description xe-0/0/0 c\n")
        os.replace(replacement, path)
        assert store.reload() is True
        assert (len(store), list(store), store.get("ge-0/0/0"), "ge-0/0/1" in store) == (
            1, ["xe-0/0/0"], None, False)
    assert repr(store) == f"<Store {os.fspath(path)!r}: closed>"


@pytest.mark.parametrize("place", ["0", "0/0", "0/0/0", "0/1/0", "1", "7", "223/65535/983"])
def test_places_are_the_tools(example: q.Descriptions | q.Snapshot, place: str) -> None:
    expected = [(row["name"], row["text"]) for row in
                tool_json("desc", "--at", place, os.fspath(EXAMPLE)) or []]
    assert example.at(place) == expected


@pytest.mark.parametrize("place", ["x", "0/0/0/0", "224", "-1", "0//0", "0/"])
def test_malformed_places_raise(example: q.Descriptions | q.Snapshot, place: str) -> None:
    with pytest.raises(ValueError, match="not a place"):
        example.at(place)


def test_files_that_cannot_be_read_raise_with_their_path(
    tmp_path: Path, write_file: WriteFile
) -> None:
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
    as_nobody: dict[str, Any] = (
        {"user": 65534, "group": 65534, "extra_groups": []} if os.geteuid() == 0 else {})
    with tempfile.TemporaryDirectory() as folder:
        os.chmod(folder, 0o755)
        path = Path(folder) / "secret.desc"
        path.write_text("description ge-0/0/0 x\n")
        path.chmod(0)
        done = subprocess.run([sys.executable, "-c", UNREADABLE, os.fspath(path)],
                              capture_output=True, text=True, check=False, **as_nobody)
    assert (done.returncode, done.stderr, done.stdout) == (0, "", f"{path}\n")


def test_bad_arguments_and_closed_trees_raise(write_file: WriteFile) -> None:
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


def test_store_reloads_and_snapshots_keep_their_version(write_file: WriteFile) -> None:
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
def test_a_path_with_a_nul_raises_before_any_file_is_opened(
    write_file: WriteFile, open_file: Callable[[str | bytes], object]
) -> None:
    cut = write_file("a", "description ge-0/0/0 x\n")  # what the path would be cut to
    paths: tuple[str | bytes, ...] = (os.fspath(cut) + "\0b", os.fsencode(cut) + b"\0b")
    for path in paths:
        with pytest.raises(ValueError, match="NUL"):
            open_file(path)


def test_store_of_a_missing_file_raises(tmp_path: Path) -> None:
    with pytest.raises(FileNotFoundError) as raised:
        q.Store(tmp_path / "missing")
    assert raised.value.filename == os.fspath(tmp_path / "missing")


def test_closing_while_threads_read_ends_their_reads(write_file: WriteFile) -> None:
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


def test_store_stats_are_the_figures_of_the_current_version(edge_file: Path) -> None:
    verdicts = [(number, problem[0])
                for number, (_, _, _, problem) in enumerate(EDGE_LINES, start=1) if problem]

    def figures(verdict: str) -> tuple[int, int | None]:
        lines = [number for number, seen in verdicts if seen == verdict]
        return len(lines), lines[0] if lines else None

    (noted, first_noted), (skipped, first_skipped), (refused, first_refused) = map(
        figures, ("noted", "skipped", "refused"))
    edge = q.ReloadStats(sum(text is not None for _, _, text, _ in EDGE_LINES),
                         noted, skipped, refused, first_noted, first_skipped, first_refused)
    small = q.ReloadStats(records=1, noted=0, skipped=0, refused=1,
                          first_noted=None, first_skipped=None, first_refused=2)
    with q.Store(edge_file) as store:
        assert store.stats == edge
        assert (store.reload(), store.stats) == (False, edge)
        assert (store.reload(force=True), store.stats) == (True, edge)  # loaded all the same
        edge_file.write_text("description ge-0/0/0 a\ndescription ge-0/0/1\n")
        assert (store.reload(), store.stats) == (True, small)
        edge_file.unlink()
        with pytest.raises(FileNotFoundError):
            store.reload()
        assert store.stats == small  # as the version, they stay


class Owner:
    """What a guard's release follows with a weak reference."""


def test_a_close_inside_a_call_releases_once_the_last_call_ends() -> None:
    released: list[int] = []
    owner = Owner()
    guard = q.descriptions._Guard(owner, released.append, 7)
    seen: list[object] = []

    def close_inside() -> None:
        with guard:
            with guard:
                guard.close()  # returns at once
                try:
                    guard.__enter__()
                except ValueError:
                    seen.append("refused")
            seen.append(list(released))  # a call still runs
        seen.append(list(released))

    # On a thread, so that a close that waits for its own call fails instead of hanging.
    thread = threading.Thread(target=close_inside, daemon=True)
    thread.start()
    thread.join(timeout=60)
    assert not thread.is_alive(), "close() waits for the call it was made in"
    assert seen == ["refused", [], [7]]
    guard.close()
    other = q.descriptions._Guard(owner, released.append, 8)
    other.close()  # no call runs: at once
    assert released == [7, 8]


# A handler of the module's logger calls the store whose reload logs ("line too long"). The
# reload runs on a thread, so that a deadlock fails the test instead of hanging it.
CALLING_HANDLER = """
    import json, logging, os, threading, quarn_interface_util as q
    store = q.Store(os.environ["STORE_PATH"])

    def on_another_thread(call):
        thread = threading.Thread(target=call)
        thread.start()
        thread.join()

    def close_then_reload():
        store.close()
        return store.reload()

    action = {
        "reload": lambda: store.reload(force=True),
        "close": store.close,
        "close on another thread": lambda: on_another_thread(store.close),
        "close, then reload": close_then_reload,
    }[os.environ["ACTION"]]
    outcomes = []

    class Calling(logging.Handler):
        def emit(self, record):
            if "line too long" in record.getMessage():
                try:
                    outcomes.append(repr(action()))
                except Exception as error:
                    outcomes.append(type(error).__name__)

    logging.getLogger("quarn_interface_util").addHandler(Calling())
    reloaded = []
    reload = threading.Thread(target=lambda: reloaded.append(store.reload(force=True)))
    reload.start()
    reload.join(timeout=60)
    if reload.is_alive():
        print("deadlocked", flush=True)
        os._exit(1)  # not to wait at exit for the sink that the reload is stuck in
    print(json.dumps([reloaded, outcomes, store.closed]))
"""


@pytest.mark.parametrize(
    ("action", "outcomes", "closed"),
    [("reload", ["True"], False),  # its own messages go to standard error, not to the sink
     ("close", ["None"], True),
     ("close on another thread", ["None"], True),
     ("close, then reload", ["ValueError"], True)],
)
def test_a_log_handler_may_call_the_store_whose_reload_logs(
    write_file: WriteFile, action: str, outcomes: list[str], closed: bool
) -> None:
    path = write_file("long.desc", "description ge-0/0/0 " + "x" * 1100 + "\n")
    done = run_python(CALLING_HANDLER, env={"STORE_PATH": os.fspath(path), "ACTION": action})
    assert (done.returncode, done.stdout) == (0, json.dumps([[True], outcomes, closed]) + "\n")
