"""Description and metadata files: loaded into trees, with the loader's verdict on each line."""

from __future__ import annotations

import ctypes
import errno
import os
import threading
import weakref
from collections.abc import Callable, Iterator
from dataclasses import dataclass, field
from typing import Any, TypeVar

from . import _clib

#: The file's lines a loader takes: "description <name> <text>" or "metadata <name> <text>".
_KEYWORD_KINDS = {False: _clib.QUARN_DESC_DESCRIPTIONS, True: _clib.QUARN_DESC_METADATA}

_Tree = TypeVar("_Tree", bound="_DescriptionTree")


@dataclass(frozen=True, slots=True)
class Problem:
    """The loader's verdict on a line that it did not take as the line meant.

    The names are the library's (quarn_code_name); str() gives them in plain words.
    """

    line: int  #: the line's number, from 1
    verdict: str  #: "noted" (a record, likely not what the line meant), "skipped" or "refused"
    reasons: tuple[str, ...]  #: why: "missing_text", "same_key", ..., from the lowest code up
    name: str | None  #: the name as the record holds it or the line has it; None: none
    text: str | None  #: likewise the text
    same_key_line: int | None  #: with "same_key": the line whose record has the key
    same_key_name: str | None  #: and that record's name
    _verdict_code: int = field(repr=False, compare=False)
    _reason_bits: int = field(repr=False, compare=False)

    def __str__(self) -> str:
        name = "" if self.name is None else f" {self.name!r}"
        reasons = "; ".join(
            _clib.code_text(_clib.QUARN_CODES_LINE, bit) for bit in _clib.bits(self._reason_bits)
        )
        earlier = "" if self.same_key_line is None else (
            f" (line {self.same_key_line}, {self.same_key_name!r})")
        verdict = _clib.code_text(_clib.QUARN_CODES_VERDICT, self._verdict_code)
        return f"line {self.line}{name}: {verdict}: {reasons}{earlier}"


def _optional_text(value: bytes | None) -> str | None:
    return None if value is None else _clib.text_result(value)


def _problem_of(line: _clib.DescLineRecord) -> Problem:
    return Problem(
        line=line.number,
        verdict=_clib.code_name(_clib.QUARN_CODES_VERDICT, line.verdict),
        reasons=_clib.bit_names(_clib.QUARN_CODES_LINE, line.reasons),
        name=_optional_text(line.name),
        text=_optional_text(line.text),
        same_key_line=line.same_key_line or None,
        same_key_name=_optional_text(line.same_key_name),
        _verdict_code=line.verdict,
        _reason_bits=line.reasons,
    )


class DescriptionError(ValueError):
    """A line of a file loaded with strict=True that the loader did not take as it meant."""

    def __init__(self, path: str | bytes, problem: Problem) -> None:
        super().__init__(f"{os.fsdecode(path)}: {problem}")
        self.path = path  #: the file's path, as given
        self.problem = problem  #: the first of the file's problems


def _path_argument(path: object) -> str | bytes:
    if not isinstance(path, (str, bytes, os.PathLike)):
        raise TypeError(f"path must be a str, bytes or os.PathLike, not {type(path).__name__}")
    name = os.fspath(path)
    # The library reads a C string: a NUL would cut the path short, to another file's.
    if (b"\0" if isinstance(name, bytes) else "\0") in name:
        raise ValueError(f"path {name!r} holds a NUL character")
    return name


class _Guard:
    """Lets calls into a library object run together, and its release wait until none runs.

    The object is released by close() or, failing that, when its owner is collected.
    """

    def __init__(self, owner: object, release: Callable[[int], None], handle: int) -> None:
        self._idle = threading.Condition()
        self._users = 0
        self.closed = False
        self._release = weakref.finalize(owner, release, handle)
        self._release.atexit = False

    def __enter__(self) -> None:
        with self._idle:
            if self.closed:
                raise ValueError("the description tree or store is closed")
            self._users += 1

    def __exit__(self, *_exc: object) -> None:
        with self._idle:
            self._users -= 1
            self._idle.notify_all()

    def close(self) -> None:
        """Marks the object closed and releases it once no call uses it; again, does nothing."""
        with self._idle:
            if self.closed:
                return
            self.closed = True
            self._idle.wait_for(lambda: self._users == 0)
            self._release()


class _DescriptionTree:
    """The reading side of a loaded tree: a lookup by name, the records in interface order."""

    def __init__(self, root: int, release: Callable[[int], None], handle: int) -> None:
        self._root = root
        self._guard = _Guard(self, release, handle)
        self._length: int | None = None

    def __enter__(self: _Tree) -> _Tree:
        return self

    def __exit__(self, *_exc: object) -> None:
        self.close()

    def close(self) -> None:
        """Releases the tree; further reads raise ValueError. Closing twice does nothing."""
        self._guard.close()

    @property
    def closed(self) -> bool:
        """Whether the tree has been released."""
        return self._guard.closed

    def _lookup(self, name: str, flags: int) -> tuple[str, str] | None:
        key = _clib.text_argument(name, "interface name")
        lib = _clib.library()
        with self._guard:
            entry = lib.quarn_desc_lookup(self._root, key, flags)
            return None if entry is None else _record(lib, entry)

    def __getitem__(self, name: str) -> str:
        """The text of the record whose name is 'name' (cut to 59 characters); KeyError."""
        record = self._lookup(name, _clib.QUARN_DESC_EXACT)
        if record is None:
            raise KeyError(name)
        return record[1]

    def get(self, name: str, default: str | None = None) -> str | None:
        """The text of the record named 'name', or 'default' when the tree has none."""
        record = self._lookup(name, _clib.QUARN_DESC_EXACT)
        return default if record is None else record[1]

    def __contains__(self, name: object) -> bool:
        """Whether a record is named 'name'."""
        return isinstance(name, str) and self._lookup(name, _clib.QUARN_DESC_EXACT) is not None

    def by_key(self, name: str) -> tuple[str, str] | None:
        """The (name, text) of the record with the sort key of 'name', as desc_if finds it
        (ge-00/0/0 finds ge-0/0/0's); None when there is none."""
        return self._lookup(name, 0)

    def _records(self, place: bytes | None) -> Iterator[tuple[str, str]]:
        lib = _clib.library()
        with self._guard:
            ctypes.set_errno(0)
            entry = lib.quarn_desc_first(self._root, place)
            if entry is None and ctypes.get_errno() == errno.EINVAL:
                shown = _clib.text_result(place or b"")
                raise ValueError(f"{shown!r} is not a place: FPC, FPC/PIC or FPC/PIC/PORT")
        while entry is not None:
            with self._guard:
                record = _record(lib, entry)
                entry = lib.quarn_desc_next(self._root, place, entry)
            yield record

    def __iter__(self) -> Iterator[tuple[str, str]]:
        """The records as (name, text) pairs, in key order."""
        return self._records(None)

    def __len__(self) -> int:
        if self._length is None:
            self._length = sum(1 for _ in self)
        return self._length

    def at(self, place: str) -> list[tuple[str, str]]:
        """The records of one place, "F", "F/P" or "F/P/N", as ``desc --at`` lists them.

        ValueError for a place not of that form.
        """
        return list(self._records(_clib.text_argument(place, "place")))


def _record(lib: ctypes.CDLL, entry: int) -> tuple[str, str]:
    # A record whose text could not be copied (a "no_memory" problem) reads as empty.
    name, text = lib.desc_getifname(entry), lib.desc_getifdesc(entry)
    return _clib.text_result(name), "" if text is None else _clib.text_result(text)


class Descriptions(_DescriptionTree):
    """A description or metadata file loaded into a tree of its own.

    Looked up by interface name as a mapping is (exactly: ``d[name]``, ``get``, ``in``; by
    sort key: ``by_key``), iterated as (name, text) pairs in key order, and a context manager:
    the tree is released on close. Loaded with ``Descriptions.load(path)`` or
    ``Descriptions.load_metadata(path)``; 'problems' lists the lines that the loader noted,
    skipped or refused.
    """

    def __init__(self, root: int, problems: list[Problem]) -> None:
        super().__init__(root, _release_tree, root)
        #: the loader's verdicts on the file's lines other than accepted, in line order
        self.problems = problems

    @classmethod
    def load(cls, path: str | bytes | os.PathLike[str], *, strict: bool = False) -> Descriptions:
        """Loads the "description" lines of the file at 'path'; OSError when it cannot be read.

        Lines that the loader did not take as they meant are in 'problems'; with 'strict' the
        first of them raises DescriptionError instead. The loader's messages go to the logger
        "quarn_interface_util".
        """
        return cls._load(path, metadata=False, strict=strict)

    @classmethod
    def load_metadata(
        cls, path: str | bytes | os.PathLike[str], *, strict: bool = False
    ) -> Descriptions:
        """As load(), for the "metadata" lines."""
        return cls._load(path, metadata=True, strict=strict)

    @classmethod
    def _load(cls, path: object, metadata: bool, strict: bool) -> Descriptions:
        name = _path_argument(path)
        lib = _clib.library()
        root = ctypes.c_void_p(lib.patricia_root_init(None, False, _clib.KEY_SIZE, 0))
        if root.value is None:
            raise MemoryError("cannot make a description tree")
        try:
            problems = _load_lines(name, metadata, root)
            if strict and problems:
                raise DescriptionError(name, problems[0])
        except BaseException:
            _release_tree(root.value)
            raise
        # A load initialises the root again, and may hand back another one.
        handle = root.value
        assert handle is not None
        return cls(handle, problems)


def _gather_problems(call: Callable[[Any], int]) -> tuple[int, list[Problem]]:
    """Runs 'call' with a verdict callback for the library; its result, and the problems the
    library handed over, in line order."""
    problems: list[Problem] = []
    raised: list[BaseException] = []

    def take(line: ctypes._Pointer[_clib.DescLineRecord], _arg: int | None) -> None:
        # An exception must not reach the library: it is raised again once the call is done.
        if raised:
            return
        try:
            problems.append(_problem_of(line.contents))
        except BaseException as error:
            raised.append(error)

    callback = _clib.LineVerdict(take)  # the library's while the call runs
    result = call(callback)
    if raised:
        raise raised[0]
    return result, problems


def _load_lines(path: str | bytes, metadata: bool, root: ctypes.c_void_p) -> list[Problem]:
    """Loads the file at 'path' into 'root'; returns the problems, in line order."""
    # The file is opened once, here, so that a failure to open it names its reason.
    fd = os.open(path, os.O_RDONLY | os.O_CLOEXEC)
    try:
        loaded, problems = _gather_problems(
            lambda callback: int(_clib.library().quarn_desc_load_lines(
                fd, os.fsencode(path), _KEYWORD_KINDS[metadata], 0, callback, None,
                ctypes.byref(root),
            ))
        )
    finally:
        os.close(fd)
    if loaded != 0:
        raise _clib.os_error(path)
    return problems


def _release_tree(root: int | None) -> None:
    lib = _clib.library()
    lib.desc_clean(root)
    lib.patricia_root_delete(root)


class Snapshot(_DescriptionTree):
    """One version of a Store's file: unchanged by reloads until it is closed."""

    def __init__(self, snapshot: int) -> None:
        """Reads the snapshot 'snapshot' of a store; closing it releases the snapshot, and its
        tree goes once no snapshot holds it."""
        lib = _clib.library()
        super().__init__(lib.quarn_desc_snapshot_root(snapshot), lib.quarn_desc_snapshot_release,
                         snapshot)
        self._snapshot = snapshot
        self._problems: list[Problem] | None = None

    @property
    def problems(self) -> list[Problem]:
        """The loader's verdicts on the lines of this version other than accepted, in line
        order, as the store kept them from its load."""
        if self._problems is None:
            with self._guard:
                # Fails only for a null snapshot or callback.
                _, self._problems = _gather_problems(
                    lambda callback: int(_clib.library().quarn_desc_snapshot_lines(
                        self._snapshot, callback, None))
                )
        return self._problems


class Store:
    """A description or metadata file that a long-running script reloads when it changes.

    Readers take a snapshot (``with store.snapshot() as s: s["ge-0/0/0"]``), which answers from
    one version of the file however often it is reloaded meanwhile; ``store[name]`` reads the
    current version, and ``store.problems`` its loader's verdicts. Lookups are a Descriptions'
    lookups.
    """

    def __init__(self, path: str | bytes | os.PathLike[str], *, metadata: bool = False) -> None:
        """Loads the file at 'path'; OSError when it cannot be read."""
        self.path = _path_argument(path)
        ctypes.set_errno(0)
        store = _clib.library().quarn_desc_store_open(
            os.fsencode(self.path), _KEYWORD_KINDS[bool(metadata)]
        )
        if not store:
            raise _clib.os_error(self.path)
        self._store = store
        self._guard = _Guard(self, _clib.library().quarn_desc_store_close, store)

    def __enter__(self) -> Store:
        return self

    def __exit__(self, *_exc: object) -> None:
        self.close()

    def reload(self) -> bool:
        """Loads the file again if it changed: True when a new version was published, False
        when the file is unchanged. OSError when it cannot be read; the current version stays.
        """
        with self._guard:
            ctypes.set_errno(0)
            result = _clib.library().quarn_desc_store_reload(self._store)
        if result < 0:
            raise _clib.os_error(self.path)
        return bool(result == 0)

    def snapshot(self) -> Snapshot:
        """The current version, held until the snapshot is closed."""
        with self._guard:
            return Snapshot(_clib.library().quarn_desc_store_acquire(self._store))

    def __getitem__(self, name: str) -> str:
        """The current text of the record named 'name'; KeyError when there is none."""
        with self.snapshot() as current:
            return current[name]

    @property
    def problems(self) -> list[Problem]:
        """The problems of the current version, the one loaded last: as Descriptions.problems,
        replaced by each reload that publishes a new version."""
        with self.snapshot() as current:
            return current.problems

    def close(self) -> None:
        """Closes the store; snapshots still open keep their version until they are closed."""
        self._guard.close()
