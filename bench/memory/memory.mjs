// Memory benchmark: Store+Recall pairs over HTTP at 8 connections against the
// server program, beside the official MCP memory server (create_entities +
// open_nodes over its own stdio transport), both driven by the official SDK
// client, the same count of pairs in one run.
// Usage: node memory.mjs SERVER_PROGRAM   (VRK_MEMORY_PAIRS, default 20000)
import { createRequire } from 'node:module';
import { mkdtemp, rm } from 'node:fs/promises';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startServer } from '../../tests/interop/server_fixture.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));
// The client SDK is the interop test's; the peer brings its own.
const sdk = createRequire(new URL('../../tests/interop/package.json', import.meta.url));
const { Client } = sdk('@modelcontextprotocol/sdk/client/index.js');
const { StreamableHTTPClientTransport } = sdk('@modelcontextprotocol/sdk/client/streamableHttp.js');
const { StdioClientTransport } = sdk('@modelcontextprotocol/sdk/client/stdio.js');
const peerEntry = join(here, 'node_modules/@modelcontextprotocol/server-memory/dist/index.js');

const pairs = Number(process.env.VRK_MEMORY_PAIRS || 20000);
const workers = 8;
const text = (r) => r.content?.[0]?.text;

// Runs `pair(worker, i)` for i = 0..pairs-1 spread over the workers; pairs
// per second.
async function run(pair) {
  const start = process.hrtime.bigint();
  await Promise.all(Array.from({ length: workers }, async (_, w) => {
    for (let i = w; i < pairs; i += workers) await pair(w, i);
  }));
  return pairs / (Number(process.hrtime.bigint() - start) / 1e9);
}

const work = await mkdtemp(join(tmpdir(), 'vrk-memory-'));
const ours = await startServer(process.argv[2], { log_level: 1, featureFlags: { 'MemoryTools::*': '1' } });
const clients = [];
let peer;
try {
  for (let w = 0; w < workers; w++) {
    const c = new Client({ name: `bench-${w}`, version: '1' });
    await c.connect(new StreamableHTTPClientTransport(new URL(ours.url)));
    clients.push(c);
  }
  const oursRate = await run(async (w, i) => {
    const key = `k${i}`, value = `value number ${i}`;
    const s = await clients[w].callTool({ name: 'MemoryTools::Store', arguments: { key, value } });
    if (s.status !== 'COMPLETED') throw new Error(`store: ${JSON.stringify(s)}`);
    const r = await clients[w].callTool({ name: 'MemoryTools::Recall', arguments: { key } });
    if (text(r) !== value) throw new Error(`recall: ${JSON.stringify(r)}`);
  });

  let peerLost = 0;
  peer = new Client({ name: 'bench-peer', version: '1' });
  await peer.connect(new StdioClientTransport({ command: process.execPath, args: [peerEntry], stderr: 'ignore',
    env: { ...process.env, MEMORY_FILE_PATH: join(work, 'memory.jsonl') } }));
  const peerRate = await run(async (w, i) => {
    const name = `k${i}`, value = `value number ${i}`;
    await peer.callTool({ name: 'create_entities',
      arguments: { entities: [{ name, entityType: 'note', observations: [value] }] } });
    const r = await peer.callTool({ name: 'open_nodes', arguments: { names: [name] } });
    // Concurrent creates can overwrite one another's file write: counted,
    // not fatal.
    if (!text(r).includes(value)) peerLost++;
  });

  console.log(`${pairs} Store+Recall pairs, ${workers} concurrent clients; load average ${loadavg()[0].toFixed(2)}`);
  console.log(`server program (HTTP):        ${oursRate.toFixed(0)} pairs/s`);
  console.log(`official memory server (stdio): ${peerRate.toFixed(0)} pairs/s`);
  console.log(`ratio: ${(oursRate / peerRate).toFixed(2)}`);
  console.log(`values not recalled: server program 0, official memory server ${peerLost}`);
} finally {
  for (const c of clients) await c.close();
  await peer?.close();
  await ours.stop();
  await rm(work, { recursive: true, force: true });
}
