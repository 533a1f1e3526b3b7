// FindText on large files, one build beside another, each pair of servers
// started afresh: the same build's calls take 11 to 35 ms on a 60 MB line
// from one process to the next (its own lasting speed, set at its start),
// so one pair of processes can show a difference that is only theirs. Each
// row gives every pair's p50 and the median of those p50s per build.
// Usage: node findtext_pairs.mjs BEFORE_PROGRAM AFTER_PROGRAM
//   (VRK_PAIRS server pairs, default 5; VRK_CALLS calls each, default 7,
//   after one call not timed; both servers on the bench processor)
import { mkdtemp, open, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startServer } from '../../tests/interop/server_fixture.mjs';
import { jsonItem, writeOneLine } from './files.mjs';
import { callBody, pinDriver, pinServer, post } from '../side_by_side.mjs';

const programs = { before: process.argv[2], after: process.argv[3] };
const pairs = Number(process.env.VRK_PAIRS || 5), calls = Number(process.env.VRK_CALLS || 7);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Lines of about 50 bytes, the case the blocks are made for.
async function writeLines(file, limit) {
  const handle = await open(file, 'w');
  try {
    for (let n = 0, size = 0; size < limit;) {
      const chunk = [];
      for (let i = 0; i < 10000; i++, n++) chunk.push(`${n + 1}: Größe ${n % 977} der Zeile, hay and more text\n`);
      const buf = Buffer.from(chunk.join(''), 'utf8');
      await handle.write(buf);
      size += buf.length;
    }
  } finally {
    await handle.close();
  }
}

// The p50 of each build's calls on one fresh pair of servers, calls
// alternating between them.
async function onePair(body, first) {
  const order = first === 'before' ? ['before', 'after'] : ['after', 'before'];
  const servers = {};
  for (const build of order) {
    servers[build] = await startServer(programs[build], { log_level: 1, featureFlags: { 'DataTools::*': '1' } });
    pinServer(servers[build].pid);
  }
  const times = { before: [], after: [] };
  try {
    for (let c = 0; c <= calls; c++) {
      for (const build of c % 2 ? [...order].reverse() : order) {
        const start = process.hrtime.bigint();
        const reply = (await post(servers[build].url, body)).toString('utf8');
        if (!reply.includes('"status":"COMPLETED"')) throw new Error(`${build}: ${reply.slice(0, 300)}`);
        if (c > 0) times[build].push(Number(process.hrtime.bigint() - start) / 1e6);
      }
    }
  } finally {
    for (const build of order) await servers[build].stop();
  }
  return { before: median(times.before), after: median(times.after) };
}

pinDriver();
const work = await mkdtemp(join(tmpdir(), 'vrk-findtext-pairs-'));
const files = [['60 MB one-line JSON, ASCII', (path) => writeOneLine(path, 60e6, jsonItem('Groesse')), 'QQQ_absent'],
  ['256 MiB one-line JSON, UTF-8', (path) => writeOneLine(path, 256 * 1048576, jsonItem('Größe')), 'QQQ_absent'],
  ['128 MiB UTF-8 lines', (path) => writeLines(path, 128 * 1048576), 'QQQ_absent'],
  ['60 MB one-line JSON, ASCII, the text at its end',
    (path) => writeOneLine(path, 60e6, jsonItem('Groesse'), 'QQQ_present'), 'QQQ_present']];
console.log(`FindText, p50 ms of ${calls} calls a server, ${pairs} fresh pairs a row`);
console.log('| row | before p50s | after p50s | median before | median after | after / before |');
console.log('|---|---|---|---|---|---|');
try {
  const path = join(work, 'large.txt');
  for (const [name, write, text] of files) {
    await write(path);
    for (const caseSensitive of [false, true]) {
      const body = callBody('DataTools::FindText', { file_path: path, text_to_find: text, case_sensitive: caseSensitive });
      const p50s = { before: [], after: [] };
      for (let p = 0; p < pairs; p++) {
        const pair = await onePair(body, p % 2 ? 'after' : 'before');
        p50s.before.push(pair.before);
        p50s.after.push(pair.after);
      }
      const list = (xs) => xs.map((x) => x.toFixed(1)).join(', ');
      const [b, a] = [median(p50s.before), median(p50s.after)];
      console.log(`| ${name}, ${caseSensitive ? 'case-sensitive' : 'case-blind'} | ${list(p50s.before)} | ` +
        `${list(p50s.after)} | ${b.toFixed(1)} | ${a.toFixed(1)} | ${(a / b).toFixed(2)} |`);
    }
    await rm(path);
  }
} finally {
  await rm(work, { recursive: true, force: true });
}
