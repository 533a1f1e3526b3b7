// Data tools benchmark: the large-text paths of the server program beside the
// command-line programs a user would run instead, in one run
// (bench/side_by_side.mjs: pinned, alternating rounds, memory beside time):
//   FindText     a 50 MB UTF-8 file, every line listed that holds the word
//                (case-blind)                         grep -n -i
//   GetLines     100 lines from the middle of it      sed -n 'a,bp;bq'
//   Replace      10 MB given inline, one hit a line   sed 's/x/y/gI'
//   SortList     1,000,000 lines inline, case-blind   LC_ALL=C sort -f
//   RegexSearch  2 MB inline, [0-9]+, 5,000 matches   grep -E -o -i | head
//   FindText     a text found nowhere, case-blind and case-sensitive, in
//                files of 128 and 256 MiB (UTF-8, letters beyond ASCII)
//                and of 60 MB (the same lines in the ANSI code page),
//                and in files of one line: 60 MB of JSON in ASCII, of
//                JSON with letters beyond ASCII, of letters, and 256 MiB
//                of JSON with letters beyond ASCII       grep -n -i
//   FindText     a text at the end of a 60 MB line of JSON, so the answer
//                quotes the line: it is read again and searched again
//                                                     grep -n -i
// The large FindText rows also give the server's page faults per call. With
// VRK_DATA_OTHER naming another build of the server program, that build runs
// beside this one and each large FindText row is followed by the same call
// on both builds, alternating (this build / the other), with both builds'
// processor time and peak resident memory above their idle sizes.
// Usage: node datatools.mjs SERVER_PROGRAM   (VRK_DATA_MB, default 50)
import { readFileSync } from 'node:fs';
import { mkdir, mkdtemp, open, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startServer } from '../../tests/interop/server_fixture.mjs';
import { jsonItem, letterWords, writeOneLine } from './files.mjs';
import { callBody, header, peerUse, pinDriver, pinServer, post, residentMb, row, runPeer, startNginx } from '../side_by_side.mjs';

const megabytes = Number(process.env.VRK_DATA_MB || 50);

const line = (n) => `${n + 1}: Größe ${n % 977} der Zeile, ${n % 5000 === 4999 ? 'Needle' : 'hay'} and more text\n`;

// Writes whole lines of `line` in `encoding` to `file` until the next would
// pass `limit` bytes; the bytes and lines written.
async function writeLines(file, limit, encoding) {
  const handle = await open(file, 'w');
  let lines = 0, size = 0;
  try {
    for (let full = false; !full;) {
      const chunk = [];
      for (let i = 0; i < 10000; i++) chunk.push(line(lines + i));
      let buf = Buffer.from(chunk.join(''), encoding);
      if (size + buf.length > limit) {
        buf = buf.subarray(0, buf.lastIndexOf(10, limit - size - 1) + 1);
        full = true;
      }
      await handle.write(buf);
      size += buf.length;
      if (!full) lines += 10000;
      else for (let at = buf.indexOf(10); at >= 0; at = buf.indexOf(10, at + 1)) lines++;
    }
  } finally {
    await handle.close();
  }
  return { size, lines };
}

// The process's page faults so far (all its threads, ended ones included).
function faults(pid) {
  const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
  return Number(fields[7]) + Number(fields[9]);
}

// `call` counting the server's page faults into `counts`.
function counted(pid, call, counts) {
  return async () => {
    const before = faults(pid);
    await call();
    counts.push(faults(pid) - before);
  };
}

const p50 = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function check(reply, status, name) {
  if (reply.result?.status !== status) throw new Error(`${name}: ${JSON.stringify(reply).slice(0, 500)}`);
  return reply.result.content[0].text;
}

pinDriver();
const work = await mkdtemp(join(tmpdir(), 'vrk-datatools-'));
const ours = await startServer(process.argv[2], { log_level: 1, featureFlags: { 'DataTools::*': '1' } });
const other = process.env.VRK_DATA_OTHER
  ? await startServer(process.env.VRK_DATA_OTHER, { log_level: 1, featureFlags: { 'DataTools::*': '1' } }) : null;
try {
  pinServer(ours.pid);
  if (other) pinServer(other.pid);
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
  // The other build takes the same calls first, so that both idle sizes
  // are taken after every path ran once.
  if (other) for (const key of Object.keys(bodies)) await post(other.url, bodies[key]);
  await new Promise((r) => setTimeout(r, 500));
  const idle = residentMb(ours.pid);
  const otherIdle = other ? residentMb(other.pid) : 0;

  const server = { pid: ours.pid };
  const sedRange = ['sed', '-n', `${middle},${middle + 99}p;${middle + 99}q`, file];
  const grepFind = ['grep', '-n', '-i', 'needle', file];
  const sedReplace = ['sed', 's/hay/straw/gI', join(work, 'replace.txt')];
  const sortPeer = ['env', 'LC_ALL=C', 'sort', '-f', join(work, 'sort.txt')];
  const regexPeer = ['sh', '-c', `grep -E -o -i '[0-9]+' '${join(work, 'regex.txt')}' | head -n 5000`];
  console.log(`${(size / 1e6).toFixed(1)} MB file of ${lines} lines (UTF-8); server idle ${idle.toFixed(0)} MB resident` +
    (other ? `, the other build ${otherIdle.toFixed(0)} MB` : ''));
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

  // The large files, one at a time (the 256 MiB one at the bound a source
  // file may have).
  await rm(file);
  // Then files of one line, far longer than a block.
  const large = [['128 MiB', 128 * 1048576, 'utf8'], ['256 MiB', 256 * 1048576, 'utf8'], ['60 MB ANSI', 60e6, 'latin1'],
    ['60 MB one-line JSON, ASCII', 60e6, jsonItem('Groesse')], ['60 MB one-line JSON, UTF-8', 60e6, jsonItem('Größe')],
    ['60 MB one line of letters', 60e6, letterWords], ['256 MiB one-line JSON, UTF-8', 256 * 1048576, jsonItem('Größe')],
    ['60 MB one-line JSON, ASCII, the text at its end', 60e6, jsonItem('Groesse'), 'QQQ_present']];
  for (const [name, limit, kind, found] of large) {
    const path = join(work, 'large.txt');
    const text = found || 'QQQ_absent';
    if (typeof kind === 'function') {
      console.log(`${name}: ${await writeOneLine(path, limit, kind, found)} bytes, one line`);
    } else {
      const made = await writeLines(path, limit, kind);
      console.log(`${name}: ${made.size} bytes, ${made.lines} lines (${kind === 'utf8' ? 'UTF-8' : 'ANSI'})`);
    }
    const grepLarge = ['grep', '-n', '-i', text, path];
    for (const caseSensitive of [false, true]) {
      const body = callBody('DataTools::FindText', { file_path: path, text_to_find: text, case_sensitive: caseSensitive });
      const find = async (url) => {
        const answer = check(JSON.parse((await post(url, body)).toString('utf8')), 'COMPLETED', 'FindText');
        const expected = found ? 'Found occurrence 1 on Line 1:' : 'Could not find occurrence 1';
        if (!answer.includes(expected) || (found && !answer.trimEnd().endsWith(found)))
          throw new Error(`FindText answered: ${answer.slice(0, 300)}`);
      };
      const label = `FindText ${name}, ${text}, ${caseSensitive ? 'case-sensitive' : 'case-blind'}`;
      const ourFaults = [], otherFaults = [];
      await row(`${label} / grep -n -i`, counted(ours.pid, () => find(ours.url), ourFaults), () => runPeer(grepLarge),
        { server, idleMb: idle, use: peerUse(grepLarge) });
      if (other) {
        await row(`${label}: this build / the other build`, counted(ours.pid, () => find(ours.url), ourFaults),
          counted(other.pid, () => find(other.url), otherFaults),
          { server, idleMb: idle, peerServer: { pid: other.pid }, peerIdleMb: otherIdle });
        console.log(`page faults per call, p50: this build ${p50(ourFaults)}, the other build ${p50(otherFaults)}`);
      } else {
        console.log(`page faults per call, p50: ${p50(ourFaults)}`);
      }
    }
    await rm(path);
  }
} finally {
  await ours.stop();
  if (other) await other.stop();
  await rm(work, { recursive: true, force: true });
}
