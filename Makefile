# Cueloom: `make test` and `make run` work on a fresh Debian 12 machine.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Every test has a time-out of its own (cmake/CueloomTargets.cmake); this one stops any other.
TEST_TIMEOUT ?= 600

.PHONY: deps configure build test bench run clean

deps:
	@./scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD) --output-on-failure --timeout $(TEST_TIMEOUT) -j $(JOBS)

bench: build
	@cmake --build $(BUILD) --target benchmarks -j $(JOBS)
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b || exit 1; done

# The program says in one line when there is no display to open its window on (exit status 2).
run: build
	@$(BUILD)/app/cueloom || [ $$? -eq 2 ]

clean:
	@rm -rf $(BUILD) build-asan build-fuzz
