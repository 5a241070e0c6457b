# `make test` installs what is missing, builds (Debug, warnings as errors), checks that no include
# goes up the layer order (README.md, Layers) and runs every test.
# `make bench` builds Release and runs the benchmarks.
# `make run` builds Release and starts Ondrix on the current X11 desktop.
# `make format` formats the tracked C++ sources; `make format-check` lists any that are not.
JOBS ?= $(shell nproc)
DEBUG_DIR := build/debug
RELEASE_DIR := build/release

.PHONY: setup build check-layers test run bench format format-check clean

setup:
	./scripts/setup

build: setup
	cmake -S . -B $(DEBUG_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DONDRIX_WERROR=ON
	cmake --build $(DEBUG_DIR) -j $(JOBS)

check-layers: setup
	./scripts/check-layers

test: build check-layers
	cd $(DEBUG_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 300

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
