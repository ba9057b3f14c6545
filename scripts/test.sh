#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the normal build, the build with
# AddressSanitizer and UndefinedBehaviorSanitizer, and a short run of each fuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc)
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CTEST_OUTPUT_ON_FAILURE=1
# No sound card on build machines: OpenAL's null device keeps timing.
export ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-null}"

echo "== release build and tests"
# The options are given in full: scripts/run.sh configures the same folder without tests.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTANKS_TESTS=ON -DTANKS_BENCH=ON > /dev/null
ninja -C build/release -j "$jobs"
ctest --test-dir build/release -j "$jobs" --timeout 600 --no-tests=error

echo "== sanitizer build and tests"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTANKS_SANITIZE=ON -DTANKS_TESTS=ON -DTANKS_BENCH=OFF \
    > /dev/null
ninja -C build/asan -j "$jobs"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir build/asan -j "$jobs" --timeout 900 --no-tests=error

echo "== fuzzing the content loader, the input script and configuration, recordings and the store file"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTANKS_FUZZ=ON \
    -DTANKS_TESTS=OFF -DTANKS_BENCH=OFF > /dev/null
ninja -C build/fuzz -j "$jobs" fuzz_content_loader fuzz_input_script fuzz_input_config fuzz_recording fuzz_store_file
# Seeds: the game's scenes and templates, the fuzzer's own (fuzz/corpus, which use the templates of
# fuzz/content) and the hostile files that once broke the loader. 64 KB holds every seed whole and
# nesting far past the loader's limit.
mkdir -p build/fuzz/corpus build/fuzz/seeds
find content/scenes content/templates -name '*.json' -exec cp {} build/fuzz/seeds/ \;
LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp" \
    build/fuzz/fuzz/fuzz_content_loader -max_total_time="${FUZZ_SECONDS:-60}" -max_len=65536 \
    -dict=fuzz/json.dict build/fuzz/corpus build/fuzz/seeds fuzz/corpus fuzz/regressions/scenes 2>&1 | tail -n 3
# The smaller readers get a shorter run each; their seeds are in fuzz/seeds/NAME and the inputs that once
# broke them in fuzz/regressions/NAME.
for target in input_script input_config recording store_file; do
    dict=()
    case $target in
        input_config) dict=(-dict=fuzz/json.dict) ;;
        recording) dict=(-dict=fuzz/recording.dict) ;;
    esac
    mkdir -p "build/fuzz/corpus_$target" "fuzz/regressions/$target"
    LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp" \
        "build/fuzz/fuzz/fuzz_$target" -max_total_time="${FUZZ_SECONDS_EACH:-20}" "${dict[@]}" \
        "build/fuzz/corpus_$target" "fuzz/seeds/$target" "fuzz/regressions/$target" 2>&1 | tail -n 1
done
echo "fuzzing: done, no crash"
