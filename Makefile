# The two commands of the README: `make run` and `make test`. Everything else
# is CMake's; this file only wraps it.
BUILD ?= build
# The browser build; doxpack --web in $(BUILD) starts from it by default.
WEB_BUILD ?= build-web
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test build configure deps format clean web screenshots

run: build
	./$(BUILD)/doxview

# A browser build made before is brought up to date first, so that the
# browser test drives the page of this source.
test: build
	if [ -f $(WEB_BUILD)/build.ninja ]; then cmake --build $(WEB_BUILD) -j $(JOBS); fi
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DDOXVIEW_WEB_BUILD=$(abspath $(WEB_BUILD)) $(CMAKE_FLAGS)

# The page: index.html, doxview.js and doxview.wasm in $(WEB_BUILD), built
# with Emscripten. The build-time tools (doxpack, doxcrunch and the pixel
# renderer's doxglyphs) run from the native build.
web: build
	emcmake cmake -S . -B $(WEB_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
	    -DDOXVIEW_HOST_TOOLS=$(abspath $(BUILD)) $(CMAKE_FLAGS)
	cmake --build $(WEB_BUILD) -j $(JOBS)

deps:
	@sh scripts/install-deps.sh

# The README's pictures (docs/screens/), made anew from the program.
screenshots: build
	sh scripts/screenshots.sh $(BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(WEB_BUILD)
