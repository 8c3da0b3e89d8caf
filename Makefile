# The two commands of the README: `make run` and `make test`. Also `make bench`, `make fuzz`,
# `make format`.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
# The tests mostly wait (on sockets, timers, the display and frames): twice as many run at once as
# there are cores.
TEST_JOBS ?= $(shell echo $$(( 2 * $(JOBS) )))
RELEASE_DIR := build/release
TEST_DIR := build/test
FUZZ_DIR := build/fuzz

.PHONY: deps run build test bench fuzz format clean

deps:
	@bash scripts/install-deps.sh

$(RELEASE_DIR)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DOXLEN_TESTS=OFF

build: deps $(RELEASE_DIR)/build.ninja
	cmake --build $(RELEASE_DIR) -j $(JOBS)

run: build
	@if [ -x $(RELEASE_DIR)/host/oxlen ]; then $(RELEASE_DIR)/host/oxlen; \
	else echo "The player is not there yet: this build has the core library, its tests and oxlen-bench."; fi

$(TEST_DIR)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOXLEN_SANITIZE=ON -DOXLEN_BENCH=OFF

test: deps $(TEST_DIR)/build.ninja
	@bash scripts/check-layers.sh
	@bash scripts/check-async.sh
	@bash scripts/check-format.sh
	cmake --build $(TEST_DIR) -j $(JOBS)
	@# Every QML file of the module against the types it uses; a warning fails the step.
	cmake --build $(TEST_DIR) --target all_qmllint
	@# The keyring tests need a session bus and the screen tests a display: where the desktop gives
	@# none, the run gets a private bus and a virtual display of its own.
	@wrap=""; \
	if [ -z "$${DISPLAY:-}" ]; then wrap="xvfb-run -a"; fi; \
	if [ -z "$${DBUS_SESSION_BUS_ADDRESS:-}" ]; then wrap="$$wrap dbus-run-session --"; fi; \
	if [ -n "$$wrap" ]; then echo "== the tests run under: $$wrap"; fi; \
	set -x; \
	ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:suppressions=$(CURDIR)/scripts/asan.supp \
	LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	$$wrap ctest --test-dir $(TEST_DIR) --output-on-failure -j $(TEST_JOBS)

bench: build
	@echo "oxlen-bench: $(RELEASE_DIR)/bench/oxlen-bench"
	@if [ -x $(RELEASE_DIR)/bench/oxlen-micro ]; then $(RELEASE_DIR)/bench/oxlen-micro; fi

# The fuzz targets, built with clang and sanitizers (only the core and the targets), each run for
# FUZZ_SECONDS on its seeds (fuzz/corpus/<name>) and what it kept before (build/fuzz-corpus/<name>).
# Inputs grow up to 1 MiB at once instead of creeping up from a few bytes; fuzz/<name>.dict, where
# there is one, gives the fuzzer the format's words. A finding is written to
# build/fuzz-findings/ and fails the run.
FUZZ_SECONDS ?= 60
$(FUZZ_DIR)/build.ninja: CMakeLists.txt | deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOXLEN_FUZZ=ON \
	  -DOXLEN_SANITIZE=ON -DOXLEN_TESTS=OFF -DOXLEN_BENCH=OFF

fuzz: deps $(FUZZ_DIR)/build.ninja
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzzers
	@# The targets run side by side, one process each: the run takes as long as one of them.
	@mkdir -p build/fuzz-findings; pids=""; names=""; \
	for f in $(FUZZ_DIR)/fuzz/fuzz_*; do [ -f "$$f" ] && [ -x "$$f" ] || continue; \
	  name=$$(basename $$f); mkdir -p build/fuzz-corpus/$$name; \
	  echo "== $$name ($(FUZZ_SECONDS) s)"; seeds=""; [ -d fuzz/corpus/$$name ] && seeds=fuzz/corpus/$$name; \
	  dict=""; [ -f fuzz/$$name.dict ] && dict=-dict=fuzz/$$name.dict; \
	  ASAN_OPTIONS=suppressions=$(CURDIR)/scripts/asan.supp LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp \
	  $$f -max_total_time=$(FUZZ_SECONDS) -len_control=0 -max_len=1048576 -print_final_stats=1 $$dict \
	    -artifact_prefix=build/fuzz-findings/$$name- build/fuzz-corpus/$$name $$seeds \
	    > build/fuzz-findings/$$name.log 2>&1 & \
	  pids="$$pids $$!"; names="$$names $$name"; \
	done; \
	failed=""; set -- $$names; \
	for pid in $$pids; do name=$$1; shift; \
	  wait $$pid || { failed="$$failed $$name"; tail -n 60 build/fuzz-findings/$$name.log; }; \
	  echo "$$name: $$(grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)' build/fuzz-findings/$$name.log | tr '\n' ' ')"; \
	done; \
	if [ -n "$$failed" ]; then echo "== failed:$$failed (inputs in build/fuzz-findings/)"; exit 1; fi

# What CI runs of the fuzzers: every target builds and runs briefly, so a change that breaks one
# fails the check. Part of `make test`.
.PHONY: fuzz-smoke
FUZZ_SMOKE_SECONDS ?= 15
fuzz-smoke:
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=$(FUZZ_SMOKE_SECONDS)
test: fuzz-smoke

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
