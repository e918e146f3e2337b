#!/usr/bin/env bash
# Uploads 1,000 files of 20 KB and one file of 200 MB to a local pyftpdlib server, once with
# TFtpClient (active and passive, with the design's 100 ms close delay and without it) and once
# with curl -T over one connection, and prints files per second and MB/s with the ratios.
# Usage: bench/ftp_upload_vs_curl.sh [build-dir]   (default build/bench, Release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
tools/install-deps --with-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVISTREL_BENCH=ON -DVISTREL_GUI=OFF >/dev/null
cmake --build "$build" --target bench_ftp_upload >/dev/null
driver="$build/bench/bench_ftp_upload"

work=$(mktemp -d)
server_pid=
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/root" "$work/small" "$work/big"
for i in $(seq -w 1 1000); do head -c 20480 /dev/urandom > "$work/small/f$i.bin"; done
head -c $((200 * 1024 * 1024)) /dev/urandom > "$work/big/big.bin"

coproc SERVER { exec /usr/bin/python3 tests/ftp_integration/ftp_server.py "$work/root"; }
server_pid=$SERVER_PID
read -r port <&"${SERVER[0]}"

now() { date +%s.%N; }
report() { # name files seconds bytes
    awk -v n="$1" -v f="$2" -v s="$3" -v b="$4" \
        'BEGIN { printf "%-34s %6d files %8.2f s %9.1f files/s %8.1f MB/s\n", n, f, s, f / s, b / 1048576 / s }'
}
run_vistrel() { # name mode delay dir
    local out
    out=$("$driver" "$port" "$2" "$3" "$4"/*)
    rm -f "$work/root"/*
    set -- "$1" $out
    report "$1" "$2" "$3" "$4"
    echo "$3" >"$work/last"
}
run_curl() { # name dir glob files bytes [curl options]
    local name=$1 dir=$2 glob=$3 files=$4 bytes=$5
    shift 5
    local start end
    start=$(now)
    curl -s -S "$@" -T "$dir/$glob" "ftp://alice:secret@127.0.0.1:$port/"
    end=$(now)
    rm -f "$work/root"/*
    local seconds
    seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
    report "$name" "$files" "$seconds" "$bytes"
    echo "$seconds" >"$work/last"
}

small_bytes=$((1000 * 20480))
big_bytes=$((200 * 1024 * 1024))
echo "1,000 files of 20 KB"
run_curl "curl -T (passive)" "$work/small" "f[0001-1000].bin" 1000 "$small_bytes"; curl_small=$(cat "$work/last")
run_curl "curl -T (active)" "$work/small" "f[0001-1000].bin" 1000 "$small_bytes" --ftp-port -
run_vistrel "TFtpClient passive, 100 ms delay" passive 100 "$work/small"; ours_small=$(cat "$work/last")
run_vistrel "TFtpClient active, 100 ms delay" active 100 "$work/small"
run_vistrel "TFtpClient passive, no delay" passive 0 "$work/small"; ours_small_nodelay=$(cat "$work/last")
run_vistrel "TFtpClient active, no delay" active 0 "$work/small"
echo "one file of 200 MB"
run_curl "curl -T (passive)" "$work/big" "big.bin" 1 "$big_bytes"; curl_big=$(cat "$work/last")
run_vistrel "TFtpClient passive" passive 100 "$work/big"; ours_big=$(cat "$work/last")
run_vistrel "TFtpClient active" active 100 "$work/big"
awk -v cs="$curl_small" -v os="$ours_small" -v on="$ours_small_nodelay" -v cb="$curl_big" -v ob="$ours_big" 'BEGIN {
    printf "\nfiles/s  TFtpClient / curl: %.2f (100 ms delay), %.2f (no delay)\n", cs / os, cs / on
    printf "MB/s     TFtpClient / curl: %.2f (200 MB file)\n", cb / ob }'
