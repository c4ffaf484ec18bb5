"""Sort keys and key order against quarn-ifutil's, hardware order, and both from many threads
at once."""

from __future__ import annotations

import functools
import random
import threading
from collections.abc import Callable
from typing import Any

import pytest

import quarn_interface_util as q
from conftest import run_python, run_tool, tool_json

NAMES = [
    "ge-0/0/0", "ge-0/0/9", "ge-0/0/10", "ge-00/0/0", "ge-1/2/3.5", "ge-1/2/3:4.5",
    "xe-0/1/2:3:4.100", "et-223/0/983", "et-224/0/0", "ge-255/0/0", "ge-256/0/0",
    "ge-4294967296/0/0", "ae0", "ae12", "ae12.0", "ae999", "ae1000", "lo0", "lo0.0",
    "lo0.16385", "irb.100", "em0", "fxp0.0", "xe-0/0/0-rx", "coc48-1/0/0", "vlan",
    "", "-", "/", "ge-", "ge-/", "ge-0", "ge-0/", "ge-0/0", "ge-0/0/", ".", "0", "é-0/0/0",
    "x" * 59, "x" * 60 + "tail", "ge-0/0/0." + "9" * 60,
]


@pytest.mark.parametrize("name", NAMES)
def test_sort_key_is_the_tools(name: str) -> None:
    (answer,) = tool_json("sortkey", name)
    key = q.sort_key(name)
    assert len(key) == 60
    assert key.rstrip(b"\0").hex() == answer["hex"]
    assert key == bytes.fromhex(answer["hex"]).ljust(60, b"\0")


@pytest.mark.parametrize(("order", "options"), [("hardware", []), ("key", ["--key-order"])])
def test_both_orders_are_the_tools(order: str, options: list[str]) -> None:
    # Enough names that the library sorts them on threads, each slice with its share of ties.
    rng = random.Random(18)
    names = NAMES * 3 + [
        f"{rng.choice(('ge', 'xe', 'ae'))}-{rng.randrange(300)}/{rng.randrange(12)}"
        f"/{rng.randrange(1000)}:{rng.randrange(3)}.{rng.randrange(99999)}"
        for _ in range(40_000)]
    rng.shuffle(names)
    expected = run_tool("sort", *options, stdin="".join(name + "\n" for name in names)).stdout
    assert q.sort_names(names, order=order) == expected.splitlines()


def test_equal_keys_keep_their_order() -> None:
    assert q.sort_key("ge-0/0/0") == q.sort_key("ge-00/0/0")
    assert q.sort_names(iter(["ge-00/0/0", "ae0", "ge-0/0/0"]), order="key") == [
        "ge-00/0/0", "ge-0/0/0", "ae0"]
    assert q.sort_names(["ge-0/0/0", "ge-00/0/0"], order="key") == ["ge-0/0/0", "ge-00/0/0"]


# Names in hardware order, each before the next: positional names by FPC, PIC, port,
# channels, unit, kind and suffix, numbers by value; device names; the other texts by bytes.
HARDWARE_ORDER = [
    "ge-0/0/0", "ge-00/0/0", "ge-0/0/0-rx", "ge-0/0/0-tx", "xe-0/0/0", "ge-0/0/0.0",
    "ge-0/0/0:1", "ge-0/0/0:1.5", "ge-0/0/0:1:2", "ge-0/0/0:2", "ge-0/0/1", "ge-0/0/9",
    "ge-0/0/10", "ge-0/0/983", "ge-0/0/984", "ge-0/01/0", "ge-0/1/0", "ge-0/9/0", "ge-0/10/0",
    "ge-1/0/0", "ge-64/0/0", "ge-65/0/0", "ge-223/0/0", "ge-224/0/0", "ge-4294967296/0/0",
    "ae", "ae0", "ae12", "ae12.0", "ae999", "ae1000", "irb", "irb.100", "irb.1000", "lo0",
    "lo0.0", "lo0.83615", "vlan.5", "x" * 70, "", "-", "GE0", "ge-0",
]


def test_hardware_order_is_the_librarys() -> None:
    names = HARDWARE_ORDER * 2
    random.Random(7).shuffle(names)
    doubled = [name for name in HARDWARE_ORDER for _ in range(2)]
    assert q.sort_names(names) == doubled
    assert sorted(names, key=q.hardware_key) == doubled
    for before, after in zip(HARDWARE_ORDER, HARDWARE_ORDER[1:]):
        assert q.hardware_key(before) < q.hardware_key(after), (before, after)
        assert q.hardware_key(after) > q.hardware_key(before), (before, after)
    assert q.hardware_key("ae0") == q.hardware_key("ae0") != q.hardware_key("ae00")


def test_the_orders_agree_on_names_the_key_keeps_in_hardware_order() -> None:
    kept = [name for name in set(NAMES + HARDWARE_ORDER) if q.parse(name).in_key_order]
    for a in kept:
        for b in kept:
            if q.sort_key(a) != q.sort_key(b):
                assert (q.hardware_key(a) < q.hardware_key(b)) is (
                    q.sort_key(a) < q.sort_key(b)), (a, b)


# Every call that takes a list of names.
NAMES_CALLS = [functools.partial(q.sort_names, order="hardware"),
               functools.partial(q.sort_names, order="key"), q.sort_keys, q.parse_names]


@pytest.mark.parametrize("call", NAMES_CALLS)
@pytest.mark.parametrize(
    ("names", "error"),
    [(["ge-0/0/0", None], TypeError), ([b"ge-0/0/0"], TypeError), (["ge-0/0\0/1"], ValueError),
     (5, TypeError), ("ge-0/0/0", TypeError), (b"ae0", TypeError)],
)
def test_bad_names_raise(
    names: object, error: type[Exception], call: Callable[[Any], object]
) -> None:
    with pytest.raises(error):
        call(names)


def test_batch_calls_give_each_names_answer() -> None:
    assert q.sort_keys(iter(NAMES)) == [q.sort_key(name) for name in NAMES]
    assert q.parse_names(NAMES) == [q.parse(name) for name in NAMES]
    assert (q.sort_keys([]), q.parse_names(()), q.sort_names([])) == ([], [], [])


@pytest.mark.parametrize("order", ["Hardware", "bytes", "", None])
def test_unknown_orders_raise(order: Any) -> None:
    with pytest.raises(ValueError, match="not one of 'hardware', 'key'"):
        q.sort_names(["ae0"], order=order)


def test_eight_threads_get_the_single_threaded_answers() -> None:
    names = NAMES + [f"{row.name}-{i % 4}/{i % 3}/{i}" for i, row in enumerate(q.kinds())]

    def answers(name: str) -> tuple[object, ...]:
        return q.kind(name), q.sort_key(name), q.parse(name)

    expected = [answers(name) for name in names]
    failures: list[str] = []
    start = threading.Barrier(8)

    def work(seed: int) -> None:
        order = list(range(len(names)))
        random.Random(seed).shuffle(order)
        start.wait()
        for _ in range(20):
            for i in order:
                if answers(names[i]) != expected[i]:
                    failures.append(names[i])

    threads = [threading.Thread(target=work, args=(seed,)) for seed in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []


def test_eight_threads_race_for_the_first_call() -> None:
    # In a fresh process, on a product whose limits the catalogue's first use fits: every
    # thread must see the fitted rows, as one thread alone does afterwards.
    done = run_python("""
        import threading, quarn_interface_util as q
        q.use_product(model=243)
        names = ["xe-0/0/0", "et-1/2/3", "ge-0/0/9", "ae12", "lo0.0"]
        start, answers = threading.Barrier(8), []

        def work():
            start.wait()
            answers.append([(q.kind(n), q.sort_key(n), q.kind_by_name(n[:2])) for n in names])

        threads = [threading.Thread(target=work) for _ in range(8)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        alone = [(q.kind(n), q.sort_key(n), q.kind_by_name(n[:2])) for n in names]
        print(len(answers), all(answer == alone for answer in answers), alone[0][0].picslots)
    """)
    assert (done.returncode, done.stderr) == (0, "")
    fitted = tool_json("--model", "243", "kind", "xe")[0]["picslots"]
    assert done.stdout.split() == ["8", "True", str(fitted)]
