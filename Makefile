# Thin front over the CMake presets. `make run` builds the tool and runs it on the bundled
# example; `make test` builds and runs every test.

JOBS ?= $(shell nproc)

.PHONY: all run test release i386 valgrind bench compare fuzz deps clean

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
