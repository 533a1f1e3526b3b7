// Data tools benchmark: the large-text paths of the server program beside the
// command-line programs a user would run instead, in one run
// (bench/side_by_side.mjs: pinned, alternating rounds, memory beside time):
//   FindText     a 50 MB UTF-8 file, every line listed that holds the word
//                (case-blind)                         grep -n -i
//   GetLines     100 lines from the middle of it      sed -n 'a,bp;bq'
//   Replace      10 MB given inline, one hit a line   sed 's/x/y/gI'
//   SortList     1,000,000 lines inline, case-blind   LC_ALL=C sort -f
//   RegexSearch  2 MB inline, [0-9]+, 5,000 matches   grep -E -o -i | head
// Usage: node datatools.mjs SERVER_PROGRAM   (VRK_DATA_MB, default 50)
import { mkdir, mkdtemp, open, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startServer } from '../../tests/interop/server_fixture.mjs';
import { callBody, header, peerUse, pinDriver, pinServer, post, residentMb, row, runPeer, startNginx } from '../side_by_side.mjs';

const megabytes = Number(process.env.VRK_DATA_MB || 50);

const line = (n) => `${n + 1}: Größe ${n % 977} der Zeile, ${n % 5000 === 4999 ? 'Needle' : 'hay'} and more text\n`;

function check(reply, status, name) {
  if (reply.result?.status !== status) throw new Error(`${name}: ${JSON.stringify(reply).slice(0, 500)}`);
  return reply.result.content[0].text;
}

pinDriver();
const work = await mkdtemp(join(tmpdir(), 'vrk-datatools-'));
const ours = await startServer(process.argv[2], { log_level: 1, featureFlags: { 'DataTools::*': '1' } });
try {
  pinServer(ours.pid);
  const file = join(work, 'big.txt');
  const handle = await open(file, 'w');
  let lines = 0, size = 0;
  while (size < megabytes * 1e6) {
    const chunk = [];
    for (let i = 0; i < 10000; i++, lines++) chunk.push(line(lines));
    const buf = Buffer.from(chunk.join(''), 'utf8');
    await handle.write(buf);
    size += buf.length;
  }
  await handle.close();
  const middle = Math.floor(lines / 2);

  // 10 MB of the same lines, given inline. The driver keeps only the texts
  // it sends: every array of small strings it kept alive would be walked by
  // node's collector during each timed call (each large reply it receives
  // starts a collection), which timed the driver's heap, not the server.
  const replaceText = (() => {
    const lines = [];
    for (let n = 0, s = 0; s < 10e6; n++) { lines.push(line(n)); s += Buffer.byteLength(lines[n]); }
    return lines.join('');
  })();
  await writeFile(join(work, 'replace.txt'), replaceText);
  // 1,000,000 items in mixed case: no line end after the last, which would
  // add an empty item.
  const words = ['alpha', 'Beta', 'GAMMA', 'delta', 'Omega', 'lorem', 'IPSUM', 'dolor'];
  let seed = 7;
  const rand = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
  const sortCount = 1000000;
  const sortText = Array.from({ length: sortCount }, () => `${words[rand() % 8]} ${rand() % 100000}`).join('\n');
  await writeFile(join(work, 'sort.txt'), sortText + '\n');
  // 2 MB of words and numbers.
  let regexText = '';
  while (regexText.length < 1999000) regexText += `${words[rand() % 8]} ${rand() % 7 === 0 ? rand() % 100000 : 'x'} lorem\n`;
  await writeFile(join(work, 'regex.txt'), regexText);

  // The server's idle size, once every path has run once.
  const bodies = {
    find: callBody('DataTools::FindText', { file_path: file, text_to_find: 'needle', occurrence: 0 }),
    lines: callBody('DataTools::GetLines', { file_path: file, start_line: middle, line_count: 100 }),
    replace: callBody('DataTools::Replace', { text: replaceText, find: 'hay', replace_with: 'straw' }),
    sort: callBody('DataTools::SortList', { list: sortText, delimiter: 'lf', case_sensitive: false }),
    regex: callBody('DataTools::RegexSearch', { text: regexText, regex_pattern: '[0-9]+', max_matches: 5000 }),
  };
  const reply = async (key) => JSON.parse((await post(ours.url, bodies[key])).toString('utf8'));
  const found = check(await reply('find'), 'COMPLETED', 'FindText');
  const grepCount = runPeer(['grep', '-c', '-i', 'needle', file]).toString().trim();
  const ourCount = (found.match(/Total occurrences found: (\d+)/) || [])[1];
  if (ourCount !== grepCount) throw new Error(`FindText found ${ourCount}, grep ${grepCount}`);
  const got = JSON.parse(check(await reply('lines'), 'COMPLETED', 'GetLines')).lines.join('\n') + '\n';
  if (got !== runPeer(['sed', '-n', `${middle},${middle + 99}p`, file]).toString()) throw new Error('GetLines differs from sed');
  const replaceReply = await post(ours.url, bodies.replace);
  const replacements = await (async () => {
    const replaced = JSON.parse(check(JSON.parse(replaceReply.toString('utf8')), 'COMPLETED', 'Replace'));
    if (replaced.result_text !== runPeer(['sed', 's/hay/straw/gI', join(work, 'replace.txt')]).toString())
      throw new Error('Replace differs from sed');
    return replaced.replacements;
  })();
  const sortedCount = JSON.parse(check(await reply('sort'), 'OK', 'SortList')).sorted_list.split('\n').length;
  if (sortedCount !== sortCount) throw new Error('SortList lost items');
  check(await reply('regex'), 'COMPLETED', 'RegexSearch');
  await new Promise((r) => setTimeout(r, 500));
  const idle = residentMb(ours.pid);

  const server = { pid: ours.pid };
  const sedRange = ['sed', '-n', `${middle},${middle + 99}p;${middle + 99}q`, file];
  const grepFind = ['grep', '-n', '-i', 'needle', file];
  const sedReplace = ['sed', 's/hay/straw/gI', join(work, 'replace.txt')];
  const sortPeer = ['env', 'LC_ALL=C', 'sort', '-f', join(work, 'sort.txt')];
  const regexPeer = ['sh', '-c', `grep -E -o -i '[0-9]+' '${join(work, 'regex.txt')}' | head -n 5000`];
  console.log(`${(size / 1e6).toFixed(1)} MB file of ${lines} lines (UTF-8); server idle ${idle.toFixed(0)} MB resident`);
  header('DataTools beside the command-line tools');
  await row(`FindText, ${ourCount} hits, case-blind / grep -n -i`, () => reply('find'), () => runPeer(grepFind),
    { server, idleMb: idle, use: peerUse(grepFind) });
  await row(`GetLines, 100 from line ${middle} / sed -n p;q`, () => reply('lines'), () => runPeer(sedRange),
    { server, idleMb: idle, use: peerUse(sedRange) });
  await row(`Replace, 10 MB inline, ${replacements} hits / sed s///gI`, () => reply('replace'),
    () => runPeer(sedReplace), { server, idleMb: idle, use: peerUse(sedReplace) });
  // The same request answered with the same reply bytes by nginx doing no
  // work: what this driver's own sending, receiving and parsing cost.
  const floorDir = join(work, 'floor');
  await mkdir(floorDir);
  const floor = await startNginx(floorDir, replaceReply);
  try {
    await row('Replace floor: nginx answering the same reply bytes / sed s///gI',
      async () => JSON.parse((await post(floor.url, bodies.replace)).toString('utf8')), () => runPeer(sedReplace),
      { use: peerUse(sedReplace) });
  } finally {
    floor.child.kill('SIGTERM');
  }
  await row('SortList, 1,000,000 lines inline, case-blind / LC_ALL=C sort -f', () => reply('sort'),
    () => runPeer(sortPeer), { server, idleMb: idle, use: peerUse(sortPeer) });
  await row('RegexSearch, 2 MB inline, [0-9]+, 5,000 matches / grep -E -o -i, head -n 5000', () => reply('regex'),
    () => runPeer(regexPeer), { server, idleMb: idle, use: peerUse(regexPeer) });
} finally {
  await ours.stop();
  await rm(work, { recursive: true, force: true });
}
