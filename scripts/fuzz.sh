#!/usr/bin/env bash
# Builds the libFuzzer targets in their own clang tree (build/fuzz, AddressSanitizer and
# UndefinedBehaviorSanitizer on, every target instrumented for coverage) and runs them.
#   scripts/fuzz.sh --list                 the targets, one a line, with what each reads
#   scripts/fuzz.sh json 60                fuzz the JSON reader for 60 seconds
#   scripts/fuzz.sh all 300                every target in turn, 300 seconds each, one line each
# Extra arguments after the seconds go to libFuzzer (for example -jobs=4). The corpus grows in
# build/fuzz/corpus/<name>; a finding leaves its input in build/fuzz/crashes/<name>. One input
# that runs past 1 s or allocates past 512 MiB is a finding, as a crash is.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

# name | target | folder of the target in the tree | dictionary ("" for none) | what it reads
targets=(
    "json|json_reader_fuzz|Libs/Json|Libs/Json/fuzz/json.dict|the JSON reader"
    "analytics-thrift|analytics_thrift_fuzz|analytics|analytics/fuzz/thrift.dict|the analytics message readers"
    "analytics-json|analytics_json_fuzz|analytics|analytics/fuzz/json.dict|the analytics client's JSON reader"
    "plist-binary|plist_binary_fuzz|platform/foundation||binary property lists"
    "plist-any|plist_any_fuzz|platform/foundation|platform/foundation/fuzz/plist.dict|property lists of any form"
    "unarchiver|unarchiver_fuzz|app|platform/foundation/fuzz/archive.dict|keyed archives with the app's classes"
    "http-message|http_message_fuzz|platform/cfnetwork|platform/cfnetwork/fuzz/http.dict|HTTP heads, challenges and cookies"
    "wav-amr|wav_amr_fuzz|chat|chat/fuzz/voice.dict|the chat's WAV and AMR files"
    "url|url_fuzz|platform/foundation|platform/foundation/fuzz/url.dict|URLs and references against a base"
    "dates|dates_fuzz|core|core/fuzz/dates.dict|dates through the formatter and the app's categories"
    "text-encodings|text_encodings_fuzz|platform/foundation||texts in every encoding offered"
    "script|script_fuzz|app|app/fuzz/script.dict|quorvane run scripts"
    "pac|pac_fuzz|platform/cfnetwork|platform/cfnetwork/fuzz/pac.dict|PAC scripts, under a time limit"
    "ntlm-challenge|ntlm_challenge_fuzz|platform/cfnetwork|platform/cfnetwork/fuzz/ntlm.dict|NTLM challenges and the answers made to them"
    "inflate|inflate_fuzz|Libs/WRHTTPRequest|Libs/WRHTTPRequest/fuzz/gzip.dict|gzip bodies, whole and in pieces"
    "analytics-cache|analytics_cache_fuzz|analytics|analytics/fuzz/cache.dict|the analytics cache and envelope files"
    "log-service|log_service_fuzz|devserver|devserver/fuzz/envelope.dict|the analytics stand-in's envelopes"
)

usage() {
    echo "usage: scripts/fuzz.sh <name|all> [seconds] [libFuzzer options...] | --list" >&2
    exit 2
}

field() { # field <entry> <index from 1>
    echo "$1" | cut -d'|' -f"$2"
}

entry_of() {
    local entry
    for entry in "${targets[@]}"; do
        if [ "$(field "$entry" 1)" = "$1" ]; then
            echo "$entry"
            return 0
        fi
    done
    return 1
}

[ $# -ge 1 ] || usage
if [ "$1" = "--list" ]; then
    for entry in "${targets[@]}"; do
        printf '%-16s %s\n' "$(field "$entry" 1)" "$(field "$entry" 5)"
    done
    exit 0
fi

name=$1
seconds=${2:-60}
shift $(($# < 2 ? $# : 2))
if [ "$name" != all ] && ! entry_of "$name" >/dev/null; then
    echo "fuzz.sh: no fuzz target for '$name' (scripts/fuzz.sh --list names them)" >&2
    exit 2
fi

command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ is needed" >&2; exit 2; }

build=build/fuzz
# Paths relative to the tree, so that clones and worktrees share the compiler cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$top}"
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
if [ ! -f "$build/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DQUORVANE_FUZZ=ON -DQUORVANE_BENCH=OFF \
        -DCMAKE_C_FLAGS="-O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link $sanitizers" \
        -DCMAKE_CXX_FLAGS="-O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link $sanitizers" \
        -DCMAKE_EXE_LINKER_FLAGS="$sanitizers"
fi

# A small quarantine: recycling the default one stalls a run for a second now and then, which
# the 1 s limit on one input would report as a hang.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:quarantine_size_mb=32}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# Seeds written by printf's format: '%s' takes them as they stand, '%b' expands their backslash
# escapes (for binary seeds). The other targets write their own seeds (made the way their
# readers' tests make inputs) into the folder QUORVANE_FUZZ_SEEDS names.
write_seeds() { # write_seeds <name> <corpus>
    local seed_format='%s' seeds=()
    case "$1" in
    json)
        seeds=('{"status":0,"msg":"ok","temp":36.5}'
            '[true,false,null,-0.0,1e127,12345678901234567890,"a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00"]'
            '{"a":{"b":[[],{}]},"a":1}')
        ;;
    analytics-thrift)
        seed_format='%b'
        # An accepted reply with an imprint, an identity history, and an unknown nested field.
        seeds=('\x08\x00\x01\x00\x00\x00\x01\x0b\x00\x02\x00\x00\x00\x02ok\x0c\x00\x03\x0d\x00\x01\x0b\x0c\x00\x00\x00\x01\x00\x00\x00\x05codex\x0b\x00\x01\x00\x00\x00\x011\x0a\x00\x02\x00\x00\x00\x00\x00\x00\x00\x04\x0b\x00\x03\x00\x00\x00\x01g\x00\x08\x00\x02\x00\x00\x00\x03\x0b\x00\x03\x00\x00\x00\x01c\x00\x00'
            '\x0d\x00\x01\x0b\x0c\x00\x00\x00\x01\x00\x00\x00\x02mc\x0b\x00\x01\x00\x00\x00\x01a\x0a\x00\x02\x00\x00\x00\x00\x00\x00\x00\x08\x08\x00\x03\x00\x00\x00\x01\x00\x0f\x00\x02\x0c\x00\x00\x00\x01\x0b\x00\x01\x00\x00\x00\x02mc\x0b\x00\x03\x00\x00\x00\x01b\x00\x0b\x00\x03\x00\x00\x00\x08checksum\x00'
            '\x0c\x00\x09\x0f\x00\x01\x0d\x00\x00\x00\x01\x0b\x08\x00\x00\x00\x00\x00\x08\x00\x01\xff\xff\xff\xff\x00')
        ;;
    analytics-json)
        seeds=('{"status":0,"count":1,"ad_urls":["http://ad.trackle.example/1.png"]}'
            '[true,false,null,-0.1e+5,1E-3,"a\"\\\/\b\f\n\r\t\u00e9\ud834\udd1e"]'
            '{"a":{"b":[[],{}]},"a":1}')
        ;;
    esac
    local i
    for i in "${!seeds[@]}"; do
        printf "$seed_format" "${seeds[$i]}" >"$2/seed-$i"
    done
}

# run_one <name> <seconds> [libFuzzer options...]: fuzzes one target; its log in
# build/fuzz/logs/<name>.log. Exits as libFuzzer does (non-zero on a finding).
run_one() {
    local name=$1 seconds=$2
    shift 2
    local entry target folder dictionary
    entry=$(entry_of "$name")
    target=$(field "$entry" 2)
    folder=$(field "$entry" 3)
    dictionary=$(field "$entry" 4)
    cmake --build "$build" --target "$target" >"$build/logs/$name.build.log" 2>&1 || {
        cat "$build/logs/$name.build.log" >&2
        return 2
    }
    local corpus="$build/corpus/$name" crashes="$build/crashes/$name"
    mkdir -p "$corpus" "$crashes"
    write_seeds "$name" "$corpus"
    local options=(-max_total_time="$seconds" -timeout=1 -malloc_limit_mb=512 -rss_limit_mb=2560
        -artifact_prefix="$crashes/" -print_final_stats=1)
    [ -z "$dictionary" ] || options+=(-dict="$dictionary")
    QUORVANE_FUZZ_SEEDS="$corpus" "$build/$folder/$target" "${options[@]}" "$@" "$corpus"
}

mkdir -p "$build/logs"
if [ "$name" != all ]; then
    run_one "$name" "$seconds" "$@" 2>&1 | tee "$build/logs/$name.log"
    exit "${PIPESTATUS[0]}"
fi

# Every target in turn; one line each: runs, coverage (edges), findings.
failed=0
for entry in "${targets[@]}"; do
    name=$(field "$entry" 1)
    status=0
    touch "$build/logs/$name.start"
    run_one "$name" "$seconds" "$@" >"$build/logs/$name.log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$name.log" | tail -1)
    coverage=$(grep -aoE '(DONE|pulse|NEW|REDUCE|INITED) +cov: [0-9]+' "$build/logs/$name.log" |
        tail -1 | grep -oE '[0-9]+$' || true)
    findings=$(find "$build/crashes/$name" -type f -newer "$build/logs/$name.start" 2>/dev/null |
        wc -l)
    if [ "$status" -eq 0 ]; then
        verdict=ok
    else
        verdict="FAILED (exit $status, log $build/logs/$name.log)"
        failed=1
    fi
    printf '%-16s runs %-10s coverage %-6s findings %-3s %s\n' "$name" "${runs:-0}" \
        "${coverage:-0}" "$findings" "$verdict"
done
exit "$failed"
