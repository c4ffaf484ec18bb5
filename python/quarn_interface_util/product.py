"""The product and platform files a script chooses before its first call into the library."""

from __future__ import annotations

import atexit
import ctypes
import os
import re
import tempfile
from collections.abc import Mapping

from . import _clib

#: Where the platform layers look for the product record and the platform variables.
PRODUCT_INFO_VARIABLE = "QUARN_PRODUCT_INFO"
PVIDB_VARIABLE = "QUARN_PVIDB"
_MODEL_MAX = 0xFFFF
_PVIDB_VALUE_MAX = 2**31 - 1
#: A platform variable's name: the words of "chasd.max_pics_per_fpc".
_PVIDB_KEY = re.compile(r"[A-Za-z0-9_.\-]+")

_written: list[str] = []


def _remove_written() -> None:
    for path in _written:
        try:
            os.unlink(path)
        except FileNotFoundError:
            pass
    _written.clear()


atexit.register(_remove_written)


def _write_temporary(text: str) -> str:
    fd, path = tempfile.mkstemp(prefix="quarn-interface-util.")
    _written.append(path)
    with os.fdopen(fd, "w", encoding="ascii") as out:
        out.write(text)
    return path


def _flag(value: object, what: str) -> int:
    if not isinstance(value, bool):
        raise TypeError(f"{what} must be a bool, not {type(value).__name__}")
    return 1 if value else 0


def _product_text(model: int, virtual: bool, simulation: bool, switching_sub_model: bool) -> str:
    """The product-information file of the product, as the library writes it."""
    _clib.integer_argument(model, "model", 0, _MODEL_MAX)
    product = _clib.ProductRecord(
        model,
        _flag(virtual, "virtual"),
        _flag(simulation, "simulation"),
        _flag(switching_sub_model, "switching_sub_model"),
    )
    lib = _clib.library()  # writing the text reads no product
    length = int(lib.quarn_product_file_text(ctypes.byref(product), None, 0))
    text = ctypes.create_string_buffer(length + 1)
    lib.quarn_product_file_text(ctypes.byref(product), text, length + 1)
    return text.value.decode("ascii")


def _pvidb_text(pvidb: Mapping[str, int]) -> str:
    if not isinstance(pvidb, Mapping):
        raise TypeError(f"pvidb must be a mapping, not {type(pvidb).__name__}")
    lines = []
    for key, value in pvidb.items():
        if not isinstance(key, str) or not _PVIDB_KEY.fullmatch(key):
            raise ValueError(f"{key!r} is not a platform variable name")
        _clib.integer_argument(value, f"platform variable {key}", 0, _PVIDB_VALUE_MAX)
        lines.append(f"{key} = {value}\n")
    return "".join(lines)


def use_product(
    *,
    model: int | None = None,
    virtual: bool = False,
    simulation: bool = False,
    switching_sub_model: bool = False,
    pvidb: Mapping[str, int] | None = None,
) -> None:
    """Makes the library answer for this product and these platform variables.

    'model' is the model code (0 to 65535), with the three predicates of the product;
    'pvidb' maps platform variable names ("chasd.max_pics_per_fpc") to values (0 to
    2**31 - 1). The files are written to temporary files, removed at exit, and the
    environment names them for the layers. The library reads them once per process, so this
    must come before the module's first call into it: LibraryInUseError otherwise.
    """
    settings: dict[str, str] = {}
    if model is not None:
        settings[PRODUCT_INFO_VARIABLE] = _product_text(
            model, virtual, simulation, switching_sub_model
        )
    elif virtual or simulation or switching_sub_model:
        raise ValueError("virtual, simulation and switching_sub_model need a model")
    if pvidb is not None:
        settings[PVIDB_VARIABLE] = _pvidb_text(pvidb)

    def write() -> None:
        for variable, text in settings.items():
            os.environ[variable] = _write_temporary(text)

    _clib.before_first_call(write)
