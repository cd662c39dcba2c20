# holloway: the commands. Everything else is done by CMake (build) and tools/ (set-up).
#   make run     set up, build and start the game
#   make test    set up, build and run every test
#   make bench   set up, build and run the benchmarks
#   make install build and install into PREFIX (default /usr/local)
#   make deb     build the Debian package of holloway into BUILD/deb/ and check it with lintian
#   make fuzz    the parser and loader fuzzers, one minute each, then the gl script fuzzer as long
#   make check-sanitize   the whole suite again on an AddressSanitizer + UndefinedBehaviorSanitizer build
#   make check-thread     the threaded tests (label `threads`) again on a ThreadSanitizer build
#   make soak    ten minutes of the game with random input, watching its memory and log
# Variables: VM=luajit (default) or VM=lua51; BUILD=build; SANITIZE_BUILD=build-sanitize;
#   THREAD_BUILD=build-thread; PREFIX.

VM    ?= luajit
BUILD ?= build
JOBS  ?= 2
DEPS  := $(BUILD)/deps
SANITIZE_BUILD ?= build-sanitize
THREAD_BUILD ?= build-thread
MAKEFLAGS += --no-print-directory

PREFIX ?= /usr/local

.PHONY: all setup packages npmtools test-tools deps build install deb test run bench fuzz check-sanitize check-thread soak clean

all: build

setup: packages deps test-tools npmtools

packages:
	@tools/install-packages.sh

# the tests' npm tools (the profile viewer in a browser), pinned in their package-lock.json
npmtools: packages
	@tools/install-npm-tools.sh

deps: packages
	@tools/deps.sh $(DEPS) $(VM)

# npm's test tools (the debugger's tests drive the host with a real DAP client), pinned by a lock file.
test-tools:
	@tools/test-tools.sh

build: deps
	@cmake -S . -B $(BUILD) -DVM=$(VM) -DCMAKE_BUILD_TYPE=RelWithDebInfo > $(BUILD)/cmake.log || { cat $(BUILD)/cmake.log; exit 1; }
	@cmake --build $(BUILD) -j$(JOBS)

# Installs holloway, holloway-lua and reporter into PREFIX/bin, wrap.lua and the font into PREFIX/share/holloway.
install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package of holloway (the three programs, wrap.lua, the font, the docs): packaging/deb.sh.
deb: build
	@packaging/deb.sh $(BUILD)

test: build test-tools npmtools
	@tests/run-all.sh $(BUILD)

run: build
	PATH="$(abspath $(BUILD)):$$PATH" $(BUILD)/holloway

bench: build
	@tools/install-packages.sh tools/bench-packages.txt
	@bench/run.sh $(BUILD)

# Fuzzes the settings-file parse, the key-value and recording readers and the PNG, WAV, Ogg and font
# loaders, FUZZ_SECONDS (default 60) per target; then the gl table's script fuzzer as long (tests/glbinding/fuzz.sh).
fuzz: build
	@tests/fuzz/run.sh $(BUILD) --time $(or $(FUZZ_SECONDS),60)
	@tests/glbinding/fuzz.sh $(BUILD) --time $(or $(FUZZ_SECONDS),60)

# The whole project built with AddressSanitizer and UndefinedBehaviorSanitizer (with debug information,
# for the native-trace tests) in its own folder, on the VMs and luabind of $(BUILD)/deps; then every test
# on it, except the libFuzzer runs (make test runs those, already with the sanitizers). Every sanitizer
# report is also kept in a file, so that one in a process whose output a test does not show (a child, a
# test that expects a crash) still fails the run (warnings are shown, and do not).
SANITIZE := -fsanitize=address,undefined -fno-sanitize-recover=all
check-sanitize: deps test-tools npmtools
	@mkdir -p $(SANITIZE_BUILD)
	@cmake -S . -B $(SANITIZE_BUILD) -DVM=$(VM) -DDEPS_DIR=$(abspath $(DEPS)) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  "-DCMAKE_C_FLAGS=$(SANITIZE)" "-DCMAKE_CXX_FLAGS=$(SANITIZE)" "-DCMAKE_EXE_LINKER_FLAGS=$(SANITIZE)" \
	  > $(SANITIZE_BUILD)/cmake.log || { cat $(SANITIZE_BUILD)/cmake.log; exit 1; }
	@cmake --build $(SANITIZE_BUILD) -j$(JOBS)
	@rm -rf $(SANITIZE_BUILD)/reports; mkdir -p $(SANITIZE_BUILD)/reports
	@ASAN_OPTIONS=detect_leaks=0:log_path=$(abspath $(SANITIZE_BUILD))/reports/asan:$(ASAN_OPTIONS) \
	  UBSAN_OPTIONS=print_stacktrace=1:log_path=$(abspath $(SANITIZE_BUILD))/reports/ubsan:$(UBSAN_OPTIONS) \
	  tests/run-all.sh $(SANITIZE_BUILD) -LE libfuzzer; status=$$?; \
	for report in $(SANITIZE_BUILD)/reports/*; do [ -f "$$report" ] || continue; cat "$$report"; \
	  ! grep -qE 'ERROR|runtime error' "$$report" || status=1; done; \
	[ $$status = 0 ] || { echo "check-sanitize: failed (sanitizer reports in $(SANITIZE_BUILD)/reports/)"; exit 1; }

# The project built with ThreadSanitizer in its own folder, on the VMs and luabind of $(BUILD)/deps (those,
# like SDL, OpenAL Soft and the C++ library, are not instrumented: a race inside them is not seen, one in our
# code on their data is); then the tests that start threads (CTest label `threads`: the sound workers, the
# decode-ahead worker, the log, the watchdog, the sampler, the debugger, headless and replay). Only the
# programs those tests run are built. The first report ends its process, and every report is also kept in a
# file, so that one in a child or in a test that expects a crash still fails the run. Thread leaks are not
# reported: the crash path and the exits end the process at once, with workers still joinable. Reports that come
# from inside a library (and the fault handler's deliberate crash routine) are suppressed in
# tests/tsan-suppressions.txt, each with its reason.
THREAD_SANITIZE := -fsanitize=thread
THREAD_TARGETS := holloway reporter game_assets grab_pointer quarn_log_tests quarn_sound_tests core_sound_tests \
  core_watchdog_tests core_script_hook_tests
check-thread: deps test-tools
	@mkdir -p $(THREAD_BUILD)
	@cmake -S . -B $(THREAD_BUILD) -DVM=$(VM) -DDEPS_DIR=$(abspath $(DEPS)) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  "-DCMAKE_C_FLAGS=$(THREAD_SANITIZE)" "-DCMAKE_CXX_FLAGS=$(THREAD_SANITIZE)" \
	  "-DCMAKE_EXE_LINKER_FLAGS=$(THREAD_SANITIZE)" > $(THREAD_BUILD)/cmake.log || { cat $(THREAD_BUILD)/cmake.log; exit 1; }
	@cmake --build $(THREAD_BUILD) -j$(JOBS) --target $(THREAD_TARGETS)
	@rm -rf $(THREAD_BUILD)/reports; mkdir -p $(THREAD_BUILD)/reports
	@TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:report_thread_leaks=0:suppressions=$(abspath tests/tsan-suppressions.txt):log_path=$(abspath $(THREAD_BUILD))/reports/tsan:$(TSAN_OPTIONS) \
	  tests/run-all.sh $(THREAD_BUILD) -L threads; status=$$?; \
	for report in $(THREAD_BUILD)/reports/*; do [ -f "$$report" ] || continue; cat "$$report"; \
	  ! grep -q 'ThreadSanitizer' "$$report" || status=1; done; \
	[ $$status = 0 ] || { echo "check-thread: failed (ThreadSanitizer reports in $(THREAD_BUILD)/reports/)"; exit 1; }

# Plays the game for SOAK_SECONDS (default 600) with random input; see tools/soak.sh.
soak: build
	@tools/soak.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(THREAD_BUILD)
