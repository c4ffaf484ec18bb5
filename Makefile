# Thin front over the CMake presets. `make run` builds the tool and runs it on the bundled
# example; `make test` builds and runs every test.

JOBS ?= $(shell nproc)

.PHONY: all run test tsan release i386 valgrind packages python bench compare scaling fuzz deps clean

all: release

deps:
	@./scripts/install-deps

# Configures and builds one preset: build-dev, build-release, build-i386, ...
build-%: deps
	cmake --preset $* >/dev/null
	cmake --build --preset $* -j $(JOBS)

release: build-release

run: build-release
	./scripts/run-example build/release

test: build-dev
	ctest --preset dev

# Every test under ThreadSanitizer: the eight-thread programs and the rest of the suite.
tsan: build-tsan
	ctest --preset tsan

i386: build-i386
	ctest --preset i386

valgrind: build-valgrind
	ctest --preset valgrind

# Installs the release build into a scratch prefix, builds the example program against it
# through pkg-config and find_package, then makes and lists the Debian packages.
packages: build-release
	./scripts/check-install build/release
	./scripts/build-packages build/release

# The Python module's type hints checked, and its tests run with Debian's python3 against the
# release build's library and tool (a sanitizer build cannot be loaded into a plain python3).
python: build-release
	cd python && mypy --strict --cache-dir=/dev/null -p quarn_interface_util
	QUARN_INTERFACE_UTIL_LIBRARY=$(CURDIR)/build/release/lib/libquarn-interface-util.so.1 \
	QUARN_IFUTIL=$(CURDIR)/build/release/bin/quarn-ifutil PYTHONPATH=$(CURDIR)/python \
	    /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/python

bench: build-bench
	./scripts/run-benchmarks build/bench

# One table of figures against their references and goals (bench/compare, a few minutes).
compare: build-bench
	./bench/compare build/bench

# desc and sort from 10K to 10M lines beside LC_ALL=C sort: bench/scaling/scaling.{md,png}.
scaling: build-bench
	./bench/compare --scaling build/bench

fuzz: build-fuzz
	ctest --preset fuzz

clean:
	rm -rf build
