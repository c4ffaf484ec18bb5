"""Sort keys of interface names, and description and metadata files."""

from __future__ import annotations

import ctypes
import errno
import os
import threading
import weakref
from collections.abc import Callable, Iterable, Iterator
from typing import TypeVar

from . import _clib

#: The file's lines a loader takes: "description <name> <text>" or "metadata <name> <text>".
_KEYWORD_KINDS = {False: _clib.QUARN_DESC_DESCRIPTIONS, True: _clib.QUARN_DESC_METADATA}

_Tree = TypeVar("_Tree", bound="_DescriptionTree")


def sort_key(name: str) -> bytes:
    """The library's 60-byte sort key of the interface name 'name', zero-filled.

    Keys compared as bytes order positional names (ge-1/2/3.5) by FPC, PIC, port, channels,
    unit and then kind, and device names (ae12, lo0.0) by kind, device number and unit; only
    the first 59 characters of 'name' count. Usable as ``sorted(names, key=sort_key)``.
    """
    text = _clib.text_argument(name, "interface name")
    key = ctypes.create_string_buffer(_clib.KEY_SIZE)
    pointer = ctypes.cast(key, _clib.KeyPointer)
    _clib.library().desc_getkey(text, ctypes.byref(pointer))
    return key.raw


def sort_names(names: Iterable[str]) -> list[str]:
    """'names' in hardware order, as ``quarn-ifutil sort`` prints them.

    Names with equal keys keep their order.
    """
    return sorted(names, key=sort_key)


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

    def __getitem__(self, name: str) -> str:
        """The text of the interface name 'name' (of any name with its sort key); KeyError."""
        key = _clib.text_argument(name, "interface name")
        with self._guard:
            text = _clib.library().desc_if(key, self._root)
        if text is None:
            raise KeyError(name)
        return _clib.text_result(text)

    def get(self, name: str, default: str | None = None) -> str | None:
        """The text of 'name', or 'default' when the tree has none."""
        try:
            return self[name]
        except KeyError:
            return default

    def __contains__(self, name: object) -> bool:
        return isinstance(name, str) and self.get(name) is not None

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
                name = lib.desc_getifname(entry)
                text = lib.desc_getifdesc(entry)
                entry = lib.quarn_desc_next(self._root, place, entry)
            yield _clib.text_result(name), "" if text is None else _clib.text_result(text)

    def __iter__(self) -> Iterator[tuple[str, str]]:
        """The records as (name, text) pairs, in interface order."""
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


class Descriptions(_DescriptionTree):
    """A description or metadata file loaded into a tree of its own.

    Looked up by interface name as a mapping is, iterated as (name, text) pairs in interface
    order, and a context manager: the tree is released on close. Loaded with
    ``Descriptions.load(path)`` or ``Descriptions.load_metadata(path)``.
    """

    @classmethod
    def load(cls, path: str | bytes | os.PathLike[str]) -> Descriptions:
        """Loads the "description" lines of the file at 'path'; OSError when it cannot be read.

        Lines the loader refuses are skipped and logged under the logger "quarn_interface_util".
        """
        return cls._load(path, metadata=False)

    @classmethod
    def load_metadata(cls, path: str | bytes | os.PathLike[str]) -> Descriptions:
        """As load(), for the "metadata" lines."""
        return cls._load(path, metadata=True)

    @classmethod
    def _load(cls, path: object, metadata: bool) -> Descriptions:
        name = _path_argument(path)
        lib = _clib.library()
        root = ctypes.c_void_p(lib.patricia_root_init(None, False, _clib.KEY_SIZE, 0))
        if root.value is None:
            raise MemoryError("cannot make a description tree")
        try:
            _load_from_descriptor(name, metadata, root)
        except BaseException:
            _release_tree(root.value)
            raise
        # A load initialises the root again, and may hand back another one.
        handle = root.value
        assert handle is not None
        return cls(handle, _release_tree, handle)


def _load_from_descriptor(path: str | bytes, metadata: bool, root: ctypes.c_void_p) -> None:
    # The file is opened once, here, so that a failure to open it names its reason.
    fd = os.open(path, os.O_RDONLY | os.O_CLOEXEC)
    try:
        loaded = _clib.library().quarn_desc_load_fd(
            fd, os.fsencode(path), _KEYWORD_KINDS[metadata], ctypes.byref(root)
        )
    finally:
        os.close(fd)
    if loaded != 0:
        raise _clib.os_error(path)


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


class Store:
    """A description or metadata file that a long-running script reloads when it changes.

    Readers take a snapshot (``with store.snapshot() as s: s["ge-0/0/0"]``), which answers from
    one version of the file however often it is reloaded meanwhile; ``store[name]`` reads the
    current version.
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
        """The current text of 'name'; KeyError when there is none."""
        with self.snapshot() as current:
            return current[name]

    def close(self) -> None:
        """Closes the store; snapshots still open keep their version until they are closed."""
        self._guard.close()
