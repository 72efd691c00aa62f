# Thin wrapper over CMake.  `make run` builds and starts qvl here;
# `make test` builds and runs every test; both first install what is
# missing (`make deps`).  Plain `make`, `make bench` and `make fuzz` only
# check and print the install line.  `make fuzz` (clang) runs the fuzz
# targets for FUZZ_SECONDS each.
BUILD ?= build
PREFIX ?= /usr/local
# Staging root for packagers: `make install DESTDIR=/tmp/stage` writes
# below /tmp/stage$(PREFIX) and nowhere else.
DESTDIR ?=
DEB_BUILD ?= build-deb
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# What `make deps` installs for: build, test, bench or pictures.
DEPS ?= test
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 20
FUZZ_TARGETS = $(patsubst fuzz/%.cpp,%,$(wildcard fuzz/fuzz_*.cpp))
CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)

.PHONY: all build deps run test bench bench-build fuzz install uninstall deb clean

all: build

# apt-get runs only here: as root, or through sudo that needs no password.
deps:
	@scripts/deps.sh --install $(DEPS)

$(BUILD)/CMakeCache.txt:
	@scripts/deps.sh build
	$(CONFIGURE)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: DEPS = build
run: deps
	@test -f $(BUILD)/CMakeCache.txt || $(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)
	$(BUILD)/bin/qvl

test: DEPS = test
test: deps
	cmake -S . -B $(BUILD) -DQVL_TESTS=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench-build:
	@scripts/deps.sh bench
	cmake -S . -B $(BUILD) -DQVL_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

bench: bench-build
	@for b in $(BUILD)/bin/qvl_bench*; do [ -x "$$b" ] && "$$b"; done; true
	@for s in bench/*.sh; do [ -x "$$s" ] && BIN=$(BUILD)/bin "$$s"; done; true

# Findings land in $(FUZZ_BUILD)/findings/<target>/; the seed corpus in
# fuzz/corpus/<target>/ is only read (new inputs go to a scratch copy).
fuzz:
	@command -v clang++ >/dev/null || { echo "make fuzz needs clang++; install it with: sudo apt-get install clang"; exit 1; }
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DQVL_FUZZ=ON -DQVL_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS)
	@set -e; for t in $(FUZZ_TARGETS); do \
	  work=$(FUZZ_BUILD)/corpus/$$t; found=$(FUZZ_BUILD)/findings/$$t; \
	  mkdir -p $$work $$found; \
	  echo "== $$t ($(FUZZ_SECONDS) s)"; \
	  $(FUZZ_BUILD)/bin/$$t -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=$$found/ $$work fuzz/corpus/$$t; \
	done

# bin/qvl, the programs it runs in lib/qvel/, the default QVEL.DEF in
# share/qvel/ and the manual pages; CMake lists every file it wrote in
# $(BUILD)/install_manifest.txt, which `make uninstall` reads.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(abspath $(PREFIX))"

uninstall:
	@scripts/uninstall.sh $(BUILD)/install_manifest.txt "$(DESTDIR)"

# A Debian package of the same files under /usr, in $(DEB_BUILD)/, built
# with Debian's hardening flags where dpkg-dev is there (fortified calls,
# stack protector, relocations read-only and bound at start).
deb:
	@scripts/deps.sh build
	@cxx=; ld=; \
	if command -v dpkg-buildflags >/dev/null 2>&1; then \
	  export DEB_BUILD_MAINT_OPTIONS=hardening=+all; \
	  cxx="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)"; \
	  ld=$$(dpkg-buildflags --get LDFLAGS); \
	fi; \
	set -x; cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DQVL_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
	  -DCMAKE_CXX_FLAGS="$$cxx" -DCMAKE_EXE_LINKER_FLAGS="$$ld" $(CMAKE_FLAGS)
	cmake --build $(DEB_BUILD) -j $(JOBS)
	cd $(DEB_BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
