# OLMA: the two set-up commands are `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: run test build deps deps-test configure bench clean sanitize clang-test fuzz screenshots format-check package

# `make run` installs only what building and running need; `make test` adds the test tools and
# configures again, so that the tests left out of a build without them are built.
run: deps build
	cd $(BUILD_DIR) && ./olma

test: deps-test configure
	cmake -S . -B $(BUILD_DIR) >/dev/null
	cmake --build $(BUILD_DIR) -j $(JOBS)
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

configure:
	@test -f $(BUILD_DIR)/CMakeCache.txt || cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOLMA_WERROR=ON

deps:
	@./scripts/install-deps.sh

deps-test:
	@./scripts/install-deps.sh --test

# The Debian packages build/olma_VERSION_ARCH.deb (the terminal program) and
# build/olma-window_VERSION_ARCH.deb (the window display); install them with
# `apt-get install ./build/olma_*.deb ./build/olma-window_*.deb`.
package: deps build
	@./scripts/install-deps.sh dpkg-dev file
	cd $(BUILD_DIR) && cpack -G DEB

# Every C++ file of ours as clang-format (.clang-format) has it; CI runs this.
format-check:
	@./scripts/install-deps.sh clang-format
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

# Unit tests built and run with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps-test
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DOLMA_WERROR=ON -DOLMA_SANITIZE=ON -DOLMA_BENCH=OFF -DOLMA_E2E=OFF
	cmake --build build-asan -j $(JOBS)
	cd build-asan && OLMA_SOAK_KEYS=20000 ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS) -L unit

# The program and the unit tests built by clang as well, warnings as errors, in a build folder of
# their own: what g++ lets through, clang may not.
clang-test: deps-test
	@./scripts/install-deps.sh clang
	CC=clang CXX=clang++ cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOLMA_WERROR=ON -DOLMA_BENCH=OFF -DOLMA_E2E=OFF
	cmake --build build-clang -j $(JOBS)
	cd build-clang && ctest --output-on-failure -j $(JOBS) -L unit

# Coverage-guided fuzzing of the key decoder, the data-file command, the data-file reader's items,
# the help-file loader and the menu-definition parser, each for FUZZ_SECONDS; new inputs are kept in build-fuzz/corpus.
FUZZ_SECONDS ?= 600
FUZZ_TARGETS = key_decoder data_files field_reader help_file menu_definition
fuzz:
	@./scripts/install-deps.sh --test clang libclang-rt-14-dev
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOLMA_WERROR=ON -DOLMA_FUZZ=ON \
	  -DOLMA_BENCH=OFF -DOLMA_E2E=OFF -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
	cmake --build build-fuzz -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p build-fuzz/corpus/$$t; \
	  echo "== fuzzing $$t for $(FUZZ_SECONDS) s"; \
	  build-fuzz/tests/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 -timeout=10 \
	    -print_final_stats=1 build-fuzz/corpus/$$t tests/fuzz/corpus/$$t || exit 1; \
	done

# Builds the program and the benchmarks with optimisation (a Release or RelWithDebInfo build is
# kept, anything else becomes RelWithDebInfo), runs them and prints one table; gnuplot times the
# same surface for comparison.
bench:
	@./scripts/install-deps.sh --test gnuplot-nox time
	@type=$$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' $(BUILD_DIR)/CMakeCache.txt 2>/dev/null); \
	case "$$type" in Release|RelWithDebInfo) ;; *) type=RelWithDebInfo ;; esac; \
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$$type -DOLMA_BENCH=ON -DOLMA_SANITIZE=OFF >/dev/null
	cmake --build $(BUILD_DIR) -j $(JOBS) --target olma olma_floor_pipeline $(basename $(notdir $(wildcard bench/bench_*.cpp)))
	/usr/bin/python3 scripts/bench_report.py $(BUILD_DIR)

# The README's pictures in docs/: the program in xterm, xterm -ti vt340 and tmux under Xvfb.
screenshots: deps-test build
	/usr/bin/python3 scripts/screenshots.py $(BUILD_DIR) docs

clean:
	rm -rf $(BUILD_DIR) build-asan build-clang
