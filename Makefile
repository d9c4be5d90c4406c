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
	rm -rf $(BUILD) build-asan build-tsan run
