# Korvandi: the few commands a developer and CI need.
#   make run       install what is missing, build, start korvandi (ARGS="-mode config" ...)
#   make test      the same set-up, then every test through CTest
#   make bench     build with optimisation and run the benchmarks
#   make sanitize  the tests under ASan+UBSan and under TSan, each in its own build folder

JOBS     ?= $(shell nproc)
BUILD    ?= build
GENERATOR := $(if $(shell command -v ninja 2>/dev/null),-G Ninja,)
CMAKE_ARGS ?=
ARGS     ?=

.PHONY: all deps configure build run test bench sanitize sanitize-address sanitize-thread clean

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) $(GENERATOR) $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/korvandi $(ARGS)

test: build
	@scripts/run-tests.sh $(BUILD) $(JOBS)

bench:
	@$(MAKE) --no-print-directory build BUILD=build-release CMAKE_ARGS="-DCMAKE_BUILD_TYPE=Release -DKORVANDI_BUILD_TESTS=OFF"
	./build-release/bench/korvandi_bench

sanitize: sanitize-address sanitize-thread

sanitize-address:
	@$(MAKE) --no-print-directory test BUILD=build-asan CMAKE_ARGS="-DKORVANDI_SANITIZE=address,undefined -DKORVANDI_BUILD_BENCH=OFF"

sanitize-thread:
	@$(MAKE) --no-print-directory test BUILD=build-tsan CMAKE_ARGS="-DKORVANDI_SANITIZE=thread -DKORVANDI_BUILD_BENCH=OFF"

clean:
	rm -rf build build-release build-asan build-tsan
