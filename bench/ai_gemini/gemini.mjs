// The Gemini benchmark: the Gemini client (ai_gemini_client) beside the
// official Google Gen AI SDK (sdk_peer.mjs), both against one ai_stub on
// 127.0.0.1 that serves a 1 KB generateContent answer and a 1 MiB Imagen
// answer. Each scenario runs VRK_BENCH_ROUNDS rounds (default 3) that
// alternate which side goes first; the median calls/s and processor seconds
// of each side are printed with the ratios and the load average.
// VRK_BENCH_ONLY=chat,image runs only the scenarios named.
//
//   node gemini.mjs AI_STUB AI_GEMINI_CLIENT
import { spawn, spawnSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const [stubBin, ownBin] = process.argv.slice(2).map((p) => resolve(p));
const here = dirname(fileURLToPath(import.meta.url));
const rounds = Number(process.env.VRK_BENCH_ROUNDS || 3);
const work = mkdtempSync(join(tmpdir(), 'vrk-gemini-'));

// About 1 KB of answer text.
const text = 'The quick brown fox jumps over the lazy dog. '.repeat(22);
const chatAnswer = JSON.stringify({
  candidates: [{ content: { parts: [{ text }], role: 'model' }, finishReason: 'STOP', index: 0 }],
  usageMetadata: { promptTokenCount: 4, candidatesTokenCount: 230, totalTokenCount: 234 },
  modelVersion: 'gemini-2.5-flash',
});
const imageAnswer = JSON.stringify({
  predictions: [{ bytesBase64Encoded: randomBytes(1024 * 1024).toString('base64'), mimeType: 'image/png' }],
});
writeFileSync(join(work, 'chat.json'), chatAnswer);
writeFileSync(join(work, 'image.json'), imageAnswer);

const stub = spawn(stubBin, [
  '--route', '/v1beta/models/gemini-2.5-flash:generateContent', join(work, 'chat.json'), 'application/json',
  '--route', '/v1beta/models/imagen-4.0-generate-001:predict', join(work, 'image.json'), 'application/json',
], { stdio: ['pipe', 'pipe', 'inherit'] });
const base = (await createInterface({ input: stub.stdout })[Symbol.asyncIterator]().next()).value.trim();

function run(side, scenario) {
  const out = mkdtempSync(join(work, 'out-'));
  const argv = side === 'own' ? [ownBin, base, scenario, out] : [process.execPath, join(here, 'sdk_peer.mjs'), base, scenario, out];
  // The client's progress lines are not part of what is compared.
  const r = spawnSync(argv[0], argv.slice(1), { cwd: here, stdio: ['ignore', 'pipe', 'ignore'], maxBuffer: 1 << 20 });
  rmSync(out, { recursive: true, force: true });
  if (r.status !== 0) throw new Error(`${side} ${scenario} failed: ${r.stdout}`);
  return JSON.parse(r.stdout.toString());
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const only = (process.env.VRK_BENCH_ONLY || '').split(',').filter(Boolean);
const scenarios = [
  ['chat', 'AIG_ChatCompletion, 3,000 calls in a row'],
  ['chat_threads', 'AIG_ChatCompletion, 8 threads x 500'],
  ['chat_image', 'AIG_ChatCompletion, 500 calls with a 512 KiB inline image'],
  ['image', 'AIG_GenerateImage, 500 calls, 1 MiB image answer'],
];
console.log(`load average at start: ${loadavg().map((x) => x.toFixed(2)).join(' ')}; rounds: ${rounds}`);
try {
  for (const [scenario, title] of scenarios) {
    if (only.length && !only.includes(scenario)) continue;
    const got = { own: [], sdk: [] };
    for (let i = 0; i < rounds; i++) {
      const order = i % 2 ? ['sdk', 'own'] : ['own', 'sdk'];
      for (const side of order) got[side].push(run(side, scenario));
    }
    const rate = (side) => median(got[side].map((r) => r.calls / r.seconds));
    const cpu = (side) => median(got[side].map((r) => r.cpu));
    const [ownRate, sdkRate, ownCpu, sdkCpu] = [rate('own'), rate('sdk'), cpu('own'), cpu('sdk')];
    console.log(`${title}:`);
    console.log(`  client ${ownRate.toFixed(1)} calls/s, ${ownCpu.toFixed(2)} CPU s; ` +
                `SDK ${sdkRate.toFixed(1)} calls/s, ${sdkCpu.toFixed(2)} CPU s; ` +
                `speed ${(ownRate / sdkRate).toFixed(2)}x, CPU ${(sdkCpu / ownCpu).toFixed(2)}x less`);
    console.log(`  load average now: ${loadavg()[0].toFixed(2)}`);
  }
} finally {
  stub.stdin.end();
  rmSync(work, { recursive: true, force: true });
}
