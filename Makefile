# The two commands of the README. Both first install what the project needs.
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: deps configure build test run run-client clean

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@bash scripts/run-tests.sh $(BUILD)

run: build
	@bash scripts/run-system.sh $(BUILD)

# The examinee's program, against the service of `make run` (another terminal).
run-client: build
	@bash scripts/run-client.sh $(BUILD)

clean:
	rm -rf $(BUILD) build-asan build-tsan $(FUZZ_BUILD) run

# Fuzzing (not part of `make test`): a clang build with libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer in its own folder, then every target of fuzz/
# for FUZZ_SECONDS each (FUZZ_TARGETS: only these). See fuzz/run-fuzzers.sh.
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 180
FUZZ_TARGETS ?=

.PHONY: fuzz

fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DVELMORA_FUZZ=ON -DVELMORA_GUI=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target velmora_fuzzers
	@bash fuzz/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)
