# holloway: the commands. Everything else is done by CMake (build) and tools/ (set-up).
#   make run     set up, build and start the game
#   make test    set up, build and run every test
#   make bench   set up, build and run the benchmarks
#   make fuzz    the parser fuzzers, one minute each, then the gl script fuzzer for as long
# Variables: VM=luajit (default) or VM=lua51; BUILD=build.

VM    ?= luajit
BUILD ?= build
JOBS  ?= 2
DEPS  := $(BUILD)/deps
MAKEFLAGS += --no-print-directory

.PHONY: all setup packages deps build test run bench fuzz clean

all: build

setup: packages deps

packages:
	@tools/install-packages.sh

deps: packages
	@tools/deps.sh $(DEPS) $(VM)

build: deps
	@cmake -S . -B $(BUILD) -DVM=$(VM) -DCMAKE_BUILD_TYPE=RelWithDebInfo > $(BUILD)/cmake.log || { cat $(BUILD)/cmake.log; exit 1; }
	@cmake --build $(BUILD) -j$(JOBS)

test: build
	@tests/run-all.sh $(BUILD)

run: build
	PATH="$(abspath $(BUILD)):$$PATH" $(BUILD)/holloway

bench: build
	@bench/run.sh $(BUILD)

# Fuzzes the settings-file parse and the key-value reader, FUZZ_SECONDS (default 60) per target.
fuzz: build
	@tests/fuzz/run.sh $(BUILD) --time $(or $(FUZZ_SECONDS),60)
	@tests/gl/fuzz.sh $(BUILD) --time $(or $(FUZZ_SECONDS),60)

clean:
	rm -rf $(BUILD)
