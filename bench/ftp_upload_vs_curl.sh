#!/usr/bin/env bash
# Uploads 1,000 files of 20 KB and one file of 200 MB to a local pyftpdlib server with TFtpClient
# (passive and active), with curl -T and with lftp (mirror -R, put), each over one connection in
# interleaved rounds, and prints the medians in files per second and MB/s with the ratios against
# curl and lftp. Usage: bench/ftp_upload_vs_curl.sh [build-dir] [runs]   (default build/bench, 3)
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

# One run of one way of uploading: prints its seconds.
time_once() { # command...
    clean_root
    local start end
    start=$(now)
    "$@" >/dev/null
    end=$(now)
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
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
# Interleaved: every round runs each way once, so a busy moment of the machine hits all of them.
declare -A seconds
for _ in $(seq "$runs"); do
    seconds[curl_small]+="$(time_once with_curl "$work/small" "f[0001-1000].bin") "
    seconds[lftp_small]+="$(time_once with_lftp on "mirror -R --no-perms $work/small /") "
    seconds[ours_small]+="$(time_once ours passive "$work/small") "
    seconds[ours_small_active]+="$(time_once ours active "$work/small") "
    seconds[curl_big]+="$(time_once with_curl "$work/big" "big.bin") "
    seconds[lftp_big]+="$(time_once with_lftp on "put $work/big/big.bin") "
    seconds[ours_big]+="$(time_once ours passive "$work/big") "
    seconds[ours_big_active]+="$(time_once ours active "$work/big") "
done
med() { echo "${seconds[$1]}" | tr ' ' '\n' | grep . | median; }
curl_small=$(med curl_small)
lftp_small=$(med lftp_small)
ours_small=$(med ours_small)
ours_small_active=$(med ours_small_active)
curl_big=$(med curl_big)
lftp_big=$(med lftp_big)
ours_big=$(med ours_big)
ours_big_active=$(med ours_big_active)
echo "1,000 files of 20 KB, median of $runs interleaved rounds"
report "curl -T (passive)" 1000 "$small_bytes" "$curl_small"
report "lftp mirror -R (passive)" 1000 "$small_bytes" "$lftp_small"
report "TFtpClient passive" 1000 "$small_bytes" "$ours_small"
report "TFtpClient active" 1000 "$small_bytes" "$ours_small_active"
echo "one file of 200 MB, median of $runs interleaved rounds"
report "curl -T (passive)" 1 "$big_bytes" "$curl_big"
report "lftp put (passive)" 1 "$big_bytes" "$lftp_big"
report "TFtpClient passive" 1 "$big_bytes" "$ours_big"
report "TFtpClient active" 1 "$big_bytes" "$ours_big_active"
awk -v cs="$curl_small" -v ls="$lftp_small" -v os="$ours_small" -v cb="$curl_big" -v lb="$lftp_big" -v ob="$ours_big" 'BEGIN {
    printf "\nfiles/s  TFtpClient / curl: %.2f   TFtpClient / lftp: %.2f   (1,000 small files)\n", cs / os, ls / os
    printf "MB/s     TFtpClient / curl: %.2f   TFtpClient / lftp: %.2f   (200 MB file)\n", cb / ob, lb / ob }'
