# make run   installs what is missing, builds, runs the program against the local server
# make test  installs what is missing, builds, runs every test (also under sanitizers)
.PHONY: run test deps build build-asan clean

BUILD ?= build
JOBS ?= $(shell nproc)

deps:
	@bash scripts/install-deps.sh

# The program and the local server only; a build folder made by `make test`
# keeps its own settings, so running after testing rebuilds nothing.
build: deps
	@if [ ! -f $(BUILD)/CMakeCache.txt ] || [ -n "$(CMAKE_ARGS)" ]; then \
	  cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS) >/dev/null; fi
	@cmake --build $(BUILD) -j $(JOBS) --target zarvek zarvek-server

run: build
	@bash scripts/run-demo.sh $(BUILD)

test: deps
	@bash scripts/test.sh

clean:
	rm -rf build build-asan
