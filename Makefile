# Thin wrapper: CMake does the work.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps run test bench sanitize clean format web web-serve web-test

all: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

# The Debian packages the build needs; installs only what is missing.
deps:
	@tools/install-deps.sh

run: all
	cd $(BUILD)/game && ../zaxball

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: all
	$(BUILD)/zaxball-bench

sanitize:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=Debug -DZAX_SANITIZE=ON"

# The game in a web page, in $(WEB)/: Emscripten builds the engine against
# the browser host; the native build in $(WEB_NATIVE) makes the game's data.
WEB ?= build-web
WEB_NATIVE ?= $(BUILD)
WEB_PORT ?= 8000
WEB_ENV = NODE_PATH=/usr/share/nodejs

web:
	@web/install-deps.sh
	$(MAKE) all BUILD=$(WEB_NATIVE)
	web/fetch-adplug.sh $(WEB)/cache
	$(WEB_ENV) emcmake cmake -S web -B $(WEB)/cmake -DCMAKE_BUILD_TYPE=Release \
		-DZAX_NATIVE_BUILD=$(abspath $(WEB_NATIVE)) \
		-DZAX_ADPLUG_SRC=$(abspath $(WEB))/cache/adplug/src -DZAX_WEB_OUT=$(abspath $(WEB))
	$(WEB_ENV) cmake --build $(WEB)/cmake -j $(JOBS)

web-serve: web
	@echo "Serving $(WEB)/ at http://localhost:$(WEB_PORT)/"
	cd $(WEB) && python3 -m http.server $(WEB_PORT) --bind 127.0.0.1

# The page in headless Chromium against the native game's screens and demos.
web-test: web
	@ZAX_WITH_BROWSER=1 web/install-deps.sh
	cd tests/web && npm ci --no-audit --no-fund --silent
	node tests/web/page_test.mjs --site $(WEB) --native $(WEB_NATIVE)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) build-asan
