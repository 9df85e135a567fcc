# make run    installs what is missing, builds, shows the intro (ARGS="--window" to pass options)
# make test   installs what is missing, builds, runs every test
# make bench  builds and runs the frame benchmarks
# make web    builds the web page into build/web; make serve-web serves it on 127.0.0.1:8000
BUILD ?= build
WERROR ?= $(if $(CI),ON,OFF)
JOBS ?= $(shell nproc)
WEB := $(abspath $(BUILD))/web
PORT ?= 8000

.PHONY: run test bench build web serve-web deps-build deps-test deps-bench deps-web clean format

run: build
	./$(BUILD)/vorn-intro $(ARGS)

test: deps-test web node_modules/.package-lock.json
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

# The page: a host build makes the picture's source, emscripten compiles the rest.
web: deps-web
	cmake -S control/web/host -B $(BUILD)/web-host -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD)/web-host -j $(JOBS) --target backdrop_picture_source
	emcmake cmake -S . -B $(BUILD)/web-wasm -DCMAKE_BUILD_TYPE=Release -DVORN_WERROR=$(WERROR) \
		-DVORN_PICTURE_SOURCE=$(abspath $(BUILD))/web-host/generated/backdrop_picture.cpp \
		-DVORN_WEB_DIR=$(WEB)
	cmake --build $(BUILD)/web-wasm -j $(JOBS)

serve-web: web
	python3 -m http.server --bind 127.0.0.1 --directory $(WEB) $(PORT)

# Node packages for the browser tests, as package-lock.json pins them.
node_modules/.package-lock.json: package.json package-lock.json | deps-web
	npm ci --no-audit --no-fund

deps-build:
	@tools/install-deps.sh build
deps-test:
	@tools/install-deps.sh build test web
deps-bench:
	@tools/install-deps.sh build bench
deps-web:
	@tools/install-deps.sh build web

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)
