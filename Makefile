# The two commands: `make run` starts the app, `make test` runs every test tier.
SHELL := /bin/bash
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: run test bootstrap build build-test test-plain build-asan test-unit test-asan build-fuzz test-fuzz fuzz bench clean package install-user

bootstrap:
	@scripts/bootstrap

build: bootstrap
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null
	@ninja -C $(BUILD) -j$(JOBS)

# With a display, the desktop window; without one, the browser shell prints its address.
run: build
	@if [[ -n "$$DISPLAY$$WAYLAND_DISPLAY" && -x $(BUILD)/quillet ]]; then \
	  exec $(BUILD)/quillet; \
	else \
	  exec $(BUILD)/quillet-web; \
	fi

# The plain build for the test tiers: everything but the unit test binary, which is built and
# run under the sanitizers only.
build-test: bootstrap
	@cmake -S . -B $(BUILD) -G Ninja -DQUILLET_WERROR=ON -DQUILLET_UNIT_TESTS=OFF $(CMAKE_FLAGS) >/dev/null
	@ninja -C $(BUILD) -j$(JOBS)

# Every tier, each timed; the times are printed at the end.
test:
	@scripts/test-tiers

# Real shells, the window under Xvfb, Vitest and Chromium end to end, against the plain build.
test-plain:
	@cd $(BUILD) && ctest --output-on-failure --timeout 900 -j$(JOBS) -LE unit

# The unit test binary (and the helpers it starts) under AddressSanitizer and UndefinedBehaviorSanitizer.
build-asan: bootstrap
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DQUILLET_WERROR=ON -DQUILLET_SANITIZE=ON -DQUILLET_GTK=OFF -DQUILLET_FRONTEND=OFF \
	  -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS) >/dev/null
	@ninja -C $(ASAN_BUILD) -j$(JOBS) quillet_tests

# The unit tier. Most of its tests wait on child processes, terminals and sockets rather than
# on the processor, so it runs more of them at once than there are cores.
UNIT_JOBS ?= $(shell echo $$(( $(JOBS) * 2 )))
test-unit: build-asan
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure --timeout 900 -j$(UNIT_JOBS) -L unit
test-asan: test-unit

# The fuzz targets of the parsers (tests/fuzz): clang with libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer, a build of their own that compiles only the parsers.
build-fuzz: bootstrap
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DQUILLET_FUZZ=ON -DCMAKE_C_COMPILER=clang-16 \
	  -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS) >/dev/null
	@ninja -C $(FUZZ_BUILD) -j$(JOBS)

# The fuzz tier of `make test`: every target for 10 s, two at a time, from its seeds (which
# hold every input that once found a fault).
test-fuzz: build-fuzz
	@UBSAN_OPTIONS=print_stacktrace=1 scripts/fuzz 10 2 $(FUZZ_BUILD)

# Every target for 60 s, one at a time, with its executions per second and coverage.
fuzz: build-fuzz
	@UBSAN_OPTIONS=print_stacktrace=1 scripts/fuzz 60 1 $(FUZZ_BUILD)

# The update archive (build/package/quillet-<version>-linux-<arch>.zip) and a per-user install
# from it into ~/.local/lib/quillet, with ~/.local/bin/quillet and a desktop entry.
VERSION_OF_BUILD = $$(sed -n 's/^QUILLET_VERSION:STRING=//p' $(BUILD)/CMakeCache.txt)
package: build
	@scripts/package --quillet $(BUILD)/quillet --quillet-web $(BUILD)/quillet-web \
	  --page-extension $(BUILD)/web-extensions/libquillet-page.so \
	  --version "$(VERSION_OF_BUILD)" --out $(BUILD)/package

install-user: package
	@scripts/install-user "$$(ls -t $(BUILD)/package/quillet-*.zip | head -n1)"

bench: build
	@for b in bench/*.sh; do [[ -f "$$b" ]] && bash "$$b" $(BUILD); done; true

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
