# The two commands of the README: `make run` and `make test`. Everything else
# is CMake's; this file only wraps it.
BUILD ?= build
# The browser build; doxpack --web in $(BUILD) starts from it by default.
WEB_BUILD ?= build-web
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Package lists for scripts/install-deps.sh: `make run` needs only the build
# list; the targets that test or package add the test list (a target's
# variable holds for everything it depends on).
DEPS = build

.PHONY: run test build configure deps format clean web fuzz screenshots

# Only the program and the data generated into it are built for running.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target doxview
	./$(BUILD)/doxview

# A browser build made before is brought up to date first, so that the
# browser test drives the page of this source.
test: DEPS = build test
test: build
	if [ -f $(WEB_BUILD)/build.ninja ]; then cmake --build $(WEB_BUILD) -j $(JOBS); fi
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j $(JOBS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DDOXVIEW_WEB_BUILD=$(abspath $(WEB_BUILD)) $(CMAKE_FLAGS)

# The page to serve in $(WEB_BUILD)/site/ (and doxpack's bundle, index.html,
# doxview.js and doxview.wasm, in $(WEB_BUILD)), built with Emscripten (the
# web package list). The build-time tools (doxpack,
# doxcrunch and the pixel renderer's doxglyphs) run from the native build.
web: DEPS = build web
web: build
	emcmake cmake -S . -B $(WEB_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
	    -DDOXVIEW_HOST_TOOLS=$(abspath $(BUILD)) $(CMAKE_FLAGS)
	cmake --build $(WEB_BUILD) -j $(JOBS)

deps:
	@sh scripts/install-deps.sh $(DEPS)

# Every libFuzzer target for five minutes, built with clang and the
# sanitizers in a folder of its own.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 300
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DDOXVIEW_SANITIZE=ON \
	    -DDOXVIEW_FUZZ=ON -DDOXVIEW_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	sh scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The README's pictures (docs/screens/), made anew from the program.
screenshots: build
	sh scripts/screenshots.sh $(BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(BUILD)-deb $(WEB_BUILD)

# Installing, by the GNU conventions: PREFIX (default /usr/local) and DESTDIR
# for a staged install. The programs are stripped.
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: install deb

install: configure
	cmake --build $(BUILD) -j $(JOBS) --target installed_files
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package, built in a folder of its own with the distribution's
# compiler flags (every hardening option) and no tests, then checked by
# lintian.
deb: DEPS = build test
deb: deps
	export DEB_BUILD_MAINT_OPTIONS=hardening=+all; \
	cmake -S . -B $(BUILD)-deb -G Ninja -DCMAKE_BUILD_TYPE=None -DDOXVIEW_TESTS=OFF \
	    -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	    -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)"
	cmake --build $(BUILD)-deb -j $(JOBS)
	rm -f $(BUILD)-deb/doxview_*.deb
	cpack -G DEB --config $(BUILD)-deb/CPackConfig.cmake -B $(BUILD)-deb
	lintian --fail-on error,warning $(BUILD)-deb/doxview_*.deb
