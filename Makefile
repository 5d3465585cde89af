# Korvandi: the few commands a developer and CI need.
#   make run       install what is missing, build the program alone, start korvandi (ARGS="-mode config" ...)
#   make test      the same set-up, build everything (tests and benchmarks too), then every test through CTest
#   make test-under-load  the same build, then the tests ROUNDS times (default 3) while stress-ng
#                  loads every core twice over; stops at the first round that fails
#   make bench     build with optimisation and run the benchmarks
#   make sanitize  the tests under ASan+UBSan and under TSan, each in its own build folder; both run
#   make fuzz      build the libFuzzer targets with clang and run each for FUZZ_SECONDS (FUZZ_TARGETS=
#                  names: only those); fails when any target found a crash, sanitizer report,
#                  time-out, out-of-memory or leak

JOBS     ?= $(shell nproc)
BUILD    ?= build
GENERATOR := $(if $(shell command -v ninja 2>/dev/null),-G Ninja,)
CMAKE_ARGS ?=
ARGS     ?=
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?=
ROUNDS   ?= 3

.PHONY: all deps configure build program run test test-under-load bench sanitize sanitize-address sanitize-thread fuzz clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) $(GENERATOR) $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The program and the libraries it links, without the test and benchmark targets.
program: configure
	@cmake --build $(BUILD) -j $(JOBS) --target korvandi

run: program
	./$(BUILD)/korvandi $(ARGS)

test: build
	@scripts/run-tests.sh $(BUILD) $(JOBS)

test-under-load: build
	@for round in $$(seq $(ROUNDS)); do \
		echo "== round $$round of $(ROUNDS)"; \
		scripts/under-load.sh scripts/run-tests.sh $(BUILD) $(JOBS) || exit 1; \
	done

bench:
	@scripts/install-deps.sh bench
	@$(MAKE) --no-print-directory build BUILD=build-release CMAKE_ARGS="-DCMAKE_BUILD_TYPE=Release -DKORVANDI_BUILD_TESTS=OFF"
	./build-release/bench/korvandi_bench

# Both halves run even when the first fails; each says how it went, and the
# run fails when either did.
sanitize:
	@address=passed; thread=passed; \
	$(MAKE) --no-print-directory sanitize-address || address=FAILED; \
	$(MAKE) --no-print-directory sanitize-thread || thread=FAILED; \
	echo "== make sanitize: AddressSanitizer+UBSan $$address, ThreadSanitizer $$thread"; \
	[ $$address = passed ] && [ $$thread = passed ]

sanitize-address:
	@$(MAKE) --no-print-directory test BUILD=build-asan CMAKE_ARGS="-DKORVANDI_SANITIZE=address,undefined -DKORVANDI_BUILD_BENCH=OFF"

sanitize-thread:
	@$(MAKE) --no-print-directory test BUILD=build-tsan CMAKE_ARGS="-DKORVANDI_SANITIZE=thread -DKORVANDI_BUILD_BENCH=OFF"

fuzz: deps
	@cmake -S . -B build-fuzz $(GENERATOR) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DKORVANDI_SANITIZE=fuzzer-no-link,address,undefined -DKORVANDI_BUILD_TESTS=OFF \
		-DKORVANDI_BUILD_BENCH=OFF -DKORVANDI_BUILD_FUZZ=ON >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzz_targets
	@scripts/run-fuzz.sh build-fuzz $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf build build-release build-asan build-tsan build-fuzz
