# The two commands of the README: `make run` and `make test`. Everything else
# is CMake's; this file only wraps it.
BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test build configure deps format clean screenshots

run: build
	./$(BUILD)/doxview

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

deps:
	@sh scripts/install-deps.sh

# The README's pictures (docs/screens/), made anew from the program.
screenshots: build
	sh scripts/screenshots.sh $(BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD)
