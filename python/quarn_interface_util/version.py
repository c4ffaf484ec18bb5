"""The version record of the loaded library."""

from __future__ import annotations

from dataclasses import dataclass

from . import _clib

#: The exported name of the build's version record.
_RECORD_SYMBOL = "quarn_4586ea4f_libquarn_interface_util_sw_version"


@dataclass(frozen=True, slots=True)
class Version:
    """Which build of libquarn-interface-util is loaded, as its version record says."""

    major: int
    minor: int
    release_id: str  #: "YYYYMMDD.hhmmss_<user>.r<revision>"
    build_kind: str  #: "Development Image"
    build_user: str
    build_date: str  #: "YYYY-MM-DD hh:mm:ss UTC"
    what_release: str  #: "@(#)<lib_name> release <release_id> built by <user> on <date>"
    banner: str  #: four lines: release, builder, two lines of copyright
    what_path: str  #: "@(#)<fully qualified host>:<build_path>"
    build_host: str
    build_path: str
    lib_name: str  #: "LIBQUARN-INTERFACE-UTIL"
    #: major * 10000 + minor * 100 + patch of the loaded library
    number: int


_TEXT_FIELDS = (
    "release_id",
    "build_kind",
    "build_user",
    "build_date",
    "what_release",
    "banner",
    "what_path",
    "build_host",
    "build_path",
    "lib_name",
)


def version() -> Version:
    """The loaded library's version record, parsed."""
    lib = _clib.library()
    record = _clib.SwVersionRecord.in_dll(lib, _RECORD_SYMBOL)
    texts = {field: getattr(record, field).decode("utf-8", "replace") for field in _TEXT_FIELDS}
    number = int(lib.quarn_interface_util_version())
    return Version(major=record.major, minor=record.minor, number=number, **texts)
