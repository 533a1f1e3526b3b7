// The OpenAI client beside the official OpenAI TypeScript SDK, both asking
// one loopback stub (the ai_stub program) for the same fixed answers: chat
// with a 50-message history (3,000 calls in a row, and 8 x 500 side by
// side), embeddings with 3,072 numbers (3,000 calls) and a 1 MiB image
// written to a file (500 calls). Each side runs as its own process; the
// driver prints calls/s, processor seconds and the load average for each,
// and the ratios (ours over the SDK's calls/s, the SDK's over our processor
// seconds: above 1 means ours is ahead).
//
//   node ai_openai.mjs OUR_SIDE_PROGRAM AI_STUB_PROGRAM
//
// VRK_AI_SCALE (default 1) scales every call count; VRK_AI_ROUNDS (default
// 1) repeats the cases, the side that goes first changing every round.
import { spawn, spawnSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdtempSync, rmSync, writeFileSync, mkdirSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const [ours, stubProgram] = process.argv.slice(2);
const here = dirname(fileURLToPath(import.meta.url));
const scale = Number(process.env.VRK_AI_SCALE || 1);
const rounds = Number(process.env.VRK_AI_ROUNDS || 1);
const dir = mkdtempSync(join(tmpdir(), 'vrk-ai-openai-'));

const usage = { prompt_tokens: 812, completion_tokens: 24, total_tokens: 836 };
writeFileSync(join(dir, 'chat.json'), JSON.stringify({
  id: 'chatcmpl-bench', object: 'chat.completion', created: 1700000000, model: 'gpt-4.1-nano',
  choices: [{ index: 0, finish_reason: 'stop', message: { role: 'assistant',
    content: 'The weather stays mild through the week, with light rain expected on Thursday afternoon.' } }],
  usage }));
const embedding = Array.from({ length: 3072 }, (_, i) => Number((Math.sin(i * 12.9898) * 0.05).toFixed(9)));
writeFileSync(join(dir, 'embeddings.json'), JSON.stringify({ object: 'list', model: 'text-embedding-3-large',
  data: [{ object: 'embedding', index: 0, embedding }], usage: { prompt_tokens: 10, total_tokens: 10 } }));
writeFileSync(join(dir, 'image.json'), JSON.stringify({ created: 1700000000,
  data: [{ b64_json: randomBytes(1 << 20).toString('base64') }] }));

const stub = spawn(stubProgram, [
  '--route', '/v1/chat/completions', join(dir, 'chat.json'), 'application/json',
  '--route', '/v1/embeddings', join(dir, 'embeddings.json'), 'application/json',
  '--route', '/v1/images/generations', join(dir, 'image.json'), 'application/json',
], { stdio: ['pipe', 'pipe', 'inherit'] });
const base = await new Promise((resolve, reject) => {
  let text = '';
  stub.stdout.on('data', (d) => {
    text += d;
    if (text.includes('\n')) resolve(text.trim());
  });
  stub.on('exit', () => reject(new Error('ai_stub ended')));
});

const cases = [
  { name: 'chat, 50-message history, 1 thread', which: 'chat', calls: 3000, threads: 1 },
  { name: 'chat, 50-message history, 8 threads', which: 'chat', calls: 500, threads: 8 },
  { name: 'embeddings, 3,072 numbers', which: 'embeddings', calls: 3000, threads: 1 },
  { name: 'image to file, 1 MiB', which: 'image', calls: 500, threads: 1 },
];

function side(argv, c) {
  const out = join(dir, `out-${Math.random().toString(36).slice(2)}`);
  mkdirSync(out);
  const calls = String(Math.max(1, Math.round(c.calls * scale)));
  const load = loadavg()[0];
  const r = spawnSync(argv[0], [...argv.slice(1), base, c.which, calls, String(c.threads), out],
    { encoding: 'utf8', maxBuffer: 1 << 24 });
  rmSync(out, { recursive: true, force: true });
  if (r.status !== 0) throw new Error(`${argv.join(' ')}: ${r.stderr}`);
  const result = JSON.parse(r.stdout.trim().split('\n').pop());
  return { ...result, load: Math.max(load, loadavg()[0]) };
}

const f = (x, d = 0) => x.toLocaleString('en-US', { minimumFractionDigits: d, maximumFractionDigits: d });
console.log('| case | round | ours calls/s | SDK calls/s | ours / SDK | ours CPU s | SDK CPU s | SDK CPU / ours | failures | load |');
console.log('|---|---|---|---|---|---|---|---|---|---|');
try {
  for (let round = 1; round <= rounds; round++) {
    for (const c of cases) {
      const run = { ours: () => side([ours], c), sdk: () => side(['node', join(here, 'sdk_peer.mjs')], c) };
      const order = round % 2 ? ['ours', 'sdk'] : ['sdk', 'ours'];
      const got = {};
      for (const s of order) got[s] = run[s]();
      const rate = (x) => x.calls / x.wall;
      console.log(`| ${c.name} | ${round} | ${f(rate(got.ours))} | ${f(rate(got.sdk))} | ${f(rate(got.ours) / rate(got.sdk), 2)} | ` +
        `${f(got.ours.cpu, 2)} | ${f(got.sdk.cpu, 2)} | ${f(got.sdk.cpu / got.ours.cpu, 2)} | ` +
        `${got.ours.failures} / ${got.sdk.failures} | ${f(got.ours.load, 1)} / ${f(got.sdk.load, 1)} |`);
    }
  }
} finally {
  stub.stdin.end();
  rmSync(dir, { recursive: true, force: true });
}
