# make run    installs what is missing, builds, shows the intro (ARGS="--window" to pass options)
# make test   installs what is missing, builds, runs every test
# make bench  builds and runs the frame benchmarks
# make dos    installs what is missing, builds the DOS executable build/dos/VORN.EXE
BUILD ?= build
WERROR ?= $(if $(CI),ON,OFF)
JOBS ?= $(shell nproc)

.PHONY: run test bench build dos deps-build deps-test deps-bench deps-dos clean format

run: build
	./$(BUILD)/vorn-intro $(ARGS)

test: deps-test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVORN_WERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: deps-bench
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVORN_WERROR=$(WERROR) -DVORN_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS) --target vorn-bench
	./$(BUILD)/bench/vorn-bench

build: deps-build
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVORN_WERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS) --target vorn-intro

dos: deps-dos
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVORN_WERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS) --target vorn-dos

deps-build:
	@tools/install-deps.sh build
deps-test:
	@tools/install-deps.sh build test dos
deps-bench:
	@tools/install-deps.sh build bench
# Configuring the project looks for the test libraries too.
deps-dos:
	@tools/install-deps.sh build test dos

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)
