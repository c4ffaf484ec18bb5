"""Description and metadata files: loaded into trees, with the loader's verdict on each line."""

from __future__ import annotations

import ctypes
import errno
import os
import threading
import weakref
from collections.abc import Callable, ItemsView, Iterator, Mapping, ValuesView
from dataclasses import dataclass, field
from typing import Any, NamedTuple, TypeVar

from . import _clib

#: The file's lines a loader takes: "description <name> <text>" or "metadata <name> <text>".
_KEYWORD_KINDS = {False: _clib.QUARN_DESC_DESCRIPTIONS, True: _clib.QUARN_DESC_METADATA}

_Tree = TypeVar("_Tree", bound="_DescriptionTree")
_Item = TypeVar("_Item")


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
    """Lets calls into a library object run together, and releases the object once it is
    closed and no call uses it.

    close() never waits: the calls already running go on with the object, later ones raise
    ValueError, and the last of them to end releases it (close() itself when none runs). So a
    close from inside a call on the same object (a log handler's, while the store's reload
    logs) or from a thread that such a call waits for returns at once. Without a close the
    object is released when its owner is collected.
    """

    def __init__(self, owner: object, release: Callable[[int], None], handle: int) -> None:
        # Reentrant, for a signal handler that closes on a thread inside these methods. Either
        # order ends in a release once no call runs: a call counts itself in before it reads
        # 'closed', and close() sets 'closed' before it reads the count.
        self._lock = threading.RLock()
        self._users = 0
        self.closed = False
        self._release = weakref.finalize(owner, release, handle)
        self._release.atexit = False

    def __enter__(self) -> None:
        with self._lock:
            self._users += 1
            closed = self.closed
        if closed:
            self.__exit__()
            raise ValueError("the description tree or store is closed")

    def __exit__(self, *_exc: object) -> None:
        with self._lock:
            self._users -= 1
            last = self.closed and self._users == 0
        if last:
            self._release()  # once, however many get here

    def close(self) -> None:
        """Marks the object closed, and releases it now if no call uses it; again, does
        nothing more."""
        with self._lock:
            self.closed = True
            idle = self._users == 0
        if idle:
            self._release()


def _gather(
    function_type: Any, read: Callable[[Any], _Item], call: Callable[[Any], int]
) -> tuple[int, list[_Item]]:
    """Runs 'call' with a callback of 'function_type' for the library, which keeps what 'read'
    makes of each item it hands over; returns what 'call' returned, and those, in order.

    An exception of 'read' must not reach the library: the callback ignores the items after
    it and answers 1 (which ends a walk; a verdict callback's answer is not read), and the
    exception is raised once the call is done.
    """
    gathered: list[_Item] = []
    keep = gathered.append
    raised: list[BaseException] = []

    def guarded(item: Any, _arg: int | None) -> int:
        if not raised:
            try:
                keep(read(item))
            except BaseException as error:
                raised.append(error)
        return len(raised)

    result = call(function_type(guarded))  # the callback is the library's while the call runs
    if raised:
        raise raised[0]
    return result, gathered


class _TreeCalls(NamedTuple):
    """The library's calls that read one kind of tree, each given the tree's handle first."""

    lookup: Any  #: quarn_desc_lookup's
    walk: Any  #: quarn_desc_walk's
    #: quarn_desc_tree_text's, for a tree that writes its listing in one call; None: walked
    text: Any = None


class _DescriptionTree(Mapping[str, str]):
    """The reading side of a loaded tree: a mapping of each record's name to its text, in key
    order, and the lookups by sort key and by place."""

    def __init__(
        self, handle: int, calls: _TreeCalls, release: Callable[[int], None],
        path: str | bytes, length: int | None,
    ) -> None:
        self._handle = handle
        self._calls = calls
        self._guard = _Guard(self, release, handle)
        self.path = path  #: the file's path, as given
        self._length = length

    def __enter__(self: _Tree) -> _Tree:
        return self

    def __exit__(self, *_exc: object) -> None:
        self.close()

    def __repr__(self) -> str:
        state = "closed" if self.closed else f"{len(self)} records"
        return f"<{type(self).__name__} {os.fsdecode(self.path)!r}: {state}>"

    def close(self) -> None:
        """Releases the tree (once no call reads it); further reads raise ValueError. Closing
        twice does nothing."""
        self._guard.close()

    @property
    def closed(self) -> bool:
        """Whether the tree has been closed."""
        return self._guard.closed

    def _lookup(self, name: str, flags: int) -> tuple[str, str] | None:
        key = _clib.text_argument(name, "interface name")
        with self._guard:
            entry = self._calls.lookup(self._handle, key, flags)
            return None if entry is None else _record(entry)

    def __getitem__(self, name: str) -> str:
        """The text of the record whose name is 'name' (cut to 59 characters); KeyError."""
        record = self._lookup(name, _clib.QUARN_DESC_EXACT)
        if record is None:
            raise KeyError(name)
        return record[1]

    def __contains__(self, name: object) -> bool:
        """Whether a record is named 'name'."""
        return isinstance(name, str) and self._lookup(name, _clib.QUARN_DESC_EXACT) is not None

    def by_key(self, name: str) -> tuple[str, str] | None:
        """The (name, text) of the record with the sort key of 'name', as desc_if finds it
        (ge-00/0/0 finds ge-0/0/0's); None when there is none."""
        return self._lookup(name, 0)

    def records(self) -> Iterator[tuple[str, str]]:
        """The records as (name, text) pairs, in key order, read in one walk of the tree: one
        crossing into the library, where a cursor crosses at each record."""
        return iter(self.at(None))

    def __iter__(self) -> Iterator[str]:
        """The records' names, in key order."""
        return (name for name, _ in self.records())

    def items(self) -> ItemsView[str, str]:
        """The (name, text) pairs, in key order, read once each."""
        return _Items(self)

    def values(self) -> ValuesView[str]:
        """The texts, in key order of their names."""
        return _Values(self)

    def _walk(self, place: str | None, read: Callable[[int], _Item]) -> list[_Item]:
        """What 'read' makes of each record of 'place' (None: every record) in key order,
        through the library's walk; ValueError for a place not of the form "F", "F/P" or
        "F/P/N"."""
        key = None if place is None else _clib.text_argument(place, "place")
        with self._guard:
            walked, gathered = _gather(
                _clib.RecordVisit, read,
                lambda visit: int(self._calls.walk(self._handle, key, visit, None)),
            )
        if walked < 0:  # EINVAL, the walk's one failure
            raise ValueError(f"{place!r} is not a place: FPC, FPC/PIC or FPC/PIC/PORT")
        return gathered

    def _count(self) -> int:
        """The tree's records, walked once."""
        return len(self._walk(None, int))

    def __len__(self) -> int:
        """The number of records, counted once."""
        if self._length is None:
            self._length = self._count()
        return self._length

    def at(self, place: str | None) -> list[tuple[str, str]]:
        """The records of one place, "F", "F/P" or "F/P/N", as ``desc --at`` lists them (None:
        all of them).

        ValueError for a place not of that form.
        """
        if self._calls.text is None:
            return self._walk(place, _record)
        return self._listing(place)

    def _listing(self, place: str | None) -> list[tuple[str, str]]:
        """The records of 'place' as at() gives them, read from the listing that the library
        writes of them in one call (names and texts behind each other, a NUL behind each), in
        one decoding and one split."""
        key = None if place is None else _clib.text_argument(place, "place")
        needed = ctypes.c_size_t()
        with self._guard:
            asked = self._calls.text(self._handle, key, None, 0, ctypes.byref(needed))
            if asked != 0 and ctypes.get_errno() != errno.ERANGE:  # EINVAL: a malformed place
                raise ValueError(f"{place!r} is not a place: FPC, FPC/PIC or FPC/PIC/PORT")
            out = ctypes.create_string_buffer(needed.value)
            if self._calls.text(self._handle, key, out, needed.value, ctypes.byref(needed)) != 0:
                raise _clib.os_error(self.path)
        if needed.value == 0:
            return []
        parts = str(memoryview(out)[: needed.value - 1], _ENCODING, _ERRORS).split("\0")
        return list(zip(parts[0::2], parts[1::2]))


class _Items(ItemsView[str, str]):
    """A tree's items, iterated as its records are, without a lookup a record."""

    _mapping: _DescriptionTree

    def __iter__(self) -> Iterator[tuple[str, str]]:
        return self._mapping.records()


class _Values(ValuesView[str]):
    """A tree's texts, iterated as its records are."""

    _mapping: _DescriptionTree

    def __iter__(self) -> Iterator[str]:
        return (text for _, text in self._mapping.records())


def _record(entry: int) -> tuple[str, str]:
    """The (name, text) of the record at 'entry', read in place; a record whose text could not
    be copied (a "no_memory" problem) reads as empty."""
    # text_result() inlined: a walk reads a million records in a second.
    record = _read_entry(entry)
    text = record.ifdesc
    return (record.ifname.decode(_ENCODING, _ERRORS),
            "" if text is None else text.decode(_ENCODING, _ERRORS))


_read_entry = _clib.DescEntry.from_address
_ENCODING, _ERRORS = _clib.TEXT_ENCODING, _clib.TEXT_ERRORS


class Descriptions(_DescriptionTree):
    """A description or metadata file loaded into a tree of its own.

    A read-only mapping of each record's name to its text (exactly: ``d[name]``, ``get``,
    ``in``; by sort key: ``by_key``), its keys, items and values in key order, and a context
    manager: the tree is released on close. Loaded with ``Descriptions.load(path)`` or
    ``Descriptions.load_metadata(path)``, all or nothing; 'problems' lists the lines that the
    loader noted, skipped or refused.
    """

    def __init__(self, tree: int, path: str | bytes, problems: list[Problem]) -> None:
        lib = _clib.library()
        calls = _TreeCalls(lib.quarn_desc_tree_lookup, lib.quarn_desc_tree_walk,
                           lib.quarn_desc_tree_text)
        super().__init__(tree, calls, lib.quarn_desc_tree_free, path, None)
        self._length = self._count()  # at the load, so that len() costs nothing after it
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
        tree, problems = _load_tree(name, metadata)
        try:
            if strict and problems:
                raise DescriptionError(name, problems[0])
        except BaseException:
            _clib.library().quarn_desc_tree_free(tree)
            raise
        return cls(tree, name, problems)


def _gather_problems(call: Callable[[Any], int]) -> tuple[int, list[Problem]]:
    """Runs 'call' with a verdict callback for the library; its result, and the problems the
    library handed over, in line order."""
    return _gather(_clib.LineVerdict, lambda line: _problem_of(line.contents), call)


def _load_tree(path: str | bytes, metadata: bool) -> tuple[int, list[Problem]]:
    """Loads the file at 'path' into a tree of the library's own; returns its handle and the
    problems, in line order."""
    # The file is opened once, here, so that a failure to open it names its reason.
    fd = os.open(path, os.O_RDONLY | os.O_CLOEXEC)
    made: list[int | None] = []

    def load(callback: Any) -> int:
        made.append(_clib.library().quarn_desc_tree_load(
            fd, os.fsencode(path), _KEYWORD_KINDS[metadata], 0, callback, None))
        return 0

    try:
        _, problems = _gather_problems(load)
    except BaseException:
        if made:
            _clib.library().quarn_desc_tree_free(made[0])
        raise
    finally:
        os.close(fd)
    tree = made[0]
    if tree is None:
        raise _clib.os_error(path)
    return tree, problems


class Snapshot(_DescriptionTree):
    """One version of a Store's file, a mapping as Descriptions is: unchanged by reloads until
    it is closed."""

    def __init__(self, snapshot: int, path: str | bytes) -> None:
        """Reads the snapshot 'snapshot' of the store of the file at 'path' through the
        library's snapshot calls; closing it releases the snapshot, and its tree goes once no
        snapshot holds it. Its records are counted at the first len()."""
        lib = _clib.library()
        calls = _TreeCalls(lib.quarn_desc_snapshot_lookup, lib.quarn_desc_snapshot_walk)
        super().__init__(snapshot, calls, lib.quarn_desc_snapshot_release, path, None)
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
                        self._handle, callback, None))
                )
        return self._problems


@dataclass(frozen=True, slots=True)
class ReloadStats:
    """The figures of a store's version, as ``quarn_desc_reload_stats`` gives them: its
    records, and of the lines of each verdict other than accepted (Problem.verdict) how many
    there are and the number of the first, None when there is none."""

    records: int
    noted: int
    skipped: int
    refused: int
    first_noted: int | None
    first_skipped: int | None
    first_refused: int | None


def _stats_of(record: _clib.ReloadStatsRecord) -> ReloadStats:
    return ReloadStats(
        records=record.records,
        noted=record.noted,
        skipped=record.skipped,
        refused=record.refused,
        first_noted=record.first_noted or None,
        first_skipped=record.first_skipped or None,
        first_refused=record.first_refused or None,
    )


class Store:
    """A description or metadata file that a long-running script reloads when it changes.

    Readers take a snapshot (``with store.snapshot() as s: s["ge-0/0/0"]``), which answers from
    one version of the file however often it is reloaded meanwhile; ``store[name]`` reads the
    current version, ``store.problems`` its loader's verdicts and ``store.stats`` its figures.
    Lookups are a Descriptions' lookups. The store reads only a regular file, no further than
    its size: replace the file by renaming a new one onto its path, never by writing it in
    place.

    A log handler of the logger "quarn_interface_util" may call the store whose reload logs:
    the loader's messages come once the reload no longer holds the store's locks, and close()
    returns at once (see close()). What the handler's own calls log goes to standard error,
    as the log layer does with a sink's own messages.
    """

    def __init__(self, path: str | bytes | os.PathLike[str], *, metadata: bool = False) -> None:
        """Loads the file at 'path'; OSError when it cannot be read, as reload() raises it."""
        self.path = _path_argument(path)
        lib = _clib.library()
        ctypes.set_errno(0)
        store = lib.quarn_desc_store_open(os.fsencode(self.path), _KEYWORD_KINDS[bool(metadata)])
        if not store:
            raise _clib.os_error(self.path)
        self._store = store
        self._guard = _Guard(self, lib.quarn_desc_store_close, store)
        try:
            # The open reports no figures; a reload of the file just loaded gives them.
            self.reload()
        except BaseException:
            self.close()
            raise

    def __enter__(self) -> Store:
        return self

    def __exit__(self, *_exc: object) -> None:
        self.close()

    def reload(self, *, force: bool = False) -> bool:
        """Loads the file again if it changed, or with 'force' even if it looks unchanged
        (same device, inode, size, modification and change time): True when a new version was
        published, False when the file is unchanged and nothing was loaded.

        OSError when the file cannot be read, and BlockingIOError (errno EAGAIN) when it
        changed while it was read: a file rewritten in place rather than replaced by renaming;
        call again. On an error the current version, and 'stats', stay. ValueError once the
        store is closed.
        """
        record = _clib.ReloadStatsRecord(size=ctypes.sizeof(_clib.ReloadStatsRecord))
        flags = _clib.QUARN_DESC_RELOAD_FORCE if force else 0
        with self._guard:
            ctypes.set_errno(0)
            result = _clib.library().quarn_desc_store_reload_ex(
                self._store, flags, ctypes.byref(record))
        if result < 0:
            raise _clib.os_error(self.path)
        self._stats = _stats_of(record)
        return bool(result == 0)

    @property
    def stats(self) -> ReloadStats:
        """The figures of the current version, as the load that made it counted its lines.

        Named for what they describe, the version, rather than for the call that last
        reported them: a reload that raises leaves them, as it leaves the version. They come
        from the open and from each reload() that returns; with reloads on several threads at
        once, from the one that returned last.
        """
        return self._stats

    def snapshot(self) -> Snapshot:
        """The current version, held until the snapshot is closed."""
        with self._guard:
            return Snapshot(_clib.library().quarn_desc_store_acquire(self._store), self.path)

    def __getitem__(self, name: str) -> str:
        """The current text of the record named 'name'; KeyError when there is none."""
        with self.snapshot() as current:
            return current[name]

    def get(self, name: str, default: str | None = None) -> str | None:
        """The current text of the record named 'name', or 'default' when there is none."""
        with self.snapshot() as current:
            return current.get(name, default)

    def __contains__(self, name: object) -> bool:
        """Whether the current version has a record named 'name'."""
        with self.snapshot() as current:
            return name in current

    def __len__(self) -> int:
        """The records of the current version, as its load counted them ('stats')."""
        return self._stats.records

    def __iter__(self) -> Iterator[str]:
        """The names of the current version's records in key order, from one snapshot held
        while the iteration lasts."""
        with self.snapshot() as current:
            yield from current

    def __repr__(self) -> str:
        state = "closed" if self.closed else f"{self._stats.records} records"
        return f"<Store {os.fsdecode(self.path)!r}: {state}>"

    @property
    def problems(self) -> list[Problem]:
        """The problems of the current version, the one loaded last: as Descriptions.problems,
        replaced by each reload that publishes a new version."""
        with self.snapshot() as current:
            return current.problems

    @property
    def closed(self) -> bool:
        """Whether the store has been closed."""
        return self._guard.closed

    def close(self) -> None:
        """Closes the store at once, without waiting: later calls raise ValueError, and the
        library's store is released as the last call running on it ends (a reload on another
        thread, or the one whose log handler closes it, which still returns or raises as it
        would have). Snapshots still open keep their version until they are closed."""
        self._guard.close()
