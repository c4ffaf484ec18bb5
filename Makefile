# Thin front over the CMake presets. `make run` builds the tool and runs it on the bundled
# example; `make test` builds and runs every test.

JOBS ?= $(shell nproc)
# The builds print their progress; the directories make enters and leaves are noise.
MAKEFLAGS += --no-print-directory

.PHONY: all run test tsan release package i386 valgrind packages python bench compare scaling
.PHONY: fuzz deps clean wheel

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

package: build-package

# The package build (the release build for /usr): installed into a scratch prefix and the
# example program built against it through pkg-config and find_package; made into Debian
# packages that lintian passes; the packages installed into a scratch root with dpkg, the
# example built against them both ways again, and removed.
packages: build-package
	./scripts/check-install build/package
	./scripts/build-packages build/package
	./scripts/check-packages build/package

# The Python module and its tests linted (flake8, mypy --strict), and the tests run with
# Debian's python3 against the release build's library and tool (a sanitizer build cannot be
# loaded into a plain python3).
python: build-release
	./scripts/check-python
	QUARN_INTERFACE_UTIL_LIBRARY=$(CURDIR)/build/release/lib/libquarn-interface-util.so.1 \
	QUARN_IFUTIL=$(CURDIR)/build/release/bin/quarn-ifutil PYTHONPATH=$(CURDIR)/python \
	    /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/python

# A wheel of the Python module, built offline into build/wheel: it carries the release build's
# library and its layers as installed (no build-tree run path), which the module loads before
# the system's; a platform wheel, as they are this machine's code.
wheel: build-release
	rm -rf build/wheel
	cmake --install build/release --prefix $(CURDIR)/build/wheel/root --component runtime >/dev/null
	cp -r python build/wheel/src
	rm -rf build/wheel/src/quarn_interface_util/__pycache__
	mkdir build/wheel/src/quarn_interface_util/_lib
	cp -L build/wheel/root/lib/libquarn-*.so.1 build/wheel/src/quarn_interface_util/_lib/
	printf '[bdist_wheel]\nplat_name = linux_%s\n' "$$(uname -m)" >build/wheel/src/setup.cfg
	/usr/bin/python3 -m pip wheel -q --no-build-isolation --no-index --no-deps \
	    -w build/wheel build/wheel/src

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
