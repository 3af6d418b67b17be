# The two commands of the README: `make run` and `make test`. Everything else
# is CMake's; this file only wraps it.
BUILD ?= build
# The browser build; doxpack --web in $(BUILD) starts from it by default.
WEB_BUILD ?= build-web
# The configurations in CMakePresets.json that the build and the browser
# build start from; CMAKE_FLAGS adds to them.
PRESET ?= default
WEB_PRESET ?= web
CMAKE_FLAGS ?=
# Options for the ctest of `make test`, such as --output-junit FILE.
CTEST_FLAGS ?=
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

# The browser page is built after the native programs, so that the browser
# test drives the page of this source instead of skipping.
test: DEPS = build test web
test: web
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j $(JOBS) $(CTEST_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

configure: deps
	cmake --preset $(PRESET) -B $(BUILD) -DDOXVIEW_WEB_BUILD=$(abspath $(WEB_BUILD)) $(CMAKE_FLAGS)

# The page to serve in $(WEB_BUILD)/site/, which doxpack --web starts from
# too, built with Emscripten (the web package list). The build-time tools (doxpack,
# doxcrunch and the pixel renderer's doxglyphs) run from the native build.
# Emscripten's cache is one the user can write (scripts/emscripten-cache.sh):
# for a user other than root, a copy in $(WEB_BUILD).
web: DEPS = build web
web: build
	cache="$$(sh scripts/emscripten-cache.sh $(WEB_BUILD))" && \
	EM_CACHE="$$cache" emcmake cmake --preset $(WEB_PRESET) -B $(WEB_BUILD) \
	    -DDOXVIEW_HOST_TOOLS=$(abspath $(BUILD)) $(CMAKE_FLAGS) && \
	EM_CACHE="$$cache" cmake --build $(WEB_BUILD) -j $(JOBS)

deps:
	@sh scripts/install-deps.sh $(DEPS)

# Every libFuzzer target for five minutes, built with clang and the
# sanitizers in a folder of its own.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 300
fuzz: deps
	cmake --preset fuzz -B $(FUZZ_BUILD)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	sh scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The README's pictures (docs/screens/), made anew from the program.
screenshots: build
	sh scripts/screenshots.sh $(BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(WEB_BUILD)

# Installing, by the GNU conventions: PREFIX (default /usr/local) and DESTDIR
# for a staged install. The programs are stripped.
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: install uninstall deb

install: configure
	cmake --build $(BUILD) -j $(JOBS) --target installed_files
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"
	# CMake's list has no line end after its last name: awk gives every
	# name its own line.
	awk -v destdir="$(DESTDIR)" '{ print destdir $$0 }' $(BUILD)/install_manifest.txt \
	    >$(BUILD)/make_install_manifest.txt
	# The browser page too, once `make web` has built it, so that the
	# installed doxpack --web finds it.
	if [ -d $(WEB_BUILD)/site ]; then \
	    DESTDIR="$(DESTDIR)" cmake --install $(WEB_BUILD) --prefix "$(PREFIX)" && \
	    awk -v destdir="$(DESTDIR)" '{ print destdir $$0 }' $(WEB_BUILD)/install_manifest.txt \
	        >>$(BUILD)/make_install_manifest.txt; \
	fi

# Removes every file that the last `make install` from $(BUILD) wrote, as
# CMake listed them (under that install's DESTDIR), and the project's own
# folder of documents; shared folders such as bin stay. The list is kept
# apart from CMake's own, which the tests' installs rewrite.
uninstall:
	test -f $(BUILD)/make_install_manifest.txt
	xargs -d '\n' rm -f -- <$(BUILD)/make_install_manifest.txt
	grep '/share/doc/doxview/' $(BUILD)/make_install_manifest.txt | head -n 1 | \
	    xargs -r -d '\n' dirname | xargs -r -d '\n' rmdir --ignore-fail-on-non-empty --
	rm $(BUILD)/make_install_manifest.txt

# The Debian source and binary packages, built by dpkg-buildpackage (debian/)
# in a copy of this tree, $(BUILD)/debian/doxview, so that this tree gets no
# build files of it; the packages (doxview, and the page in doxview-web)
# land in $(BUILD)/debian, checked by lintian
# (its pedantic notes are shown, they do not fail) and by the installed-package
# test, run from the unpacked package. The package builds with $(JOBS) jobs
# (-j: the number of processors unless JOBS says otherwise).
deb: DEPS = build test web
deb: deps
	rm -rf $(BUILD)/debian
	mkdir -p $(BUILD)/debian/doxview
	git ls-files -z -c -o --exclude-standard | xargs -0 cp -P --parents -t $(BUILD)/debian/doxview
	cd $(BUILD)/debian/doxview && dpkg-buildpackage -us -uc -j$(JOBS)
	lintian --fail-on error,warning --pedantic --info $(BUILD)/debian/doxview_*.changes
	sh scripts/check-package.sh $(BUILD) $(BUILD)/debian/doxview_*_$$(dpkg --print-architecture).deb \
	    $(BUILD)/debian/doxview-web_*_all.deb
