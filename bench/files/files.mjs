// File tools benchmark: 2,000 reads of a 64 KB file and 2,000 listings of a
// 1,000-entry folder, at 1 and 8 connections, through the official MCP SDK
// client: to the server program over HTTP (FileTools::ReadFile,
// FileTools::GetDirectoryListing) and, in the same run, to the official MCP
// filesystem server over its stdio transport (read_text_file,
// list_directory), one server process per connection. The "floor" rows time
// a call that does next to nothing on each side (the assistant's menu,
// list_allowed_directories): what the transport alone costs.
// Usage: node files.mjs SERVER_PROGRAM   (VRK_FILES_CALLS per case, default 2000)
import { mkdtemp, mkdir, rm, writeFile } from 'node:fs/promises';
import { loadavg, tmpdir, cpus } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import { performance } from 'node:perf_hooks';
import { startServer } from '../../tests/interop/server_fixture.mjs';

const require = createRequire(import.meta.url);
const { Client } = require('@modelcontextprotocol/sdk/client/index.js');
const { StreamableHTTPClientTransport } = require('@modelcontextprotocol/sdk/client/streamableHttp.js');
const { StdioClientTransport } = require('@modelcontextprotocol/sdk/client/stdio.js');
const peerMain = require.resolve('@modelcontextprotocol/server-filesystem/dist/index.js');

const calls = Number(process.env.VRK_FILES_CALLS || 2000);
const connections = [1, 8];

const work = await mkdtemp(join(tmpdir(), 'vrk-bench-files-'));
const bigFile = join(work, 'big.txt');
const folder = join(work, 'many');
let text = '';
for (let i = 0; text.length < 65536; i++) text += `line ${String(i).padStart(6, '0')} of the sixty-four kilobyte file\n`;
text = text.slice(0, 65536);
await writeFile(bigFile, text);
await mkdir(folder);
for (let i = 0; i < 1000; i++) await writeFile(join(folder, `entry_${String(i).padStart(4, '0')}.txt`), '');

const cases = {
  // The floor of each transport: a call that does next to nothing.
  floor: {
    ours: { name: 'vrk_server_assistant', arguments: {} },
    peer: { name: 'list_allowed_directories', arguments: {} },
    check: (out) => out.length > 0,
  },
  read: {
    ours: { name: 'FileTools::ReadFile', arguments: { path: bigFile } },
    peer: { name: 'read_text_file', arguments: { path: bigFile } },
    check: (out) => out === text,
  },
  list: {
    ours: { name: 'FileTools::GetDirectoryListing', arguments: { path: folder } },
    peer: { name: 'list_directory', arguments: { path: folder } },
    check: (out) => out.includes('entry_0999.txt') && !out.includes('entry_1000'),
  },
};

const ours = await startServer(process.argv[2], { log_level: 1, featureFlags: { 'FileTools::*': '1' } });

async function connect(side) {
  const client = new Client({ name: 'vrk-bench-files', version: '1.0.0' });
  const transport = side === 'ours'
    ? new StreamableHTTPClientTransport(new URL(ours.url))
    : new StdioClientTransport({ command: process.execPath, args: [peerMain, work], stderr: 'ignore' });
  await client.connect(transport);
  return client;
}

// `calls` calls spread over the clients, each client one call at a time.
async function run(clients, call, check) {
  const latencies = [];
  let next = 0;
  const t0 = performance.now();
  await Promise.all(clients.map(async (client) => {
    while (next < calls) {
      next++;
      const s = performance.now();
      const r = await client.callTool(call);
      latencies.push(performance.now() - s);
      if (r.isError || !check(r.content[0].text)) throw new Error(`unexpected answer: ${JSON.stringify(r).slice(0, 300)}`);
    }
  }));
  const seconds = (performance.now() - t0) / 1000;
  latencies.sort((a, b) => a - b);
  const pct = (p) => latencies[Math.min(latencies.length - 1, Math.floor(latencies.length * p))];
  return { rate: calls / seconds, p50: pct(0.5), p99: pct(0.99) };
}

try {
  console.log(`${calls} calls per case; ${cpus().length} CPUs; load average before: ${loadavg().map((l) => l.toFixed(2)).join(' ')}`);
  const line = (cells) => console.log(cells.map((c, i) => String(c).padStart(i ? 12 : 6)).join(''));
  line(['case', 'conns', 'ours/s', 'peer/s', 'ratio', 'ours p50', 'peer p50', 'ours p99', 'peer p99']);
  for (const [name, c] of Object.entries(cases)) {
    for (const conns of connections) {
      const results = {};
      for (const side of ['ours', 'peer']) {
        const clients = await Promise.all(Array.from({ length: conns }, () => connect(side)));
        await run(clients, c[side], c.check);  // warm-up: the same number of calls, not counted
        results[side] = await run(clients, c[side], c.check);
        await Promise.all(clients.map((cl) => cl.close()));
      }
      const a = results.ours;
      const b = results.peer;
      line([name, conns, a.rate.toFixed(0), b.rate.toFixed(0), (a.rate / b.rate).toFixed(2),
        `${a.p50.toFixed(2)}ms`, `${b.p50.toFixed(2)}ms`, `${a.p99.toFixed(2)}ms`, `${b.p99.toFixed(2)}ms`]);
    }
  }
  console.log(`load average after: ${loadavg().map((l) => l.toFixed(2)).join(' ')}`);
} finally {
  await ours.stop();
  await rm(work, { recursive: true, force: true });
}
