// Load benchmark: requests per second and p50/p99 latency of initialize,
// tools/list and a tools/call of the assistant at 1, 8 and 64 concurrent
// connections, for the server program and, in the same run, for a minimal
// server on the official TypeScript SDK that answers with the same tool list.
// Usage: node load.mjs SERVER_PROGRAM   (VRK_LOAD_SECONDS per case, default 5)
import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { freePort, startServer } from '../../tests/interop/server_fixture.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
const seconds = Number(process.env.VRK_LOAD_SECONDS || 5);
const bodies = {
  initialize: { jsonrpc: '2.0', id: 1, method: 'initialize',
    params: { protocolVersion: '2024-11-05', capabilities: {}, clientInfo: { name: 'load', version: '1' } } },
  'tools/list': { jsonrpc: '2.0', id: 2, method: 'tools/list' },
  'tools/call assistant': { jsonrpc: '2.0', id: 3, method: 'tools/call',
    params: { name: 'vrk_server_assistant', arguments: {} } },
};
const concurrency = [1, 8, 64];

async function post(url, body) {
  const res = await fetch(url, { method: 'POST', body: JSON.stringify(body),
    headers: { 'Content-Type': 'application/json', Accept: 'application/json, text/event-stream' } });
  return res.json();
}

// Asynchronous, so that the servers' output pipes are read meanwhile: a
// full pipe would stop the server that writes to it.
async function wrk(url, body, conns) {
  const { stdout: out } = await promisify(execFile)('wrk', ['-t', String(Math.min(conns, 4)), '-c', String(conns),
    '-d', `${seconds}s`, '--timeout', '10s', '-s', join(here, 'wrk_post.lua'), url],
  { env: { ...process.env, VRK_BODY: JSON.stringify(body) }, encoding: 'utf8' });
  const m = out.match(/VRK_RESULT (\d+) (\d+) (\d+) (\d+) (\d+)/);
  if (!m) throw new Error(`wrk said:\n${out}`);
  const [requests, micros, p50, p99, errors] = m.slice(1).map(Number);
  return { rps: requests / (micros / 1e6), p50: p50 / 1000, p99: p99 / 1000, errors };
}

async function waitFor(url) {
  for (let i = 0; i < 200; i++) {
    try { await post(url, bodies['tools/list']); return; } catch { await new Promise((r) => setTimeout(r, 50)); }
  }
  throw new Error(`no answer from ${url}`);
}

// Errors only in the log; every registered tool enabled, so tools/list
// carries the whole directory.
const everyGroup = Object.fromEntries(['ClipboardTools', 'DataTools', 'FileTools', 'FunctionalMemoryTools',
  'MathTools', 'MemoryTools', 'SystemTools', 'TaskTools', 'TextTools', 'WebTools']
  .map((g) => [`${g}::*`, '1']));
const ours = await startServer(process.argv[2], { log_level: 1, featureFlags: everyGroup });
const work = await mkdtemp(join(tmpdir(), 'vrk-load-'));
let peer;
try {
  const listed = await post(ours.url, bodies['tools/list']);
  const tools = listed.result.tools;
  await writeFile(join(work, 'tools.json'), JSON.stringify(tools));
  const peerPort = await freePort();
  peer = spawn(process.execPath, [join(here, 'sdk_peer.mjs'), String(peerPort), join(work, 'tools.json')],
    { stdio: 'ignore' });
  const peerUrl = `http://127.0.0.1:${peerPort}/mcp`;
  await waitFor(peerUrl);
  const peerList = await post(peerUrl, bodies['tools/list']);
  if (JSON.stringify(peerList.result.tools) !== JSON.stringify(tools)) throw new Error('tool lists differ');

  console.log(`${tools.length} tools listed; ${seconds} s per case; latency from request sent to answer read`);
  const line = (cells) => console.log(cells.map((c, i) => String(c).padStart(i ? 11 : 22)).join(''));
  line(['case', 'conns', 'ours rps', 'sdk rps', 'rps ratio', 'ours p50', 'sdk p50', 'ours p99', 'sdk p99', 'errors']);
  for (const [name, body] of Object.entries(bodies)) {
    for (const conns of concurrency) {
      const a = await wrk(ours.url, body, conns);
      if (a.rps === 0) console.log(`no answer from the server program; its output:\n${ours.output().slice(-3000)}`);
      const b = await wrk(peerUrl, body, conns);
      line([name, conns, a.rps.toFixed(0), b.rps.toFixed(0), (a.rps / b.rps).toFixed(2),
        `${a.p50.toFixed(3)}ms`, `${b.p50.toFixed(3)}ms`, `${a.p99.toFixed(3)}ms`, `${b.p99.toFixed(3)}ms`,
        `${a.errors}/${b.errors}`]);
    }
  }
} finally {
  peer?.kill('SIGTERM');
  await ours.stop();
  await rm(work, { recursive: true, force: true });
}
