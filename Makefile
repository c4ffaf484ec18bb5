# Thin front over the CMake presets. `make run` builds the tool and runs it on the bundled
# example; `make test` builds and runs every test.

JOBS ?= $(shell nproc)

.PHONY: all run test release i386 valgrind packages bench compare fuzz deps clean

all: release

deps:
	@./scripts/install-deps

release: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

run: release
	./scripts/run-example build/release

test: deps
	cmake --preset dev >/dev/null
	cmake --build --preset dev -j $(JOBS)
	ctest --preset dev

i386: deps
	cmake --preset i386 >/dev/null
	cmake --build --preset i386 -j $(JOBS)
	ctest --preset i386

valgrind: deps
	cmake --preset valgrind >/dev/null
	cmake --build --preset valgrind -j $(JOBS)
	ctest --preset valgrind

# Installs the release build into a scratch prefix, builds the example program against it
# through pkg-config and find_package, then makes and lists the Debian packages.
packages: release
	./scripts/check-install build/release
	./scripts/build-packages build/release

bench: deps
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	./scripts/run-benchmarks build/bench

# One table of figures against their references and goals (bench/compare, a few minutes).
compare: deps
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	./bench/compare build/bench

fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	ctest --preset fuzz

clean:
	rm -rf build
