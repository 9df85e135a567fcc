# make run    installs what is missing, builds, shows the intro (ARGS="--window" to pass options)
# make test   installs what is missing, builds, runs every test
# make bench  builds and runs the frame benchmarks (and the sixel and character-cell
#             encoders'), measures the recordings, the intro in xterm (--terminal) and over
#             a slow or distant line (as a door and on a pseudo-terminal), the DOS
#             build's frame rate in DOSBox, the window's cost beside DOSBox's, the web
#             page's beside js-dos's in Chromium, and the Windows program's under Wine beside
#             the native one's
# make fuzz   fuzzes the text renderer for FUZZ_RUNS executions (a minute at most)
# make web    builds the web page into build/web; make serve-web serves it on 127.0.0.1:8000
# make dos    installs what is missing, builds the DOS executable build/dos/VORN.EXE and
#             prints its size and the memory it needs
# make install  builds and installs under PREFIX (/usr/local), staged under DESTDIR if given
# make deb    builds the Debian package build/package/vorn-intro_VERSION_ARCH.deb
# make windows  installs what is missing, cross-builds the Windows program
#             build/windows/vorn-intro.exe
# make windows-deps  builds static Windows libraries (SDL2, libpng, zlib, giflib, libwebp,
#             GoogleTest) from Debian's source packages into build/windows/deps; a second
#             run only checks their stamps
# make windows-package  builds the Windows packages in build/windows/package: a zip and an
#             installer, each with vorn-intro.exe, the README and the DOS executable
# make test-windows  runs the Windows program's tests under Wine (make test runs them too)
BUILD ?= build
SANITIZE_BUILD ?= $(BUILD)/sanitize
FUZZ_RUNS ?= 300000
WERROR ?= $(if $(CI),ON,OFF)
JOBS ?= $(shell nproc)
WEB := $(abspath $(BUILD))/web
PORT ?= 8000
PREFIX ?= /usr/local
WINDOWS := $(BUILD)/windows
# What installing takes from the build: the program, its icons and Debian files, and the
# DOS executable. The web page goes too when make web has built it.
INSTALLED_TARGETS := vorn-intro vorn-packaging vorn-dos

.PHONY: run test test-sanitize test-windows fuzz bench build dos web serve-web install deb \
	windows windows-deps windows-package \
	deps-build deps-test deps-bench deps-dos deps-fuzz deps-web deps-deb deps-windows clean \
	format

run: build
	./$(BUILD)/vorn-intro $(ARGS)

test: deps-test web node_modules/.package-lock.json
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVORN_WERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory test-windows test-sanitize fuzz

# The same suites built with AddressSanitizer and UndefinedBehaviorSanitizer. The window
# checks are left to the plain build: the X libraries keep memory until exit.
test-sanitize: deps-test
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_WERROR=$(WERROR) \
	    -DVORN_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS) --target vorn-tests vorn-intro picture_probe \
	    terminal_harness screen_match
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS) -E '^cli[.]window$$'

# libFuzzer on the text renderer, with AddressSanitizer and guard bytes around the block.
# New inputs go to $(BUILD)/fuzz/corpus; tests/fuzz/corpus holds the seeds.
fuzz: deps-fuzz
	mkdir -p $(BUILD)/fuzz/corpus
	clang++ -std=c++20 -O1 -g -I. -fsanitize=fuzzer,address,undefined \
	    -fno-sanitize-recover=all tests/fuzz/text_fuzz.cpp effects/text.cpp \
	    effects/frame.cpp assets/font.cpp -o $(BUILD)/fuzz/text-fuzz
	$(BUILD)/fuzz/text-fuzz -runs=$(FUZZ_RUNS) -max_total_time=60 -timeout=5 \
	    -print_final_stats=1 $(BUILD)/fuzz/corpus tests/fuzz/corpus

bench: deps-bench web node_modules/.package-lock.json windows
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVORN_WERROR=$(WERROR) -DVORN_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS) --target vorn-bench vorn-intro vorn-fps-dos vorn-dos \
	    link_relay link_caller
	./$(BUILD)/bench/vorn-bench
	bench/recording_bench.sh $(BUILD)/vorn-intro
	bench/terminal_bench.sh $(BUILD)
	bench/link_bench.sh $(BUILD)
	bench/dos_bench.sh $(BUILD)/bench/dos/VORNFPS.EXE
	bench/window_bench.sh $(BUILD)/vorn-intro $(BUILD)/dos/VORN.EXE
	node bench/web_bench.mjs $(WEB) $(BUILD)/dos/VORN.EXE
	bench/windows_bench.sh $(BUILD)/vorn-intro $(WINDOWS)/vorn-intro.exe tools/windows/wine.sh \
	    $(WINDOWS)/wine

build: deps-build
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVORN_WERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS) --target vorn-intro

dos: deps-dos
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVORN_WERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS) --target vorn-dos
	@cmake -DELF=$(BUILD)/dos/VORN.elf -DBLOCKS=2 -P control/dos/size_report.cmake

# PREFIX and DESTDIR are taken exactly as given, spaces, quotes and $ included: neither make
# nor the shell reads them again on the way, for they reach cmake through the environment.
# PREFIX must be an absolute path without a % (the desktop entry names the program by it,
# and GLib's launcher looks for the program without reading %% as %), and neither may hold
# control characters or a backslash (CMake takes it for a /); otherwise make install stops
# with one line before building anything.
install: export VORN_PREFIX = $(value PREFIX)
install: export VORN_DESTDIR = $(value DESTDIR)
install: deps-build
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVORN_WERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS) --target $(INSTALLED_TARGETS)
	DESTDIR="$$VORN_DESTDIR" cmake --install $(BUILD) --prefix "$$VORN_PREFIX"
ifneq ($(filter install,$(MAKECMDGOALS)),)
define newline


endef
shell_quoted = '$(subst ','\'',$(value $1))'
# What is wrong with variable $1 for make install, if anything. $(shell) drops line ends from
# its command, so make looks for those itself.
control_characters = $1 must not hold control characters
install_problem = $(if $(findstring $(newline),$(value $1)),$(control_characters),$(shell \
	value=$(call shell_quoted,$1); \
	case "$$value" in (*\\*) echo "$1 must not hold a backslash (CMake takes it for a /)"; exit;; \
	(*[[:cntrl:]]*) echo "$(control_characters)"; exit;; esac; \
	[ $1 = PREFIX ] && case "$$value" in \
	(*%*) echo "PREFIX must not hold a % (launchers would not find the program)";; \
	(/*) ;; (*) echo "PREFIX must be an absolute path";; esac))
INSTALL_PROBLEM := $(or $(call install_problem,PREFIX),$(call install_problem,DESTDIR))
ifneq ($(INSTALL_PROBLEM),)
$(error make install: $(strip $(INSTALL_PROBLEM)))
endif
endif

# The package installs under /usr; its dependencies are read from the program.
deb: deps-deb
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVORN_WERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS) --target $(INSTALLED_TARGETS)
	cpack -G DEB --config $(BUILD)/CPackConfig.cmake -B $(abspath $(BUILD))/package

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

# The libraries that the Windows build links, cross-built from Debian's sources with
# cmake/mingw-w64-x86_64.cmake (their sources and logs in $(WINDOWS)/deps-work).
windows-deps: deps-windows
	JOBS=$(JOBS) tools/windows/build-deps.sh $(WINDOWS)/deps

# The Windows program, cross-built with MinGW-w64 and linked whole: one .exe that needs only
# Windows' own DLLs. The build's Wine prefix ($(WINDOWS)/wine) runs its host tools.
WINDOWS_CMAKE = cmake -S . -B $(WINDOWS) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	-DVORN_WINDOWS_DEPS=$(abspath $(WINDOWS))/deps -DCMAKE_BUILD_TYPE=Release \
	-DVORN_WERROR=$(WERROR)
windows: windows-deps
	$(WINDOWS_CMAKE)
	cmake --build $(WINDOWS) -j $(JOBS) --target vorn-intro

# The zip and the installer (CPack's ZIP and NSIS generators), with the DOS executable of the
# native build.
windows-package: dos windows
	$(WINDOWS_CMAKE) -DVORN_DOS_EXECUTABLE=$(abspath $(BUILD))/dos/VORN.EXE
	cmake --build $(WINDOWS) -j $(JOBS) --target vorn-intro
	cpack --config $(WINDOWS)/CPackConfig.cmake

# Its unit tests under Wine, and the program beside the native build's: the same frames and
# bytes, the output files' promises, the window on a virtual X display, the packages. One
# Wine server serves the whole run and is stopped after it.
test-windows: deps-test windows-package
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVORN_WERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS) --target vorn-intro picture_probe window_match \
	    text_match
	$(WINDOWS_CMAKE) -DVORN_NATIVE_BUILD=$(abspath $(BUILD))
	cmake --build $(WINDOWS) -j $(JOBS) --target vorn-tests
	tools/windows/wine.sh $(WINDOWS)/wine --server \
	    ctest --test-dir $(WINDOWS) --output-on-failure -j $(JOBS)

# Node packages for the browser tests, as package-lock.json pins them.
node_modules/.package-lock.json: package.json package-lock.json | deps-web
	npm ci --no-audit --no-fund

deps-build:
	@tools/install-deps.sh build
deps-test:
	@tools/install-deps.sh build test web dos
# The DOS frame rate runs DOSBox on a virtual display.
deps-bench:
	@tools/install-deps.sh build bench dos test
# Configuring the project looks for the test libraries too.
deps-dos:
	@tools/install-deps.sh build dos
deps-fuzz:
	@tools/install-deps.sh fuzz
deps-web:
	@tools/install-deps.sh build web
deps-deb:
	@tools/install-deps.sh build deb
deps-windows:
	@tools/install-deps.sh windows

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)
