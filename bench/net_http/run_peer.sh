#!/usr/bin/env bash
# Makes the served files, starts nginx (bench/net_http/nginx.conf) and our
# file server (the driver's "serve" mode) on free loopback ports, runs the
# driver's measurements against both, and stops them again:
#   bench/net_http/run_peer.sh DRIVER [rounds]
# Both servers are pinned to the CPUs VRK_BENCH_PEER_CPUS names (default
# 4-7), the clients (the driver, wrk) to VRK_BENCH_CPUS (default 0-3).
set -euo pipefail
driver=$1
shift
dir=$(mktemp -d /tmp/vrk_net_http_bench.XXXXXX)
ours_pid=
cleanup() {
  if [ -f "$dir/nginx.pid" ]; then kill "$(cat "$dir/nginx.pid")" 2>/dev/null || true; fi
  if [ -n "$ours_pid" ]; then kill "$ours_pid" 2>/dev/null || true; fi
  sleep 0.5
  rm -rf "$dir"
}
trap cleanup EXIT
source bench/peer_ports.sh
port=$(free_port)
ours=$(free_port)
while [ "$ours" = "$port" ]; do ours=$(free_port); done
mkdir -p "$dir/www"
head -c 16384 /dev/urandom > "$dir/www/16k"
head -c 134217728 /dev/urandom > "$dir/www/128m"
sed -e "s#@DIR@#$dir#g" -e "s#@PORT@#$port#g" bench/net_http/nginx.conf > "$dir/nginx.conf"
taskset -c "${VRK_BENCH_PEER_CPUS:-4-7}" nginx -c "$dir/nginx.conf" &
taskset -c "${VRK_BENCH_PEER_CPUS:-4-7}" "$driver" serve "$ours" "$dir/www" &
ours_pid=$!
wait_listening "$port" "$ours"
taskset -c "${VRK_BENCH_CPUS:-0-3}" "$driver" measure "http://127.0.0.1:$port" "http://127.0.0.1:$ours" "$@"
