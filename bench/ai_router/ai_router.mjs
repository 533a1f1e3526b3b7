// OpenRouter client benchmark, side by side in one run: AIO_ChatCompletion
// 5,000 calls in a row and 8 threads x 1,000 (a 1 KiB answer), and
// AIO_GenerateEmbeddings 3,000 calls (a 1,536-number answer), each beside
// the same calls made with the official OpenRouter TypeScript SDK
// (sdk.mjs). Both sides call the language-model service stub (ai_stub) on
// loopback, pinned to VRK_BENCH_PEER_CPUS (default 4-7); the two clients run
// in turn on VRK_BENCH_CPUS (default 0-3), the one that goes first changing
// every round. Prints calls/s, each side's processor seconds over its calls,
// the stub's processor seconds while each side ran, and the load average.
// Usage: node ai_router.mjs AI_STUB DRIVER [rounds, default 2]
//   (VRK_AI_ROUTER_FEW=1: every count a tenth, a quick check)
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));
const [stubProgram, driver, roundsText] = process.argv.slice(2);
const rounds = Number(roundsText || 2);
const few = process.env.VRK_AI_ROUTER_FEW === '1';
const clientCpus = process.env.VRK_BENCH_CPUS || '0-3';
const stubCpus = process.env.VRK_BENCH_PEER_CPUS || '4-7';

// ---- Answers ----
function chatAnswer() {
  const sentence = 'The benchmark sets the client beside the SDK on the same loopback service. ';
  const content = sentence.repeat(Math.ceil(1024 / sentence.length)).slice(0, 1024);
  return JSON.stringify({ id: 'gen-bench-1', provider: 'OpenAI', model: 'openai/gpt-4o-mini', object: 'chat.completion',
    created: 1765800000, system_fingerprint: null,
    choices: [{ index: 0, logprobs: null, finish_reason: 'stop', native_finish_reason: 'stop',
      message: { role: 'assistant', content, refusal: null, reasoning: null } }],
    usage: { prompt_tokens: 14, completion_tokens: 205, total_tokens: 219 } });
}

function embeddingAnswer() {
  let seed = 12345;
  const next = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648 - 0.5) / 8;
  const embedding = Array.from({ length: 1536 }, () => Number(next().toFixed(9)));
  return JSON.stringify({ object: 'list', id: 'gen-emb-bench-1', model: 'openai/text-embedding-3-small',
    data: [{ object: 'embedding', index: 0, embedding }], usage: { prompt_tokens: 10, total_tokens: 10 } });
}

// ---- Stub ----
function startStub(dir) {
  writeFileSync(join(dir, 'chat.json'), chatAnswer());
  writeFileSync(join(dir, 'embeddings.json'), embeddingAnswer());
  const child = spawn('taskset', ['-c', stubCpus, stubProgram,
    '--route', '/api/v1/chat/completions', join(dir, 'chat.json'), 'application/json',
    '--route', '/api/v1/embeddings', join(dir, 'embeddings.json'), 'application/json'],
  { stdio: ['pipe', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let text = '';
    child.stdout.on('data', (d) => {
      text += d;
      const line = text.split('\n')[0];
      if (text.includes('\n')) resolve({ child, url: line.trim() });
    });
    child.on('exit', (code) => reject(new Error(`ai_stub ended (${code})`)));
  });
}

// Processor seconds of a process so far (10 ms ticks).
function cpuSeconds(pid) {
  const text = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
  return (Number(fields[11]) + Number(fields[12])) / 100;
}

// ---- Sides ----
function runSide(argv, stubPid) {
  const before = cpuSeconds(stubPid);
  const out = execFileSync('taskset', ['-c', clientCpus, ...argv], { encoding: 'utf8', maxBuffer: 1 << 20 });
  const result = JSON.parse(out.trim().split('\n').pop());
  result.stub = cpuSeconds(stubPid) - before;
  return result;
}

const cases = [
  { name: 'AIO_ChatCompletion, 1 x 5,000', mode: 'chat', calls: 5000, threads: 1 },
  { name: 'AIO_ChatCompletion, 8 x 1,000', mode: 'chat', calls: 1000, threads: 8 },
  { name: 'AIO_GenerateEmbeddings, 1 x 3,000', mode: 'embed', calls: 3000, threads: 1 },
];

const dir = mkdtempSync(join(tmpdir(), 'vrk-ai-router-'));
const stub = await startStub(dir);
// The stub runs under taskset, which replaces itself with it: one pid.
const stubPid = stub.child.pid;
try {
  console.log(`OpenRouter client beside @openrouter/sdk, stub ${stub.url}; clients on CPUs ${clientCpus}, ` +
    `stub on ${stubCpus}; CPU s: the client's processor seconds over its calls, stub s: the stub's meanwhile`);
  console.log('| case | round | ours calls/s | SDK calls/s | ratio | ours CPU s | SDK CPU s | CPU ratio (SDK/ours) | ' +
    'stub s ours | stub s SDK | load |');
  console.log('|---|---|---|---|---|---|---|---|---|---|---|');
  for (let round = 1; round <= rounds; round++) {
    for (const c of cases) {
      const calls = String(few ? Math.max(1, c.calls / 10) : c.calls);
      const ours = () => runSide([driver, c.mode, stub.url, calls, String(c.threads)], stubPid);
      const sdk = () => runSide(['node', join(here, 'sdk.mjs'), c.mode, stub.url, calls, String(c.threads)], stubPid);
      let o, s;
      if (round % 2) { o = ours(); s = sdk(); } else { s = sdk(); o = ours(); }
      const oRate = o.calls / o.seconds, sRate = s.calls / s.seconds;
      console.log(`| ${c.name} | ${round} | ${oRate.toFixed(0)} | ${sRate.toFixed(0)} | ${(oRate / sRate).toFixed(2)} | ` +
        `${o.cpu.toFixed(2)} | ${s.cpu.toFixed(2)} | ${(s.cpu / o.cpu).toFixed(2)} | ${o.stub.toFixed(2)} | ` +
        `${s.stub.toFixed(2)} | ${loadavg()[0].toFixed(1)} |`);
    }
  }
} finally {
  stub.child.stdin.end();
  stub.child.removeAllListeners('exit');
  rmSync(dir, { recursive: true, force: true });
}
