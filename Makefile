# Front door. `make example` runs the shipped example point; `make test` builds and runs every test
# (with AddressSanitizer, UndefinedBehaviorSanitizer and bounds-checked arrays).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
MAKEFLAGS += --no-print-directory

.PHONY: all release test season-checks coverage baselines example bench clean

all: release

release:
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DZIRTA_TESTS=OFF
	cmake --build build/release -j $(JOBS)

test:
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DZIRTA_SANITIZE=ON -DZIRTA_BOUNDS=ON
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS)

# Whole-season checks: the example's season (examples/col-de-porte) record by record, bare, under short
# grass and under the forest, from a release build of the checks (minutes, not part of `make test`).
season-checks:
	cmake -S . -B build/season -DCMAKE_BUILD_TYPE=Release -DZIRTA_TESTS=ON
	cmake --build build/season -j $(JOBS) --target zirta_season_checks
	cd build/season && ./zirta_season_checks

# What `make test` never runs: the suite from a build with gcov counters (its own folder, unoptimised, no
# sanitizers), then the functions and lines of src/ and app/ it reached and each function it never called.
coverage:
	cmake -S . -B build/coverage -DCMAKE_BUILD_TYPE=Debug -DZIRTA_BOUNDS=ON -DZIRTA_COVERAGE=ON
	cmake --build build/coverage -j $(JOBS)
	find build/coverage -name '*.gcda' -delete
	cd build/coverage && ctest --output-on-failure -j $(JOBS); rc=$$?; \
	  python3 ../../tests/coverage/uncalled.py . ../..; exit $$rc

# Writes the exact-output baselines (tests/baselines) anew from the current program: review the diff,
# and commit a change of results on its own, saying why the results changed.
baselines:
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DZIRTA_SANITIZE=ON -DZIRTA_BOUNDS=ON
	cmake --build build/test -j $(JOBS) --target zirta_tests
	cd build/test && ZIRTA_UPDATE_BASELINES=1 ASAN_OPTIONS=detect_leaks=0 ./zirta_tests --gtest_filter='Cases/Baselines.*'
	git status --short tests/baselines

example: release
	@if [ -x examples/run_example.sh ]; then examples/run_example.sh build/release/zirta; \
	else echo "no example point is shipped yet"; fi

bench: release
	@if [ -x bench/run_bench.sh ]; then bench/run_bench.sh build/release/zirta; \
	else echo "no benchmark yet"; fi

clean:
	rm -rf build
