"""quarn_interface_util: the router's interface kind catalogue and interface utilities.

A thin layer over the installed C library libquarn-interface-util.so.1 (through ctypes): the
kind of an interface name and the product's limits, the fields and the hardware order of
interface names, description files with the loader's verdict on their lines, VLAN tag maps and
bridge-domain names, each answered by the library itself.

    >>> import quarn_interface_util as q
    >>> q.sort_names(["ge-0/0/10", "ge-0/0/9", "ge-0/10/0", "ge-0/9/0"])
    ['ge-0/0/9', 'ge-0/0/10', 'ge-0/9/0', 'ge-0/10/0']
    >>> q.kind("xe-0/1/2").name
    'xe'
    >>> q.parse("xe-0/1/2:3.100").channels
    (3,)

Messages of the library go to the logger "quarn_interface_util". The library is loaded and
checked at import (ImportError says where it was looked for, or what it lacks); use_product()
chooses the product files until the first call that reads them (the catalogue, the limits).
"""

from . import _clib
from ._clib import LibraryInUseError
from .catalogue import (
    Kind,
    Limits,
    is_reserved_ae,
    kind,
    kind_by_name,
    kinds,
    kinds_in_class,
    limits,
)
from .descriptions import DescriptionError, Descriptions, Problem, ReloadStats, Snapshot, Store
from .names import (
    InterfaceName,
    hardware_key,
    parse,
    parse_names,
    sort_key,
    sort_keys,
    sort_names,
)
from .product import use_product
from .version import Version, version
from .vlan import (
    VLAN_ID_NONE,
    BdName,
    VlanMap,
    VlanMapError,
    VlanOp,
    VlanTags,
    apply_vlan_maps,
    make_bd_name,
    remove_dummy_vlan_ids,
    split_bd_name,
)

#: The loaded library's version, "major.minor.patch". The package's own, the oldest library
#: it takes, is importlib.metadata.version("quarn-interface-util").
__version__: str = _clib.version_text(_clib.library().quarn_interface_util_version())

__all__ = [
    "VLAN_ID_NONE",
    "BdName",
    "DescriptionError",
    "Descriptions",
    "InterfaceName",
    "Kind",
    "LibraryInUseError",
    "Limits",
    "Problem",
    "ReloadStats",
    "Snapshot",
    "Store",
    "Version",
    "VlanMap",
    "VlanMapError",
    "VlanOp",
    "VlanTags",
    "apply_vlan_maps",
    "hardware_key",
    "is_reserved_ae",
    "kind",
    "kind_by_name",
    "kinds",
    "kinds_in_class",
    "limits",
    "make_bd_name",
    "parse",
    "parse_names",
    "remove_dummy_vlan_ids",
    "sort_key",
    "sort_keys",
    "sort_names",
    "split_bd_name",
    "use_product",
    "version",
]
