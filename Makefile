# The two commands of the README: `make run` and `make test`. Also `make bench`, `make fuzz`,
# `make format`.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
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
	cmake --build $(TEST_DIR) -j $(JOBS)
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
	$$wrap ctest --test-dir $(TEST_DIR) --output-on-failure -j $(JOBS)

bench: build
	@echo "oxlen-bench: $(RELEASE_DIR)/bench/oxlen-bench"
	@if [ -x $(RELEASE_DIR)/bench/oxlen-micro ]; then $(RELEASE_DIR)/bench/oxlen-micro; fi

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOXLEN_FUZZ=ON \
	  -DOXLEN_SANITIZE=ON -DOXLEN_TESTS=OFF -DOXLEN_BENCH=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	@failed=""; \
	for f in $(FUZZ_DIR)/fuzz/fuzz_*; do [ -f "$$f" ] && [ -x "$$f" ] || continue; \
	  name=$$(basename $$f); mkdir -p build/fuzz-corpus/$$name; \
	  echo "== $$name ($${FUZZ_SECONDS:-60} s)"; seeds=""; [ -d fuzz/corpus/$$name ] && seeds=fuzz/corpus/$$name; \
	  $$f -max_total_time=$${FUZZ_SECONDS:-60} -max_len=1048576 build/fuzz-corpus/$$name $$seeds || failed="$$failed $$name"; \
	done; \
	if [ -n "$$failed" ]; then echo "== failed:$$failed"; exit 1; fi

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
