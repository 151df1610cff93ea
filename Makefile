# Thin wrapper: CMake does the work.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# WERROR=ON makes warnings errors, as CI builds; off by default, so that a
# newer compiler's new warning does not stop a player's build.
WERROR ?= OFF
# UNITY=ON compiles the test files in batches: a whole build in far less
# time (CI), but an edit to one test file recompiles its whole batch.
UNITY ?= OFF
# Tests run side by side, TEST_JOBS at a time. Most of their time goes in
# waiting on windows, sockets and child programs: CI runs twice as many
# as it has processors.
TEST_JOBS ?= $(JOBS)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
PREFIX ?= /usr/local
DESTDIR ?=
# The groups of Debian packages a target needs (tools/install-deps.sh).
DEPS ?= game test

.PHONY: all configure deps run install package test test-netbad bench sanitize sanitize-build fuzz fuzz-build clean format web web-serve web-test

all: configure
	cmake --build $(BUILD) -j $(JOBS)

# A new build directory is made for Ninja (it schedules the whole build at
# once, where make goes target by target); one made before keeps its own.
CMAKE_GENERATOR_FOR = $$([ -f $(1)/CMakeCache.txt ] || ! command -v ninja >/dev/null || echo -G Ninja)

# Configured on every run: it is quick, and finds the libraries that a later
# target installed (make test after make run).
configure: deps
	@cmake -S . -B $(BUILD) $(call CMAKE_GENERATOR_FOR,$(BUILD)) $(CMAKE_FLAGS) -DZAX_WERROR=$(WERROR) -DZAX_UNITY_TESTS=$(UNITY) --log-level=WARNING

# The Debian packages the build needs; installs only what is missing.
deps:
	@tools/install-deps.sh $(DEPS)

# The game, its tools and data only, played from the build tree.
run: DEPS = game
run: configure
	cmake --build $(BUILD) --target zaxball-game -j $(JOBS)
	$(BUILD)/zaxball --dir $(BUILD)/game

# make install PREFIX=/usr DESTDIR=/tmp/stage
install: DEPS = game
install: configure
	cmake --build $(BUILD) --target zaxball-game zaxball-dist -j $(JOBS)
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package, $(BUILD)/zaxball_VERSION_ARCH.deb, checked by lintian.
package: DEPS = game package
package: configure
	cmake --build $(BUILD) --target zaxball-game zaxball-dist -j $(JOBS)
	cd $(BUILD) && cpack -G DEB
	lintian --fail-on error $(BUILD)/zaxball_*.deb

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(TEST_JOBS) -LE netbad

# Network play over bad networks in namespaces of its own (root, vde, nft).
test-netbad: DEPS = game test netbad
test-netbad: all
	cd $(BUILD) && ctest --output-on-failure -L netbad

bench: all
	$(BUILD)/zaxball-bench

# The sanitizers' reports need line tables only (CI: SANITIZE_G=-g1, a
# quarter less compiling); -g keeps the locals for a debugger.
SANITIZE_G ?= -g
SANITIZE_FLAGS = -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=$(SANITIZE_G) -DZAX_SANITIZE=ON -DZAX_BENCH=OFF
sanitize:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="$(SANITIZE_FLAGS)"

# The sanitizer build without its tests (CI builds it beside other steps).
sanitize-build:
	$(MAKE) all BUILD=build-asan CMAKE_FLAGS="$(SANITIZE_FLAGS)"

# The game in a web page, in $(WEB)/: Emscripten builds the engine against
# the browser host; the native build in $(WEB_NATIVE) makes the game's data
# (and the native game, which the page test compares the page with).
WEB ?= build-web
WEB_NATIVE ?= $(BUILD)
WEB_PORT ?= 8000
WEB_ENV = NODE_PATH=/usr/share/nodejs

web:
	@tools/install-deps.sh web
	$(MAKE) configure BUILD=$(WEB_NATIVE) DEPS=game
	cmake --build $(WEB_NATIVE) --target zaxball-game -j $(JOBS)
	web/fetch-sources.sh $(WEB)/cache
	$(WEB_ENV) emcmake cmake -S web -B $(WEB)/cmake $(call CMAKE_GENERATOR_FOR,$(WEB)/cmake) -DCMAKE_BUILD_TYPE=Release \
		-DZAX_NATIVE_BUILD=$(abspath $(WEB_NATIVE)) \
		-DZAX_ADPLUG_SRC=$(abspath $(WEB))/cache/adplug/src \
		-DZAX_ZLIB_SRC=$(abspath $(WEB))/cache/zlib -DZAX_WEB_OUT=$(abspath $(WEB))
	$(WEB_ENV) cmake --build $(WEB)/cmake -j $(JOBS)

web-serve: web
	@echo "Serving $(WEB)/ at http://localhost:$(WEB_PORT)/"
	cd $(WEB) && python3 -m http.server $(WEB_PORT) --bind 127.0.0.1

# The page in headless Chromium against the native game's screens and demos.
web-test: web
	@tools/install-deps.sh browser
	@command -v npm >/dev/null || tools/install-deps.sh node
	cd tests/web && npm ci --no-audit --no-fund --silent
	node tests/web/page_test.mjs --site $(WEB) --native $(WEB_NATIVE)
	node tests/web/online_test.mjs --site $(WEB) --native $(WEB_NATIVE)
	node tests/web/touch_test.mjs --site $(WEB)

# Fuzz targets built with clang and libFuzzer in build-fuzz/, each run for
# FUZZ_TIME seconds, seeded from the built game directory.
FUZZ_TIME ?= 180
FUZZ_BUILD ?= build-fuzz
FUZZ_CXX ?= clang++-16
FUZZ_FLAGS = -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
# -O1 and line tables, as libFuzzer's own advice: the reports keep their
# lines, and the build takes less time than at -O2 with full debug data.
FUZZ_OPT = -O1 -gline-tables-only -DNDEBUG
fuzz: all fuzz-build
	fuzz/run.sh $(FUZZ_BUILD) $(BUILD)/game $(FUZZ_TIME)

# The fuzz targets alone, without running them.
fuzz-build:
	@ZAX_FUZZ_DEPS=1 tools/install-deps.sh
	@[ -f $(FUZZ_BUILD)/CMakeCache.txt ] || cmake -S . -B $(FUZZ_BUILD) $(call CMAKE_GENERATOR_FOR,$(FUZZ_BUILD)) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$(FUZZ_OPT)" -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DZAX_FUZZ=ON -DZAX_BENCH=OFF -DCMAKE_CXX_FLAGS="$(FUZZ_FLAGS)"
	cmake --build $(FUZZ_BUILD) --target zaxball-fuzz -j $(JOBS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) build-asan
