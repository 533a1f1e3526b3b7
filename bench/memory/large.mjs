// Large memory values: MemoryTools::Store and MemoryTools::Recall of a 1 MB
// value through the server program, beside nginx answering the same request
// with the same reply bytes from a file (bench/load/nginx.conf), in one run
// (bench/side_by_side.mjs: pinned, alternating rounds, memory beside time).
// Usage: node large.mjs SERVER_PROGRAM
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startServer } from '../../tests/interop/server_fixture.mjs';
import { callBody, header, pinDriver, pinServer, post, residentMb, row, startNginx } from '../side_by_side.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

pinDriver();
const work = await mkdtemp(join(tmpdir(), 'vrk-memory-large-'));
const ours = await startServer(process.argv[2], { log_level: 1, featureFlags: { 'MemoryTools::*': '1' } });
const peers = [];
try {
  pinServer(ours.pid);
  // 1 MB of text with a letter beyond ASCII and a line end now and then.
  let value = '';
  for (let i = 0; value.length < 1 << 20; i++) value += `entry ${i}: Maß und Zahl ${i * 7}\n`;
  const store = callBody('MemoryTools::Store', { key: 'big', value });
  const recall = callBody('MemoryTools::Recall', { key: 'big' });
  const storeReply = await post(ours.url, store);
  const recallReply = await post(ours.url, recall);
  if (JSON.parse(recallReply.toString('utf8')).result?.content?.[0]?.text !== value) throw new Error('Recall differs');
  await sleep(500);
  const idle = residentMb(ours.pid);
  for (const [name, reply] of [['store', storeReply], ['recall', recallReply]]) {
    await mkdir(join(work, name));
    peers.push(await startNginx(join(work, name), reply));
  }
  const server = { pid: ours.pid };
  console.log(`value ${Buffer.byteLength(value)} bytes; Recall reply ${recallReply.length} bytes; ` +
    `server idle ${idle.toFixed(0)} MB resident`);
  header('MemoryTools beside nginx serving the same reply bytes');
  await row('Store 1 MB / nginx, same request and reply', () => post(ours.url, store), () => post(peers[0].url, store),
    { server, idleMb: idle });
  await row('Recall 1 MB / nginx, same reply', () => post(ours.url, recall), () => post(peers[1].url, recall),
    { server, idleMb: idle });
} finally {
  for (const p of peers) p.child.kill('SIGTERM');
  await ours.stop();
  await rm(work, { recursive: true, force: true });
}
