# The two commands of the README. Both first install what the project needs.
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: deps configure build test run clean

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

clean:
	rm -rf $(BUILD) build-asan build-tsan run
