// Web tools benchmark, side by side in one run:
// - over HTTP: 2,000 calls of WebTools::FetchText at 1 and 8 connections
//   (a new connection per call) to the server program, and the same calls of
//   fetch_text to a server on the official MCP SDK that fetches with Node's
//   fetch and converts with html-to-text (sdk_web_peer.mjs); both read the
//   same two pages from a loopback nginx: 200 KiB of ordinary markup, and
//   2,000 script blocks with a paragraph after each;
// - the converter alone: INT_Web_HtmlToText (bench_web_convert) beside
//   html-to-text's convert on the same pages.
// Rounds alternate which side runs first. Servers are pinned to CPUs 0-3,
// nginx to 6-7, this driver to 4-5.
// Usage: node web.mjs SERVER_PROGRAM CONVERT_PROGRAM
//   (VRK_WEB_CALLS per case, default 2000; VRK_WEB_ROUNDS, default 2;
//    VRK_WEB_CONVERT_CALLS per converter run, default 200)
import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { request } from 'node:http';
import { performance } from 'node:perf_hooks';
import { convert } from 'html-to-text';
import { freePort, startServer } from '../../tests/interop/server_fixture.mjs';

const run = promisify(execFile);
const here = fileURLToPath(new URL('.', import.meta.url));
const [program, converter] = process.argv.slice(2);
const calls = Number(process.env.VRK_WEB_CALLS || 2000);
const rounds = Number(process.env.VRK_WEB_ROUNDS || 2);
const convertCalls = Number(process.env.VRK_WEB_CONVERT_CALLS || 200);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const load = () => loadavg()[0].toFixed(1);

// ---- Pages ----
function markupPage() {
  const parts = ['<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n<title>Field notes</title>\n'
    + '<link rel="stylesheet" href="/site.css">\n</head>\n<body>\n<header><nav><ul>'
    + '<li><a href="/">Home</a></li><li><a href="/notes">Notes</a></li><li><a href="/about">About</a></li>'
    + '</ul></nav></header>\n<main>\n'];
  let size = parts[0].length;
  for (let i = 0; size < 200 * 1024 - 200; i++) {
    const section = `<section id="s${i}">\n<h2>Section ${i}: notes &amp; findings</h2>\n`
      + `<p>The <em>morning</em> survey of plot ${i} found <strong>${i % 17} nests</strong>, `
      + `two more than last week&nbsp;&mdash; see <a href="/plots/${i}">the plot page</a> `
      + `for the map.\n   Weather was    mild, wind from the west.</p>\n`
      + `<div class="box"><ul><li>Count: ${i * 3}</li><li>Observer: team ${i % 5}</li>`
      + `<li>Notes: &lt;none&gt;</li></ul></div>\n`
      + `<table><tr><th>Species</th><th>Seen</th></tr><tr><td>Wren</td><td>${i % 7}</td></tr>`
      + `<tr><td>Robin</td><td>${i % 11}</td></tr></table>\n</section>\n`;
    parts.push(section);
    size += section.length;
  }
  parts.push('</main>\n<footer><p>&copy; Field notes &#8212; all rights reserved.</p></footer>\n</body>\n</html>\n');
  return parts.join('');
}

function scriptPage() {
  const parts = ['<!DOCTYPE html>\n<html>\n<head><title>Widgets</title></head>\n<body>\n'];
  for (let i = 0; i < 2000; i++) {
    parts.push(`<script type="text/javascript">var w${i} = document.getElementById("w${i}"); `
      + `if (w${i} && ${i} < 1000) { w${i}.innerHTML = "<p>" + ${i} + "</p>"; }</script>\n`
      + `<p>Item ${i}</p>\n`);
  }
  parts.push('</body>\n</html>\n');
  return parts.join('');
}

// ---- HTTP ----
function post(port, body) {
  return new Promise((resolve, reject) => {
    const data = Buffer.from(JSON.stringify(body));
    const req = request({ host: '127.0.0.1', port, path: '/mcp', method: 'POST', agent: false,
      headers: { 'Content-Type': 'application/json', Accept: 'application/json, text/event-stream',
        'Content-Length': data.length } }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
      res.on('error', reject);
    });
    req.on('error', reject);
    req.end(data);
  });
}

// The text a side delivers for one call.
const sides = {
  ours: {
    body: (url) => ({ jsonrpc: '2.0', id: 1, method: 'tools/call',
      params: { name: 'WebTools::FetchText', arguments: { url, max_chars: 10000000 } } }),
    text: (reply) => JSON.parse(JSON.parse(reply).result.content[0].text).result_text,
  },
  peer: {
    body: (url) => ({ jsonrpc: '2.0', id: 1, method: 'tools/call',
      params: { name: 'fetch_text', arguments: { url } } }),
    text: (reply) => JSON.parse(reply).result.content[0].text,
  },
};

async function drive(side, port, url, conns) {
  let next = 0;
  let chars = 0;
  const start = performance.now();
  await Promise.all(Array.from({ length: conns }, async () => {
    while (next < calls) {
      next++;
      const text = sides[side].text(await post(port, sides[side].body(url)));
      if (!text) throw new Error(`${side}: empty text`);
      chars += text.length;
    }
  }));
  const seconds = (performance.now() - start) / 1000;
  return { cps: calls / seconds, chars: chars / seconds };
}

// ---- Set-up ----
const work = await mkdtemp(join(tmpdir(), 'vrk-bench-web-'));
await mkdir(join(work, 'pages'));
for (const d of ['body', 'proxy', 'fastcgi', 'uwsgi', 'scgi']) await mkdir(join(work, d));
const pages = { markup: markupPage(), scripts: scriptPage() };
for (const [name, html] of Object.entries(pages)) await writeFile(join(work, 'pages', `${name}.html`), html);
await run('taskset', ['-pc', '4-5', String(process.pid)]);

const nginxPort = await freePort();
await writeFile(join(work, 'nginx.conf'), (await readFile(join(here, 'nginx.conf'), 'utf8'))
  .replaceAll('@DIR@', work).replaceAll('@PORT@', String(nginxPort)));
const nginx = spawn('taskset', ['-c', '6-7', 'nginx', '-c', join(work, 'nginx.conf')], { stdio: 'ignore' });

const ours = await startServer(program, { log_level: 1, featureFlags: { 'WebTools::*': '1' } });
await run('taskset', ['-a', '-pc', '0-3', String(ours.pid)]);
const peerPort = await freePort();
const peer = spawn('taskset', ['-c', '0-3', 'node', join(here, 'sdk_web_peer.mjs'), String(peerPort)],
  { stdio: ['ignore', 'pipe', 'inherit'] });
await new Promise((resolve) => peer.stdout.once('data', resolve));
const ports = { ours: ours.port, peer: peerPort };

try {
  const url = (name) => `http://127.0.0.1:${nginxPort}/${name}.html`;
  // nginx takes a moment to listen.
  for (let i = 0; i < 200; i++) {
    const up = await fetch(url('markup')).then((r) => r.ok, () => false);
    if (up) break;
    await sleep(50);
  }
  // Both sides see the whole page.
  for (const side of ['ours', 'peer']) {
    const text = sides[side].text(await post(ports[side], sides[side].body(url('scripts'))));
    if (!text.includes('Item 1999') || text.includes('innerHTML')) throw new Error(`${side}: ${text.slice(0, 200)}`);
    const markup = sides[side].text(await post(ports[side], sides[side].body(url('markup'))));
    if (!markup.includes('all rights reserved')) throw new Error(`${side}: ${markup.slice(-200)}`);
  }
  console.log(`pages: markup ${pages.markup.length} chars, scripts ${pages.scripts.length} chars; `
    + `${calls} calls per case, ${rounds} rounds; load average ${load()} at the start`);

  const http = {};
  for (let r = 0; r < rounds; r++) {
    for (const page of Object.keys(pages)) {
      for (const conns of [1, 8]) {
        const key = `${page} @${conns}`;
        http[key] ??= { ours: [], peer: [], load: [] };
        for (const side of r % 2 === 0 ? ['ours', 'peer'] : ['peer', 'ours']) {
          http[key][side].push(await drive(side, ports[side], url(page), conns));
        }
        http[key].load.push(load());
      }
    }
  }
  console.log('\nFetchText over HTTP (calls/s, text characters/s), each round in order:');
  console.log('| case | ours calls/s | peer calls/s | ours / peer | ours chars/s | peer chars/s | ours / peer | load |');
  console.log('|---|---|---|---|---|---|---|---|');
  const f = (v) => Math.round(v).toLocaleString('en');
  for (const [key, v] of Object.entries(http)) {
    const cps = v.ours.map((o, i) => (o.cps / v.peer[i].cps).toFixed(2)).join(' ');
    const chars = v.ours.map((o, i) => (o.chars / v.peer[i].chars).toFixed(2)).join(' ');
    console.log(`| ${key} | ${v.ours.map((o) => f(o.cps)).join(' ')} | ${v.peer.map((o) => f(o.cps)).join(' ')} | ${cps} `
      + `| ${v.ours.map((o) => f(o.chars)).join(' ')} | ${v.peer.map((o) => f(o.chars)).join(' ')} | ${chars} `
      + `| ${v.load.join(' ')} |`);
  }

  // ---- The converters alone ----
  const conv = {};
  for (let r = 0; r < rounds; r++) {
    for (const page of Object.keys(pages)) {
      conv[page] ??= { ours: [], peer: [], load: [] };
      const sidesInOrder = r % 2 === 0 ? ['ours', 'peer'] : ['peer', 'ours'];
      for (const side of sidesInOrder) {
        if (side === 'ours') {
          const { stdout } = await run('taskset', ['-c', '0-3', converter, join(work, 'pages', `${page}.html`),
            String(convertCalls)]);
          const m = stdout.match(/calls (\d+) seconds ([\d.]+) input_chars (\d+) output_chars (\d+)/);
          const seconds = Number(m[2]);
          conv[page].ours.push({ cps: convertCalls / seconds, chars: convertCalls * Number(m[3]) / seconds,
            out: Number(m[4]) });
        } else {
          // In this process (pinned to 4-5): a warm-up call first, as the
          // program's first call also pays for its page faults.
          let out = convert(pages[page], { wordwrap: false }).length;
          const start = performance.now();
          for (let i = 0; i < convertCalls; i++) out = convert(pages[page], { wordwrap: false }).length;
          const seconds = (performance.now() - start) / 1000;
          conv[page].peer.push({ cps: convertCalls / seconds, chars: convertCalls * pages[page].length / seconds, out });
        }
      }
      conv[page].load.push(load());
    }
  }
  console.log(`\nConverter alone (${convertCalls} conversions per run; characters/s of page read), each round in order:`);
  console.log('| page | ours calls/s | peer calls/s | ours / peer | ours chars/s | peer chars/s | text chars ours / peer | load |');
  console.log('|---|---|---|---|---|---|---|---|');
  for (const [page, v] of Object.entries(conv)) {
    console.log(`| ${page} | ${v.ours.map((o) => f(o.cps)).join(' ')} | ${v.peer.map((o) => f(o.cps)).join(' ')} | `
      + `${v.ours.map((o, i) => (o.cps / v.peer[i].cps).toFixed(2)).join(' ')} | ${v.ours.map((o) => f(o.chars)).join(' ')} `
      + `| ${v.peer.map((o) => f(o.chars)).join(' ')} | ${v.ours[0].out} / ${v.peer[0].out} | ${v.load.join(' ')} |`);
  }
  console.log(`\nload average ${load()} at the end`);
} finally {
  peer.kill('SIGTERM');
  nginx.kill('SIGTERM');
  await ours.stop();
  await rm(work, { recursive: true, force: true });
}
