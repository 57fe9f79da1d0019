# Vandrel: `make run` builds and starts the program, `make test` builds and
# runs every test. Both install what is missing first (Debian 12).
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test unit-test ui-test e2e-test clean

deps:
	./scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/src/vandrel

test: build
	./scripts/run-tests.sh $(BUILD)

clean:
	rm -rf $(BUILD) ui/build ui/.svelte-kit
