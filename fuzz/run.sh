#!/usr/bin/env bash
# Builds the fuzz targets with clang (coverage, address and undefined-behaviour sanitizers) in
# their own build folder and runs each for SECONDS, all at once, one process (one core) each.
#
#   fuzz/run.sh SECONDS [TARGET...]     targets: snapshot multipart request bundle store_row console text
#
# Each target keeps its corpus in BUILD/fuzz/corpus/TARGET (seeded from fuzz/seeds/TARGET, so a
# later run goes on from where this one stopped), its log in BUILD/fuzz/logs/TARGET.log and any
# input that crashed, leaked, hung or ran out of memory in BUILD/fuzz/findings/TARGET/. A finding
# stops that target. Prints executions, executions per second and findings per target; exits 1
# when there were findings. KAVREL_FUZZ_BUILD_DIR (default build-fuzz) moves the build folder;
# KAVREL_FUZZ_ARGS adds libFuzzer options.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${KAVREL_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
ALL_TARGETS=(snapshot multipart request bundle store_row console text packet)

usage() {
    echo "usage: fuzz/run.sh SECONDS [TARGET...]   (targets: ${ALL_TARGETS[*]})" >&2
    exit 2
}

[ $# -ge 1 ] || usage
SECONDS_EACH="$1"
shift
[[ "$SECONDS_EACH" =~ ^[1-9][0-9]*$ ]] || usage
TARGETS=("$@")
[ ${#TARGETS[@]} -gt 0 ] || TARGETS=("${ALL_TARGETS[@]}")
for t in "${TARGETS[@]}"; do
    [[ " ${ALL_TARGETS[*]} " == *" $t "* ]] || { echo "fuzz/run.sh: unknown target '$t'" >&2; usage; }
done

if ! command -v clang++ >/dev/null; then
    echo "fuzz/run.sh: clang++ is missing; scripts/setup.sh installs it" >&2
    exit 1
fi

if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DKAVREL_FUZZ=ON -DKAVREL_TESTS=OFF -DKAVREL_BENCH=OFF >/dev/null
fi
if ! cmake --build "$BUILD_DIR" -j "${KAVREL_JOBS:-$(nproc)}" --target "${TARGETS[@]/#/fuzz_}" \
    >"$BUILD_DIR/fuzz-build.log" 2>&1; then
    tail -n 40 "$BUILD_DIR/fuzz-build.log" >&2
    echo "fuzz/run.sh: build failed; the whole output is in $BUILD_DIR/fuzz-build.log" >&2
    exit 1
fi

WORK="$BUILD_DIR/fuzz"
mkdir -p "$WORK/logs"
# Sanitizer reports name the source line; a report stops the run so the input is kept.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

START="$(date +%s)"
pids=()
for t in "${TARGETS[@]}"; do
    corpus="$WORK/corpus/$t"
    findings="$WORK/findings/$t"
    mkdir -p "$corpus" "$findings"
    cp -n "$ROOT/fuzz/seeds/$t/"* "$corpus/" 2>/dev/null || true
    # The words of the format help the mutations past comparisons they rarely guess.
    dict=()
    [ -f "$ROOT/fuzz/dicts/$t.dict" ] && dict=(-dict="$ROOT/fuzz/dicts/$t.dict")
    # libFuzzer keeps inputs to 4 KB unless told; the service's framing matters most at its
    # 16 KB header (and trailer) limit and its 1 MiB default body limit, so its inputs go past both.
    len=()
    [ "$t" = request ] && len=(-max_len=$((1024 * 1024 + 64 * 1024)))
    # libFuzzer runs one input at a time in one process: one core per target.
    # shellcheck disable=SC2086
    "$BUILD_DIR/fuzz/fuzz_$t" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$findings/" "${dict[@]}" "${len[@]}" ${KAVREL_FUZZ_ARGS:-} \
        "$corpus" \
        >"$WORK/logs/$t.log" 2>&1 &
    pids+=($!)
done

stop() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
}
trap stop INT TERM
for p in "${pids[@]}"; do wait "$p" || true; done
trap - INT TERM
# A target removes its scratch folder when it exits normally; a finding, a timeout or an
# interrupt ends it at once, so what it left is removed here.
for p in "${pids[@]}"; do
    wait "$p" 2>/dev/null || true  # one the interrupt's trap stopped waiting for
    rm -rf /dev/shm/kavrel-fuzz-*-"$p" "${TMPDIR:-/tmp}"/kavrel-fuzz-*-"$p"
done

final_stat() {  # final_stat LOG NAME: a libFuzzer final statistic, 0 when the run printed none
    local v
    v="$(sed -n "s/^stat::$2: *\([0-9]*\).*/\1/p" "$1" | tail -n 1)"
    echo "${v:-0}"
}

total=0
printf '%-10s %8s %14s %10s %8s %9s\n' target seconds executions exec/s corpus findings
for t in "${TARGETS[@]}"; do
    log="$WORK/logs/$t.log"
    found=$(find "$WORK/findings/$t" -type f -newermt "@$START" | wc -l)
    total=$((total + found))
    runs="$(final_stat "$log" number_of_executed_units)"
    rate="$(final_stat "$log" average_exec_per_sec)"
    if [ "$runs" = 0 ]; then
        # Stopped on a finding: the last progress line has the count and the rate.
        last="$(grep -E '^#[0-9]+[[:space:]].*exec/s: [0-9]+' "$log" | tail -n 1)"
        runs="$(sed -n 's/^#\([0-9]*\).*/\1/p' <<<"$last")"
        rate="$(sed -n 's/.*exec\/s: \([0-9]*\).*/\1/p' <<<"$last")"
        runs="${runs:-0}" rate="${rate:-0}"
    fi
    # A run that stopped on a finding prints no "Done" line; its time follows from the rate.
    secs="$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -n 1)"
    [ -n "$secs" ] || secs=$((rate > 0 ? runs / rate : 0))
    printf '%-10s %8s %14s %10s %8s %9s\n' "$t" "$secs" "$runs" "$rate" \
        "$(find "$WORK/corpus/$t" -type f | wc -l)" "$found"
done
if [ "$total" -gt 0 ]; then
    echo "findings: inputs in $WORK/findings/TARGET/, reports in $WORK/logs/TARGET.log"
    for t in "${TARGETS[@]}"; do
        find "$WORK/findings/$t" -type f -newermt "@$START" | sed "s|^|  $t: |"
        grep -E -m 3 '^==[0-9]+==ERROR|^SUMMARY|runtime error|deadly signal|uncaught exception' \
            "$WORK/logs/$t.log" | sed "s|^|    |" || true
    done
    exit 1
fi
