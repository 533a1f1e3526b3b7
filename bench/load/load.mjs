// Load benchmark: requests per second and p50/p99 latency of initialize,
// tools/list and a tools/call of the assistant at 1, 8 and 64 concurrent
// connections, a new connection per request, side by side in one run: the
// server program, optionally a baseline build of it (VRK_LOAD_BASELINE names
// the program), a minimal server on the official TypeScript SDK that answers
// with the same tool list, and, for tools/list, nginx serving the server
// program's own tools/list reply bytes (bench/load/nginx.conf).
// Usage: node load.mjs SERVER_PROGRAM   (VRK_LOAD_SECONDS per case, default 5;
// VRK_LOAD_CASES: the cases to run, comma-separated, default all;
// VRK_LOAD_CONNS: the concurrencies, default 1,8,64; VRK_LOAD_ROUNDS: runs of
// every case, the servers' order turned by one each round, default 1;
// VRK_LOAD_NO_SDK=1 leaves the SDK server out of the measured runs)
import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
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
const concurrency = (process.env.VRK_LOAD_CONNS || '1,8,64').split(',').map(Number);
const rounds = Number(process.env.VRK_LOAD_ROUNDS || 1);
const cases = process.env.VRK_LOAD_CASES ? process.env.VRK_LOAD_CASES.split(',') : Object.keys(bodies);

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

// The reply bytes the server program gives, served by nginx on a free port.
async function startNginx(dir, reply) {
  await writeFile(join(dir, 'reply.json'), reply);
  for (const d of ['body', 'proxy', 'fastcgi', 'uwsgi', 'scgi']) await mkdir(join(dir, d));
  const port = await freePort();
  const conf = (await readFile(join(here, 'nginx.conf'), 'utf8')).replaceAll('@DIR@', dir)
    .replaceAll('@PORT@', String(port));
  await writeFile(join(dir, 'nginx.conf'), conf);
  const child = spawn('nginx', ['-c', join(dir, 'nginx.conf')], { stdio: 'ignore' });
  return { child, url: `http://127.0.0.1:${port}/mcp` };
}

// Errors only in the log; every registered tool enabled, so tools/list
// carries the whole directory.
const everyGroup = Object.fromEntries(['ClipboardTools', 'DataTools', 'FileTools', 'FunctionalMemoryTools',
  'MathTools', 'MemoryTools', 'SystemTools', 'TaskTools', 'TextTools', 'WebTools']
  .map((g) => [`${g}::*`, '1']));
const config = { log_level: 1, featureFlags: everyGroup };
const ours = await startServer(process.argv[2], config);
const baseline = process.env.VRK_LOAD_BASELINE ? await startServer(process.env.VRK_LOAD_BASELINE, config) : null;
const work = await mkdtemp(join(tmpdir(), 'vrk-load-'));
let peer, nginx;
try {
  const listRes = await fetch(ours.url, { method: 'POST', body: JSON.stringify(bodies['tools/list']),
    headers: { 'Content-Type': 'application/json', Accept: 'application/json, text/event-stream' } });
  const listBytes = Buffer.from(await listRes.arrayBuffer());
  const tools = JSON.parse(listBytes.toString('utf8')).result.tools;
  await writeFile(join(work, 'tools.json'), JSON.stringify(tools));
  const peerPort = await freePort();
  peer = spawn(process.execPath, [join(here, 'sdk_peer.mjs'), String(peerPort), join(work, 'tools.json')],
    { stdio: 'ignore' });
  const peerUrl = `http://127.0.0.1:${peerPort}/mcp`;
  await waitFor(peerUrl);
  const peerList = await post(peerUrl, bodies['tools/list']);
  if (JSON.stringify(peerList.result.tools) !== JSON.stringify(tools)) throw new Error('tool lists differ');
  nginx = await startNginx(work, listBytes);
  await waitFor(nginx.url);

  const servers = [['ours', ours.url], ...(baseline ? [['baseline', baseline.url]] : []),
    ...(process.env.VRK_LOAD_NO_SDK ? [] : [['sdk', peerUrl]])];
  console.log(`${tools.length} tools listed (tools/list reply ${listBytes.length} bytes); ${seconds} s per case; `
    + 'a new connection per request; latency from request sent to answer read');
  console.log(`load average at start: ${(await readFile('/proc/loadavg', 'utf8')).trim()}`);
  const line = (cells) => console.log(cells.map((c, i) => String(c).padStart(i ? 11 : 22)).join(''));
  line(['case', 'conns', 'server', 'rps', 'p50', 'p99', 'errors', 'vs nginx', 'vs sdk']);
  for (let round = 0; round < rounds; round++) {
    if (rounds > 1) console.log(`round ${round + 1}; load average ${(await readFile('/proc/loadavg', 'utf8')).trim()}`);
    for (const name of cases) {
      const body = bodies[name];
      for (const conns of concurrency) {
        const rows = [];
        const who = name === 'tools/list' ? [...servers, ['nginx', nginx.url]] : servers;
        // Each round starts with another server, so none always runs first.
        const order = who.map((_, i) => who[(i + round) % who.length]);
        for (const [w, url] of order) {
          const r = await wrk(url, body, conns);
          if (r.rps === 0 && w === 'ours') console.log(`no answer from the server program; its output:\n${ours.output().slice(-3000)}`);
          rows.push([w, r]);
        }
        const of = (w) => rows.find(([x]) => x === w)?.[1];
        for (const [w, r] of rows) {
          const ratio = (peerOf) => (of(peerOf) && w !== peerOf ? (r.rps / of(peerOf).rps).toFixed(2) : '');
          line([name, conns, w, r.rps.toFixed(0), `${r.p50.toFixed(3)}ms`, `${r.p99.toFixed(3)}ms`, r.errors,
            ratio('nginx'), ratio('sdk')]);
        }
      }
    }
  }
  console.log(`load average at the end: ${(await readFile('/proc/loadavg', 'utf8')).trim()}`);
} finally {
  peer?.kill('SIGTERM');
  nginx?.child.kill('SIGQUIT');
  await ours.stop();
  await baseline?.stop();
  await rm(work, { recursive: true, force: true });
}
