#!/usr/bin/env bash
# Starts nginx (bench/http/nginx.conf) on two free loopback ports with the
# files and the certificate it serves made here, runs the benchmark driver
# against it, and stops nginx again:
#   bench/http/run_peer.sh DRIVER [rounds]
# nginx is pinned to the CPUs VRK_BENCH_PEER_CPUS names (default 4-7), the
# driver to VRK_BENCH_CPUS (default 0-3).
set -euo pipefail
driver=$1
shift
dir=$(mktemp -d /tmp/vrk_http_bench.XXXXXX)
cleanup() {
  if [ -f "$dir/nginx.pid" ]; then kill "$(cat "$dir/nginx.pid")" 2>/dev/null || true; fi
  sleep 0.5
  rm -rf "$dir"
}
trap cleanup EXIT
source bench/peer_ports.sh
port=$(free_port)
tls=$(free_port)
while [ "$tls" = "$port" ]; do tls=$(free_port); done
mkdir -p "$dir/www"
head -c 1024 /dev/urandom > "$dir/www/1k"
head -c 8388608 /dev/urandom > "$dir/www/8m"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$dir/key.pem" \
  -out "$dir/cert.pem" -days 2 -subj /CN=localhost -addext subjectAltName=IP:127.0.0.1 2>/dev/null
sed -e "s#@DIR@#$dir#g" -e "s#@PORT@#$port#g" -e "s#@TLSPORT@#$tls#g" bench/http/nginx.conf > "$dir/nginx.conf"
taskset -c "${VRK_BENCH_PEER_CPUS:-4-7}" nginx -c "$dir/nginx.conf" &
wait_listening "$port" "$tls"
taskset -c "${VRK_BENCH_CPUS:-0-3}" "$driver" "http://127.0.0.1:$port" "https://127.0.0.1:$tls" "$dir/cert.pem" "$@"
