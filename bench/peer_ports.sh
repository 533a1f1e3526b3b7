# Shared by the benchmark scripts that start loopback peers (sourced):
# free_port prints a loopback port nobody listens on right now;
# wait_listening PORT... waits (at most 5 s) until each port takes a
# connection.
free_port() {
  local p
  while :; do
    p=$((20000 + RANDOM % 30000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then echo "$p"; return; fi
  done
}
wait_listening() {
  local p
  for _ in $(seq 100); do
    for p in "$@"; do
      if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then sleep 0.05; continue 2; fi
    done
    return 0
  done
}
