"""The Python module's speed against its goals; exits 1 on a missed goal.

Run on demand, against a release build, as `make python` points the tests at it:

    QUARN_INTERFACE_UTIL_LIBRARY=build/release/lib/libquarn-interface-util.so.1 \
    QUARN_IFUTIL=build/release/bin/quarn-ifutil PYTHONPATH=python \
        python3 tests/python/bench_module.py [--records N]

Each figure is the best of three runs; sort_key's, the median of seven runs of each side taken
in turn. The goals:
- sort_key from 8 threads at once no slower than the same calls on one thread (and, without
  a goal, both with every thread held on one processor);
- list(d.items()) of a loaded file within 1.5x of `quarn-ifutil desc` printing it;
- sort_names of the names, read from the file the tool sorts, within 2x of `quarn-ifutil sort`
  (and, without a goal, of the names of a shuffled list, scattered in memory).
"""

from __future__ import annotations

import argparse
import os
import random
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from collections.abc import Callable

import quarn_interface_util as q

TOOL = os.environ.get("QUARN_IFUTIL", "quarn-ifutil")
THREADS = 8
RUNS = 3
#: Runs of each side of the sort_key figure, taken in turn: its threads hand the GIL over
#: hundreds of times a second, and how long each hand-over takes depends on what else the
#: machine runs.
PAIRED_RUNS = 7


def best(run: Callable[[], object]) -> float:
    """The shortest of RUNS runs of 'run', in seconds."""
    return best_of(run, RUNS)


def best_of(run: Callable[[], object], runs: int) -> float:
    """The shortest of 'runs' runs of 'run', in seconds."""
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return min(times)


def tool(*arguments: str) -> Callable[[], object]:
    """A run of quarn-ifutil with 'arguments', its output thrown away."""
    return lambda: subprocess.run([TOOL, *arguments], stdout=subprocess.DEVNULL, check=True)


def interleaved(run: Callable[[], object], reference: Callable[[], object]) -> tuple[float, float]:
    """The median times of PAIRED_RUNS runs of 'run' and of 'reference', taken in turn, in
    seconds: both meet the same load of the machine, and a run that loses the processor for a
    while moves the median less than the best."""
    times: tuple[list[float], list[float]] = ([], [])
    for _ in range(PAIRED_RUNS):
        for side, timed in zip(times, (run, reference)):
            side.append(best_of(timed, 1))
    return statistics.median(times[0]), statistics.median(times[1])


def on_one_processor(run: Callable[[], object]) -> Callable[[], object]:
    """'run' with this thread, and so the threads that it starts, held on one processor."""

    def held() -> object:
        allowed = os.sched_getaffinity(0)
        os.sched_setaffinity(0, {min(allowed)})
        try:
            return run()
        finally:
            os.sched_setaffinity(0, allowed)

    return held


def keys_of(names: list[str]) -> list[bytes]:
    return [q.sort_key(name) for name in names]


def in_threads(names: list[str]) -> None:
    """keys_of('names') on THREADS threads at once."""
    threads = [threading.Thread(target=keys_of, args=(names,)) for _ in range(THREADS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()


def in_turn(names: list[str]) -> list[list[bytes]]:
    """keys_of('names') THREADS times on this thread, every list kept as the threads keep
    theirs until they end."""
    return [keys_of(names) for _ in range(THREADS)]


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--records", type=int, default=1_000_000, help="records and names")
    count = parser.parse_args().records
    names = [f"{('ge', 'xe', 'et')[i % 3]}-{i // 10000 % 224}/{i // 1000 % 10}/{i % 1000}"
             + ("" if i % 7 else f".{i % 100}") for i in range(count)]
    random.Random(1).shuffle(names)
    few = names[: max(count // 20, 1)]
    with tempfile.TemporaryDirectory() as directory:
        desc, listed = os.path.join(directory, "desc"), os.path.join(directory, "names")
        with open(desc, "w", encoding="ascii") as out:
            out.writelines(f"description {name} text of {name}\n" for name in names)
        with open(listed, "w", encoding="ascii") as out:
            out.writelines(name + "\n" for name in names)
        loaded = q.Descriptions.load(desc)
        # The names as a script reads the file that the tool sorts.
        with open(listed, encoding="ascii") as named:
            from_file = named.read().splitlines()
        threaded, serial = interleaved(lambda: in_threads(few), lambda: in_turn(few))
        # Beside it, without a goal: the same with every thread on one processor, where the
        # GIL's hand-overs do not move the interpreter's work to another core.
        held = interleaved(on_one_processor(lambda: in_threads(few)),
                           on_one_processor(lambda: in_turn(few)))
        figures: list[tuple[str, float, str, float, float | None]] = [
            # (what, seconds, reference, seconds, goal as a most allowed ratio, or None)
            (f"sort_key x{len(few)} on {THREADS} threads", threaded,
             "the same on one thread", serial, 1.0),
            ("  the same, on one processor", held[0], "  the same, on it", held[1], None),
            (f"list(d.items()) of {len(loaded)}", best(lambda: list(loaded.items())),
             "quarn-ifutil desc", best(tool("desc", desc)), 1.5),
            (f"sort_names of {count} read from a file", best(lambda: q.sort_names(from_file)),
             "quarn-ifutil sort", best(tool("sort", listed)), 2.0),
            # Without a goal: names of a list that was shuffled, which lie all over memory, so
            # that each one fetched costs a cache miss.
            ("  the same, of a shuffled list", best(lambda: q.sort_names(names)),
             "  quarn-ifutil sort", best(tool("sort", listed)), None),
        ]
    missed = 0
    print(f"{'measured':40} {'s':>7}  {'reference':24} {'s':>7}  {'ratio':>6} {'goal':>6}")
    for what, seconds, reference, reference_seconds, goal in figures:
        ratio = seconds / reference_seconds
        verdict = "" if goal is None or ratio <= goal else "  MISSED"
        missed += verdict != ""
        shown = "" if goal is None else f"{goal:6.2f}"
        print(f"{what:40} {seconds:7.3f}  {reference:24} {reference_seconds:7.3f}  "
              f"{ratio:6.2f} {shown:>6}{verdict}")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
