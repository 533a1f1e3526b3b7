// Side-by-side timing of the server program's tool calls beside the program
// a user would run instead. The server and the peers run on one processor
// (VRK_BENCH_CPU, default 3; the driver stays off it), each row runs in
// VRK_BENCH_ROUNDS rounds (default 5) that alternate which side goes first,
// and the p50 per call is reported with the load average, the server's peak
// and retained memory and the peer's peak. Beside the times stand processor
// times, which a loaded machine disturbs less: the server's summed over its
// threads, a command-line peer's from its resource use in untimed runs
// (both in 10 ms steps).
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import { cpus, loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { freePort } from '../tests/interop/server_fixture.mjs';

export const cpu = process.env.VRK_BENCH_CPU || '3';
export const rounds = Number(process.env.VRK_BENCH_ROUNDS || 5);

// Keeps the driver itself off the measured processor.
export function pinDriver() {
  const others = cpus().map((_, i) => i).filter((i) => String(i) !== cpu);
  if (others.length) execFileSync('taskset', ['-a', '-p', '-c', others.join(','), String(process.pid)], { stdio: 'ignore' });
}

// Pins every thread of the server (threads made later inherit it).
export function pinServer(pid) {
  execFileSync('taskset', ['-a', '-p', '-c', cpu, String(pid)], { stdio: 'ignore' });
}

const mb = (kb) => kb / 1024;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function status(pid) {
  const text = readFileSync(`/proc/${pid}/status`, 'utf8');
  const kb = (name) => Number((text.match(new RegExp(`${name}:\\s+(\\d+)`)) || [])[1] || 0);
  return { rss: kb('VmRSS'), hwm: kb('VmHWM') };
}

export function residentMb(pid) { return mb(status(pid).rss); }

// Processor time of the process so far (threads that ended included), in
// ms; the kernel counts it in 10 ms ticks.
function cpuMs(pid) {
  const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
  return (Number(fields[11]) + Number(fields[12])) * 10;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A tools/call on a new connection, as a client without keep-alive makes it;
// the parsed reply.
export function callBody(name, args) {
  return JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'tools/call', params: { name, arguments: args } });
}

export async function post(url, body) {
  const res = await fetch(url, { method: 'POST', body,
    headers: { 'Content-Type': 'application/json', Accept: 'application/json', Connection: 'close' } });
  return Buffer.from(await res.arrayBuffer());
}

export async function call(url, name, args) {
  return JSON.parse((await post(url, callBody(name, args))).toString('utf8'));
}

// A peer command line pinned to the measured processor; its standard output.
export function runPeer(argv, input) {
  const r = spawnSync('taskset', ['-c', cpu, ...argv], { input, maxBuffer: 1 << 30 });
  if (r.status !== 0 && r.status !== 1) throw new Error(`${argv.join(' ')}: ${r.stderr}`);
  return r.stdout;
}

// The peer's peak resident memory in MB and its processor time in ms (the
// median of three untimed runs).
export function peerUse(argv, input) {
  const dir = mkdtempSync(join(tmpdir(), 'vrk-time-'));
  const runs = [];
  try {
    for (let i = 0; i < 3; i++) {
      spawnSync('/usr/bin/time', ['-o', join(dir, 'use'), '-f', '%M %U %S', 'taskset', '-c', cpu, ...argv],
        { input, maxBuffer: 1 << 30 });
      // The last line: a peer that ends with a status other than 0 (grep
      // finding nothing) has a line saying so first.
      const [kb, user, sys] = readFileSync(join(dir, 'use'), 'utf8').trim().split('\n').pop().split(/\s+/).map(Number);
      runs.push({ peakMb: mb(kb), cpuMs: (user + sys) * 1000 });
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  return { peakMb: Math.max(...runs.map((r) => r.peakMb)), cpuMs: median(runs.map((r) => r.cpuMs)) };
}

// One call timed; with `server` ({ pid }) also the server's processor time
// (pushed to `cpuTimes`) and its peak resident MB (VmHWM, reset before the
// call), which it answers (0 without a server).
async function timed(call, times, server, cpuTimes) {
  let c = 0;
  if (server) {
    writeFileSync(`/proc/${server.pid}/clear_refs`, '5');
    c = cpuMs(server.pid);
  }
  const t = process.hrtime.bigint();
  await call();
  times.push(Number(process.hrtime.bigint() - t) / 1e6);
  if (!server) return 0;
  cpuTimes.push(cpuMs(server.pid) - c);
  return mb(status(server.pid).hwm);
}

// One row: `ours()` and `peer()` timed in alternating rounds. With `server`
// ({ pid }), the server's processor time per call, its peak (VmHWM, reset
// before each of our calls) and what it still holds half a second after the
// last call (its timer trims once the calls pause) are given above `idleMb`;
// `use` is the peer's (peerUse). A peer that is another server
// (`peerServer`, { pid }, idle at `peerIdleMb`) has its processor time and
// peak measured the same way.
export async function row(label, ours, peer, { server, idleMb = 0, use, peerServer, peerIdleMb = 0 } = {}) {
  const a = [], b = [], cpuTimes = [], peerCpuTimes = [];
  let peak = 0, peerPeak = 0;
  const timeOurs = async () => { peak = Math.max(peak, await timed(ours, a, server, cpuTimes)); };
  const timePeer = async () => { peerPeak = Math.max(peerPeak, await timed(peer, b, peerServer, peerCpuTimes)); };
  for (let r = 0; r < rounds; r++) {
    if (r % 2 === 0) { await timeOurs(); await timePeer(); } else { await timePeer(); await timeOurs(); }
  }
  let retained = 0;
  if (server) {
    await sleep(500);
    retained = residentMb(server.pid);
  }
  const x = median(a), y = median(b);
  const ourCpu = server ? median(cpuTimes) : 0;
  const peerCpu = peerServer ? median(peerCpuTimes) : use ? use.cpuMs : 0;
  const cpuCols = server && (use || peerServer)
    ? `${ourCpu.toFixed(1)} | ${peerCpu.toFixed(0)} | ${(ourCpu / peerCpu).toFixed(2)}`
    : `${server ? ourCpu.toFixed(1) : '-'} | - | -`;
  const mem = server ? `${(peak - idleMb).toFixed(0)} | ${(retained - idleMb).toFixed(0)}` : '- | -';
  const peerMem = peerServer ? (peerPeak - peerIdleMb).toFixed(0) : use ? use.peakMb.toFixed(0) : '-';
  console.log(`| ${label} | ${x.toFixed(1)} | ${y.toFixed(1)} | ${(x / y).toFixed(2)} | ${cpuCols} | ${mem} | ` +
    `${peerMem} | ${loadavg()[0].toFixed(1)} |`);
  return { ours: x, peer: y, peak: peak - idleMb, peerPeak: peerPeak - peerIdleMb };
}

export function header(title) {
  console.log(`\n${title}: p50 of ${rounds} alternating rounds, ms per call (new connection each), ` +
    `server and peers on processor ${cpu}; processor ms per call; memory in MB above the server's idle resident size ` +
    `(a peer that is another server: above its own)`);
  console.log('| row | ours ms | peer ms | ratio | ours CPU | peer CPU | CPU ratio | ours peak | ours retained | ' +
    'peer peak | load |');
  console.log('|---|---|---|---|---|---|---|---|---|---|---|');
}

// nginx on a free port answering every POST with `reply` (bench/load/nginx.conf)
// from files in `dir`, its worker on the measured processor: a server doing
// no work beside ours. { child, url }; the caller kills the child.
export async function startNginx(dir, reply) {
  await writeFile(join(dir, 'reply.json'), reply);
  for (const d of ['body', 'proxy', 'fastcgi', 'uwsgi', 'scgi']) await mkdir(join(dir, d), { recursive: true });
  const port = await freePort();
  const here = fileURLToPath(new URL('.', import.meta.url));
  const conf = (await readFile(join(here, 'load/nginx.conf'), 'utf8')).replaceAll('@DIR@', dir)
    .replaceAll('@PORT@', String(port)).replace('worker_processes auto;', 'worker_processes 1;');
  await writeFile(join(dir, 'nginx.conf'), conf);
  const child = spawn('taskset', ['-c', cpu, 'nginx', '-c', join(dir, 'nginx.conf')], { stdio: 'ignore' });
  const url = `http://127.0.0.1:${port}/mcp`;
  for (let i = 0; i < 100; i++) {
    try { await post(url, '{}'); break; } catch { await sleep(50); }
  }
  return { child, url };
}
