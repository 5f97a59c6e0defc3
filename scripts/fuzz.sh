#!/usr/bin/env bash
# Builds a libFuzzer target in its own clang tree (build/fuzz, AddressSanitizer and
# UndefinedBehaviorSanitizer on, every target instrumented for coverage) and runs it.
#   scripts/fuzz.sh json 60                fuzz the JSON reader for 60 seconds
#   scripts/fuzz.sh analytics-thrift 60    fuzz the analytics message readers
#   scripts/fuzz.sh analytics-json 60      fuzz the analytics client's JSON reader
# Extra arguments after the seconds go to libFuzzer (for example -jobs=4). The corpus grows in
# build/fuzz/corpus/<library>; a crash leaves its input in build/fuzz/crashes/<library>.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

library=${1:?usage: scripts/fuzz.sh <library> [seconds] [libFuzzer options...]}
seconds=${2:-60}
shift $(($# < 2 ? $# : 2))

# Seeds are written with printf's format: '%s' takes them as they stand, '%b' expands their
# backslash escapes (for binary seeds).
seed_format='%s'
case "$library" in
json)
    target=json_reader_fuzz
    folder=Libs/Json
    dictionary=Libs/Json/fuzz/json.dict
    seeds=('{"status":0,"msg":"ok","temp":36.5}'
        '[true,false,null,-0.0,1e127,12345678901234567890,"a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00"]'
        '{"a":{"b":[[],{}]},"a":1}')
    ;;
analytics-thrift)
    target=analytics_thrift_fuzz
    folder=analytics
    dictionary=analytics/fuzz/thrift.dict
    seed_format='%b'
    # An accepted reply with an imprint, an identity history, and an unknown nested field.
    seeds=('\x08\x00\x01\x00\x00\x00\x01\x0b\x00\x02\x00\x00\x00\x02ok\x0c\x00\x03\x0d\x00\x01\x0b\x0c\x00\x00\x00\x01\x00\x00\x00\x05codex\x0b\x00\x01\x00\x00\x00\x011\x0a\x00\x02\x00\x00\x00\x00\x00\x00\x00\x04\x0b\x00\x03\x00\x00\x00\x01g\x00\x08\x00\x02\x00\x00\x00\x03\x0b\x00\x03\x00\x00\x00\x01c\x00\x00'
        '\x0d\x00\x01\x0b\x0c\x00\x00\x00\x01\x00\x00\x00\x02mc\x0b\x00\x01\x00\x00\x00\x01a\x0a\x00\x02\x00\x00\x00\x00\x00\x00\x00\x08\x08\x00\x03\x00\x00\x00\x01\x00\x0f\x00\x02\x0c\x00\x00\x00\x01\x0b\x00\x01\x00\x00\x00\x02mc\x0b\x00\x03\x00\x00\x00\x01b\x00\x0b\x00\x03\x00\x00\x00\x08checksum\x00'
        '\x0c\x00\x09\x0f\x00\x01\x0d\x00\x00\x00\x01\x0b\x08\x00\x00\x00\x00\x00\x08\x00\x01\xff\xff\xff\xff\x00')
    ;;
analytics-json)
    target=analytics_json_fuzz
    folder=analytics
    dictionary=analytics/fuzz/json.dict
    seeds=('{"status":0,"count":1,"ad_urls":["http://ad.trackle.example/1.png"]}'
        '[true,false,null,-0.1e+5,1E-3,"a\"\\\/\b\f\n\r\t\u00e9\ud834\udd1e"]'
        '{"a":{"b":[[],{}]},"a":1}')
    ;;
*) echo "fuzz.sh: no fuzz target for '$library'" >&2; exit 2 ;;
esac

command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ is needed" >&2; exit 2; }

build=build/fuzz
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
if [ ! -f "$build/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DQUORVANE_FUZZ=ON -DQUORVANE_BENCH=OFF \
        -DCMAKE_C_FLAGS="-O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link $sanitizers" \
        -DCMAKE_CXX_FLAGS="-O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link $sanitizers" \
        -DCMAKE_EXE_LINKER_FLAGS="$sanitizers"
fi
cmake --build "$build" --target "$target"

corpus="$build/corpus/$library"
crashes="$build/crashes/$library"
mkdir -p "$corpus" "$crashes"
for i in "${!seeds[@]}"; do
    printf "$seed_format" "${seeds[$i]}" >"$corpus/seed-$i"
done

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
exec "$build/$folder/$target" -max_total_time="$seconds" -dict="$dictionary" \
    -artifact_prefix="$crashes/" -print_final_stats=1 "$@" "$corpus"
