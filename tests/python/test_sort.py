"""Sort keys and hardware order against quarn-ifutil's, and both from many threads at once."""

from __future__ import annotations

import random
import threading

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


def test_sort_names_is_the_tools_order() -> None:
    names = NAMES * 3
    random.Random(18).shuffle(names)
    expected = run_tool("sort", stdin="".join(name + "\n" for name in names)).stdout
    assert q.sort_names(names) == expected.splitlines()
    assert sorted(names, key=q.sort_key) == expected.splitlines()


def test_equal_keys_keep_their_order() -> None:
    assert q.sort_key("ge-0/0/0") == q.sort_key("ge-00/0/0")
    assert q.sort_names(iter(["ge-00/0/0", "ae0", "ge-0/0/0"])) == ["ge-00/0/0", "ge-0/0/0", "ae0"]
    assert q.sort_names(["ge-0/0/0", "ge-00/0/0"]) == ["ge-0/0/0", "ge-00/0/0"]


@pytest.mark.parametrize(
    ("names", "error"),
    [(["ge-0/0/0", None], TypeError), ([b"ge-0/0/0"], TypeError), (["ge-0/0\0/1"], ValueError),
     (5, TypeError)],
)
def test_bad_names_raise(names, error) -> None:
    with pytest.raises(error):
        q.sort_names(names)


def test_eight_threads_get_the_single_threaded_answers() -> None:
    names = NAMES + [f"{row.name}-{i % 4}/{i % 3}/{i}" for i, row in enumerate(q.kinds())]
    expected = [(q.kind(name), q.sort_key(name)) for name in names]
    failures: list[str] = []
    start = threading.Barrier(8)

    def work(seed: int) -> None:
        order = list(range(len(names)))
        random.Random(seed).shuffle(order)
        start.wait()
        for _ in range(20):
            for i in order:
                if (q.kind(names[i]), q.sort_key(names[i])) != expected[i]:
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
