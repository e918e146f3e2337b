#!/usr/bin/env bash
# Uploads 1,000 files of 20 KB and one file of 200 MB to a local pyftpdlib server with TFtpClient
# (passive and active), with curl -T and with lftp (mirror -R, put), each three times over one
# connection, and prints the medians in files per second and MB/s with the ratios against curl
# and lftp. Usage: bench/ftp_upload_vs_curl.sh [build-dir] [runs]   (default build/bench, 3)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
runs=${2:-3}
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
for i in $(seq -w 1 1000); do head -c 20480 /dev/urandom >"$work/small/f$i.bin"; done
head -c $((200 * 1024 * 1024)) /dev/urandom >"$work/big/big.bin"

coproc SERVER { exec /usr/bin/python3 tests/ftp_integration/ftp_server.py "$work/root"; }
server_pid=$SERVER_PID
read -r port <&"${SERVER[0]}"

now() { date +%s.%N; }
clean_root() { rm -rf "$work/root"/* "$work/root"/.[!.]* 2>/dev/null || true; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# One way of uploading, run $runs times: prints the median seconds.
time_runs() { # command...
    for _ in $(seq "$runs"); do
        clean_root
        local start end
        start=$(now)
        "$@" >/dev/null
        end=$(now)
        awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
    done | median
}
ours() { "$driver" "$port" "$1" 0 "$2"/*; }
with_curl() { curl -s -S "${@:3}" -T "$1/$2" "ftp://alice:secret@127.0.0.1:$port/"; }
with_lftp() { lftp -u alice,secret -p "$port" -e "set ftp:passive-mode $1; set cmd:parallel 1; $2; quit" 127.0.0.1; }

report() { # name files bytes seconds
    awk -v n="$1" -v f="$2" -v b="$3" -v s="$4" \
        'BEGIN { printf "%-26s %6d files  median %7.2f s  %8.1f files/s  %7.1f MB/s\n", n, f, s, f / s, b / 1048576 / s }'
}

small_bytes=$((1000 * 20480))
big_bytes=$((200 * 1024 * 1024))
echo "1,000 files of 20 KB, median of $runs"
curl_small=$(time_runs with_curl "$work/small" "f[0001-1000].bin")
report "curl -T (passive)" 1000 "$small_bytes" "$curl_small"
lftp_small=$(time_runs with_lftp on "mirror -R --no-perms $work/small /")
report "lftp mirror -R (passive)" 1000 "$small_bytes" "$lftp_small"
ours_small=$(time_runs ours passive "$work/small")
report "TFtpClient passive" 1000 "$small_bytes" "$ours_small"
ours_small_active=$(time_runs ours active "$work/small")
report "TFtpClient active" 1000 "$small_bytes" "$ours_small_active"
echo "one file of 200 MB, median of $runs"
curl_big=$(time_runs with_curl "$work/big" "big.bin")
report "curl -T (passive)" 1 "$big_bytes" "$curl_big"
lftp_big=$(time_runs with_lftp on "put $work/big/big.bin")
report "lftp put (passive)" 1 "$big_bytes" "$lftp_big"
ours_big=$(time_runs ours passive "$work/big")
report "TFtpClient passive" 1 "$big_bytes" "$ours_big"
ours_big_active=$(time_runs ours active "$work/big")
report "TFtpClient active" 1 "$big_bytes" "$ours_big_active"
awk -v cs="$curl_small" -v ls="$lftp_small" -v os="$ours_small" -v cb="$curl_big" -v lb="$lftp_big" -v ob="$ours_big" 'BEGIN {
    printf "\nfiles/s  TFtpClient / curl: %.2f   TFtpClient / lftp: %.2f   (1,000 small files)\n", cs / os, ls / os
    printf "MB/s     TFtpClient / curl: %.2f   TFtpClient / lftp: %.2f   (200 MB file)\n", cb / ob, lb / ob }'
