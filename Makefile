# `make test` installs what is missing, builds (Debug, warnings as errors), checks that no include
# goes up the layer order (README.md, Layers), that the application crosses between threads only
# through its one hop (README.md, Threads) and that no text speaks of the Mac (scripts/check-texts),
# and runs every test; then it runs the stores' and the diagnostics' tests again, built with
# AddressSanitizer and UndefinedBehaviorSanitizer (the libraries too), leaks included.
# `make test-threads` builds with clang's thread-safety analysis (warnings as errors) and
# ThreadSanitizer, and runs the core and system libraries' tests under ThreadSanitizer; the
# application and the programs, which none of those tests runs, are compiled for the analysis
# only (no code).
# `make test-sanitize` builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs the platform, system and application tests under them, leaks included.
# `make bench` builds Release and runs the benchmarks.
# `make run` builds Release and starts Ondrix on the current X11 desktop.
# `make format` formats the tracked C++ sources; `make format-check` lists any that are not.
JOBS ?= $(shell nproc)
# Debug information of the Debug build; CI, which only reads the tests' own reports, builds with
# -g1 (line tables and functions), which compiles and links faster.
DEBUG_FLAGS ?= -g
DEBUG_DIR := build/debug
THREADS_DIR := build/threads
SANITIZE_DIR := build/sanitize
SANITIZED_TESTS_DIR := build/sanitized-tests
RELEASE_DIR := build/release

# A report fails its test at once; suppressions cover third-party code only (see the file).
TSAN_OPTIONS := halt_on_error=1 second_deadlock_stack=1 \
	suppressions=$(CURDIR)/tests/tsan-suppressions.txt \
	external_symbolizer_path=/usr/lib/llvm-16/bin/llvm-symbolizer

# Every report fails its test at once, a leak at the end included; suppressions cover the leaks
# of third-party libraries only (see the file). Returns into freed frames are caught too.
SANITIZE_ENV := \
	ASAN_OPTIONS="detect_leaks=1 detect_stack_use_after_return=1" \
	LSAN_OPTIONS="suppressions=$(CURDIR)/tests/lsan-suppressions.txt print_suppressions=0" \
	UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1" \
	ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-16/bin/llvm-symbolizer

# The test files `make test` builds again with the sanitizers: the stores' (JSON files, secrets,
# settings, memory, automations, tasks) and the diagnostics' that need no desktop session, with
# the tests' main; the libraries under them are built with the sanitizers too.
SANITIZED_TESTS := ^(OndrixCore/.*(Store|Stores|TaskManager)Tests\.cpp|OndrixApp/Diagnostics/)
SANITIZED_TARGETS := ondrix_core_tests ondrix_app_tests ondrix_sanitized_test_main

.PHONY: setup build build-sanitized-tests check-layers check-threads check-texts test \
	test-threads test-sanitize run bench format format-check clean

setup:
	./scripts/setup

build: setup
	cmake -S . -B $(DEBUG_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DONDRIX_WERROR=ON \
		"-DCMAKE_C_FLAGS_DEBUG=$(DEBUG_FLAGS)" "-DCMAKE_CXX_FLAGS_DEBUG=$(DEBUG_FLAGS)"
	cmake --build $(DEBUG_DIR) -j $(JOBS)

# The build lists the tests by running the instrumented test programs, hence the options there as
# well. Only these targets are built: none of the programs.
build-sanitized-tests: setup
	cmake -S . -B $(SANITIZED_TESTS_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DONDRIX_WERROR=ON \
		"-DCMAKE_C_FLAGS_DEBUG=$(DEBUG_FLAGS)" "-DCMAKE_CXX_FLAGS_DEBUG=$(DEBUG_FLAGS)" \
		-DONDRIX_ADDRESS_SANITIZER=ON -DONDRIX_WRAPPED_TESTS=OFF \
		"-DONDRIX_TESTED_LIBRARIES=ondrix_core;ondrix_app" \
		"-DONDRIX_TESTS_MATCHING=$(SANITIZED_TESTS)"
	$(SANITIZE_ENV) cmake --build $(SANITIZED_TESTS_DIR) -j $(JOBS) --target $(SANITIZED_TARGETS)

check-layers: setup
	./scripts/check-layers

check-threads: setup
	./scripts/check-threads

check-texts: setup
	./scripts/check-texts

# The source checks' own tests run in the Debug build only.
test: build build-sanitized-tests check-layers check-threads check-texts
	cd $(DEBUG_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 300
	cd $(SANITIZED_TESTS_DIR) && $(SANITIZE_ENV) \
		ctest --output-on-failure -j $(JOBS) --timeout 900 --exclude-regex '^check_'

# The tests that run inside a desktop session (X11, keyring, desktop) are left out: they drive
# real desktop programs that are not built with ThreadSanitizer. The application's tests are left
# out too: Qt (not instrumented) hands every call between a worker and the GUI thread over with
# its own futex-based mutexes and atomics, which ThreadSanitizer cannot see, so each queued call,
# future continuation and thread-pool task shows up as a race (README.md, Threads); its code is
# still checked by the thread-safety analysis here, as are the programs', which are compiled for
# their diagnostics only since no test here runs them. Time-outs allow for the slowdown.
test-threads: setup
	cmake -S . -B $(THREADS_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
		-DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 -DONDRIX_WERROR=ON \
		-DONDRIX_THREAD_SANITIZER=ON -DONDRIX_BUILD_APP=ON -DONDRIX_WRAPPED_TESTS=OFF \
		-DONDRIX_ANALYSIS_ONLY=ON "-DONDRIX_TESTED_LIBRARIES=ondrix_core;ondrix_system"
	cmake --build $(THREADS_DIR) -j $(JOBS)
	cd $(THREADS_DIR) && TSAN_OPTIONS="$(TSAN_OPTIONS)" \
		ctest --output-on-failure -j $(JOBS) --timeout 900

# The core library's tests are left out (its code runs under the platform, system and
# application tests too); the build's test listing runs the instrumented programs, hence the
# options there as well. Time-outs allow for the slowdown.
test-sanitize: setup
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DONDRIX_WERROR=ON \
		"-DCMAKE_C_FLAGS_DEBUG=$(DEBUG_FLAGS)" "-DCMAKE_CXX_FLAGS_DEBUG=$(DEBUG_FLAGS)" \
		-DONDRIX_ADDRESS_SANITIZER=ON \
		"-DONDRIX_TESTED_LIBRARIES=ondrix_platform;ondrix_system;ondrix_app"
	$(SANITIZE_ENV) cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && $(SANITIZE_ENV) ctest --output-on-failure -j $(JOBS) --timeout 900

run: setup
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DONDRIX_BUILD_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target ondrix
	$(RELEASE_DIR)/bin/ondrix

bench: setup
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DONDRIX_BUILD_TESTS=OFF -DONDRIX_BUILD_BENCH=ON
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target run_benchmarks

format: setup
	./scripts/format

format-check: setup
	./scripts/format --check

clean:
	rm -rf build
