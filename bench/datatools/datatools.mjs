// Line tools benchmark: DataTools::FindText and DataTools::GetLines over a
// 50 MB UTF-8 file through the server program, beside `grep -n` and
// `sed -n` on the same file, in one run.
// Usage: node datatools.mjs SERVER_PROGRAM   (VRK_DATA_MB, default 50; VRK_DATA_ROUNDS, default 5)
import { execFileSync } from 'node:child_process';
import { mkdtemp, open, rm } from 'node:fs/promises';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { startServer } from '../../tests/interop/server_fixture.mjs';

const megabytes = Number(process.env.VRK_DATA_MB || 50);
const rounds = Number(process.env.VRK_DATA_ROUNDS || 5);

async function call(url, name, args) {
  const res = await fetch(url, { method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'tools/call', params: { name, arguments: args } }) });
  const reply = await res.json();
  if (reply.result?.status !== 'COMPLETED') throw new Error(`${name}: ${JSON.stringify(reply).slice(0, 500)}`);
  return reply.result.content[0].text;
}

// Median milliseconds of `rounds` runs.
async function median(f) {
  const times = [];
  for (let i = 0; i < rounds; i++) {
    const t = process.hrtime.bigint();
    await f();
    times.push(Number(process.hrtime.bigint() - t) / 1e6);
  }
  return times.sort((a, b) => a - b)[Math.floor(rounds / 2)];
}

const work = await mkdtemp(join(tmpdir(), 'vrk-datatools-'));
const ours = await startServer(process.argv[2], { log_level: 1, featureFlags: { 'DataTools::*': '1' } });
try {
  // Lines of mixed text with umlauts; every 5000th line holds the word searched for.
  const file = join(work, 'big.txt');
  const handle = await open(file, 'w');
  let lines = 0, size = 0;
  while (size < megabytes * 1e6) {
    const chunk = [];
    for (let i = 0; i < 10000; i++, lines++)
      chunk.push(`${lines + 1}: Größe ${lines % 977} der Zeile, ${lines % 5000 === 4999 ? 'needle' : 'hay'} and more text\n`);
    const buf = Buffer.from(chunk.join(''), 'utf8');
    await handle.write(buf);
    size += buf.length;
  }
  await handle.close();
  const middle = Math.floor(lines / 2);

  let found = '';
  const findMs = await median(async () => {
    found = await call(ours.url, 'DataTools::FindText', { file_path: file, text_to_find: 'needle', occurrence: 0 });
  });
  const grepMs = await median(async () => execFileSync('grep', ['-n', 'needle', file], { maxBuffer: 1 << 26 }));
  const grepCount = execFileSync('grep', ['-c', 'needle', file]).toString().trim();
  const ourCount = (found.match(/Total occurrences found: (\d+)/) || [])[1];
  if (ourCount !== grepCount) throw new Error(`FindText found ${ourCount}, grep ${grepCount}`);

  const range = { file_path: file, start_line: middle, line_count: 100 };
  const linesMs = await median(async () => call(ours.url, 'DataTools::GetLines', range));
  const sedMs = await median(async () => execFileSync('sed', ['-n', `${middle},${middle + 99}p`, file]));

  console.log(`${(size / 1e6).toFixed(1)} MB, ${lines} lines, UTF-8; median of ${rounds} runs; ` +
    `load average ${loadavg()[0].toFixed(2)}`);
  console.log(`FindText (all ${ourCount} matches): ${findMs.toFixed(1)} ms   grep -n: ${grepMs.toFixed(1)} ms   ` +
    `ratio ${(findMs / grepMs).toFixed(1)}`);
  console.log(`GetLines (100 lines from ${middle}): ${linesMs.toFixed(1)} ms   sed -n: ${sedMs.toFixed(1)} ms   ` +
    `ratio ${(linesMs / sedMs).toFixed(1)}`);
} finally {
  await ours.stop();
  await rm(work, { recursive: true, force: true });
}
