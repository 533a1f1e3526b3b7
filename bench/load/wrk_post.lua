-- One JSON-RPC POST per request; the body comes from VRK_BODY. Each server
-- closes the connection after its answer, so every request takes a new one.
wrk.method = "POST"
wrk.body = os.getenv("VRK_BODY")
wrk.headers["Content-Type"] = "application/json"
wrk.headers["Accept"] = "application/json, text/event-stream"
wrk.headers["Connection"] = "close"

done = function(summary, latency, requests)
  local e = summary.errors
  io.write(string.format("VRK_RESULT %d %d %d %d %d\n", summary.requests, summary.duration,
    latency:percentile(50), latency:percentile(99),
    e.connect + e.read + e.write + e.timeout + e.status))
end
