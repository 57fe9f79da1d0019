# Vandrel: `make run` builds and starts the program, `make test` builds and
# runs every test. Both install what is missing first (Debian 12).
#
# `make run` installs and builds only what the program needs: no tests, no
# benchmarks, no WebDriver automation support. The test targets build those
# too. Each configure step sets both options, so either kind of target can
# follow the other in the same build folder.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: deps deps-program deps-lint configure configure-program build build-program \
	run test lint unit-test ui-test e2e-test clean

deps:
	./scripts/install-deps.sh test

deps-program:
	./scripts/install-deps.sh run

deps-lint:
	./scripts/install-deps.sh lint

configure: deps
	$(CMAKE_CONFIGURE) -DVANDREL_TESTS=ON -DVANDREL_AUTOMATION=ON

configure-program: deps-program
	$(CMAKE_CONFIGURE) -DVANDREL_TESTS=OFF -DVANDREL_AUTOMATION=OFF

build: configure
	cmake --build $(BUILD) -j $(JOBS)

build-program: configure-program
	cmake --build $(BUILD) -j $(JOBS)

run: build-program
	$(BUILD)/src/vandrel

test: build
	./scripts/run-tests.sh $(BUILD)

unit-test: build
	./scripts/run-tests.sh $(BUILD) unit

# Neither needs the native build: the sources and the npm packages only.
lint: deps-lint
	./scripts/run-tests.sh $(BUILD) lint

ui-test: deps-program
	./scripts/run-tests.sh $(BUILD) ui

e2e-test: build
	./scripts/run-tests.sh $(BUILD) e2e

clean:
	rm -rf $(BUILD) ui/build ui/.svelte-kit ui/static/favicon.png ui/static/mediapipe
