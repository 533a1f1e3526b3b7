// Side-by-side timing of the server program's tool calls beside the program
// a user would run instead. The server and the peers run on one processor
// (VRK_BENCH_CPU, default 3; the driver stays off it), each row runs in
// VRK_BENCH_ROUNDS rounds (default 5) that alternate which side goes first,
// and the p50 per call is reported with the load average, the server's peak
// and retained memory and the peer's peak.
import { execFileSync, spawnSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { cpus, loadavg } from 'node:os';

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

function status(pid) {
  const text = readFileSync(`/proc/${pid}/status`, 'utf8');
  const kb = (name) => Number((text.match(new RegExp(`${name}:\\s+(\\d+)`)) || [])[1] || 0);
  return { rss: kb('VmRSS'), hwm: kb('VmHWM') };
}

export function residentMb(pid) { return mb(status(pid).rss); }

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

// The peer's peak resident memory in MB, from one untimed run.
export function peerPeakMb(argv, input) {
  const r = spawnSync('/usr/bin/time', ['-f', '%M', ...argv], { input, maxBuffer: 1 << 30 });
  const lines = String(r.stderr).trim().split('\n');
  return mb(Number(lines[lines.length - 1]) || 0);
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// One row: `ours()` and `peer()` timed in alternating rounds. With `server`
// ({ pid }), the server's peak (VmHWM, reset before each of our calls) and
// what it still holds half a second after the last call (its timer trims
// once the calls pause) are given above `idleMb`.
export async function row(label, ours, peer, { server, idleMb = 0, peerPeak = 0 } = {}) {
  const a = [], b = [];
  let peak = 0;
  const timeOurs = async () => {
    if (server) writeFileSync(`/proc/${server.pid}/clear_refs`, '5');
    const t = process.hrtime.bigint();
    await ours();
    a.push(Number(process.hrtime.bigint() - t) / 1e6);
    if (server) peak = Math.max(peak, mb(status(server.pid).hwm));
  };
  const timePeer = async () => {
    const t = process.hrtime.bigint();
    await peer();
    b.push(Number(process.hrtime.bigint() - t) / 1e6);
  };
  for (let r = 0; r < rounds; r++) {
    if (r % 2 === 0) { await timeOurs(); await timePeer(); } else { await timePeer(); await timeOurs(); }
  }
  let retained = 0;
  if (server) {
    await sleep(500);
    retained = residentMb(server.pid);
  }
  const x = median(a), y = median(b);
  const mem = server ? `${(peak - idleMb).toFixed(0)} | ${(retained - idleMb).toFixed(0)}` : '- | -';
  console.log(`| ${label} | ${x.toFixed(1)} | ${y.toFixed(1)} | ${(x / y).toFixed(2)} | ${mem} | ` +
    `${peerPeak ? peerPeak.toFixed(0) : '-'} | ${loadavg()[0].toFixed(1)} |`);
  return { ours: x, peer: y };
}

export function header(title) {
  console.log(`\n${title}: p50 of ${rounds} alternating rounds, ms per call (new connection each), ` +
    `server and peers on processor ${cpu}; memory in MB above the server's idle resident size`);
  console.log('| row | ours ms | peer ms | ratio | ours peak | ours retained | peer peak | load |');
  console.log('|---|---|---|---|---|---|---|---|');
}
