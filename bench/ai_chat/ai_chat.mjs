// Chat client benchmark, side by side in one run, both against one
// language-model stub (bench/ai_stub) on loopback:
// - ours: AIX_ChatCompletion 5,000 calls in a row, 8 threads x 1,000 calls,
//   and 200 streamed answers of 2,000 events each through the callback
//   (ai_chat_bench);
// - the peer: the official OpenAI TypeScript SDK (npm openai, pinned by
//   package-lock.json) with its baseURL at the stub: the same calls in a row,
//   8 concurrent loops, and the same streams with `stream: true`.
// Figures: calls/s, time to a stream's last byte, CPU seconds of each side
// (ours from the program's own use; the SDK's from this process, which does
// nothing else while it runs). Rounds alternate which side goes first.
// Usage: node ai_chat.mjs AI_STUB_PROGRAM AI_CHAT_BENCH_PROGRAM
//   (VRK_AI_CALLS default 5000, VRK_AI_THREADS 8, VRK_AI_PER_THREAD 1000,
//    VRK_AI_STREAMS 200, VRK_AI_EVENTS 2000, VRK_AI_ROUNDS 2)
import { spawn, execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import OpenAI from 'openai';

const run = promisify(execFile);
const [stubProgram, ourProgram] = process.argv.slice(2);
const env = (name, value) => Number(process.env[name] || value);
const calls = env('VRK_AI_CALLS', 5000);
const threads = env('VRK_AI_THREADS', 8);
const perThread = env('VRK_AI_PER_THREAD', 1000);
const streams = env('VRK_AI_STREAMS', 200);
const events = env('VRK_AI_EVENTS', 2000);
const rounds = env('VRK_AI_ROUNDS', 2);
const load = () => loadavg()[0].toFixed(1);

// ---- The stub's answers ----
function chatAnswer() {
  const words = [];
  while (words.join(' ').length < 900) words.push(`word${words.length}`);
  return JSON.stringify({
    choices: [{ finish_reason: 'stop', index: 0, message: { content: words.join(' '), role: 'assistant' } }],
    created: 1700000000, id: 'chatcmpl-stub', model: 'stub-model', object: 'chat.completion',
    usage: { completion_tokens: 200, prompt_tokens: 10, total_tokens: 210 },
  });
}

function sseAnswer() {
  const parts = [];
  for (let i = 0; i < events; i++) {
    parts.push(`data: ${JSON.stringify({ choices: [{ delta: { content: `tok${i} ` }, finish_reason: null, index: 0 }],
      created: 1700000000, id: 'chatcmpl-stub', model: 'stub-model', object: 'chat.completion.chunk' })}\n\n`);
  }
  parts.push('data: [DONE]\n\n');
  return parts.join('');
}

async function startStub(dir) {
  const chat = join(dir, 'chat.json');
  const sse = join(dir, 'sse.txt');
  await writeFile(chat, chatAnswer());
  await writeFile(sse, sseAnswer());
  const child = spawn(stubProgram, ['--route', '/chat/v1/chat/completions', chat, 'application/json',
    '--route', '/sse/v1/chat/completions', sse, 'text/event-stream'], { stdio: ['pipe', 'pipe', 'inherit'] });
  const url = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve(out.trim());
    });
    child.on('exit', () => reject(new Error('ai_stub ended')));
  });
  return { child, url };
}

// ---- The two sides ----
async function ours(url) {
  const { stdout } = await run(ourProgram, [`${url}/chat/v1/chat/completions`, `${url}/sse/v1/chat/completions`,
    String(calls), String(threads), String(perThread), String(streams)], { maxBuffer: 1 << 20 });
  return JSON.parse(stdout);
}

function cpuSeconds(from) {
  const u = process.cpuUsage(from);
  return (u.user + u.system) / 1e6;
}

async function sdk(url, answerChars) {
  const chat = new OpenAI({ apiKey: 'bench-key', baseURL: `${url}/chat/v1`, maxRetries: 0 });
  const streamer = new OpenAI({ apiKey: 'bench-key', baseURL: `${url}/sse/v1`, maxRetries: 0 });
  const body = { model: 'llama3-8b-8192', messages: [{ role: 'system', content: 'You are Grok, a helpful assistant.' },
    { role: 'user', content: 'Say something.' }], max_tokens: 4096 };
  let failures = 0;
  const one = async () => {
    const r = await chat.chat.completions.create(body);
    if ((r.choices[0].message.content || '').length !== answerChars) failures++;
  };
  await one();

  let cpu = process.cpuUsage();
  let start = performance.now();
  for (let i = 0; i < calls; i++) await one();
  const serialS = (performance.now() - start) / 1000;
  const serialCpu = cpuSeconds(cpu);

  cpu = process.cpuUsage();
  start = performance.now();
  await Promise.all(Array.from({ length: threads }, async () => {
    for (let i = 0; i < perThread; i++) await one();
  }));
  const parallelS = (performance.now() - start) / 1000;
  const parallelCpu = cpuSeconds(cpu);

  const lastByte = [];
  let chars = -1;
  cpu = process.cpuUsage();
  start = performance.now();
  for (let i = 0; i < streams; i++) {
    const t0 = performance.now();
    const stream = await streamer.chat.completions.create({ ...body, stream: true });
    let text = '';
    for await (const chunk of stream) text += chunk.choices[0]?.delta?.content || '';
    lastByte.push(performance.now() - t0);
    if (chars < 0) chars = text.length;
    if (text.length !== chars) failures++;
  }
  const streamCpu = cpuSeconds(cpu);
  const streamS = (performance.now() - start) / 1000;
  lastByte.sort((a, b) => a - b);
  return {
    serial_calls_per_s: calls / serialS, serial_cpu_s: serialCpu,
    parallel_calls_per_s: (threads * perThread) / parallelS, parallel_cpu_s: parallelCpu,
    stream_last_byte_ms_mean: lastByte.reduce((a, b) => a + b, 0) / lastByte.length,
    stream_last_byte_ms_p50: lastByte[Math.floor(lastByte.length / 2)], stream_cpu_s: streamCpu,
    stream_total_s: streamS, stream_chars: chars, failures, load: load(),
  };
}

// ---- Report ----
const f1 = (x) => x.toFixed(1);
const f2 = (x) => x.toFixed(2);
const f3 = (x) => x.toFixed(3);

function report(round, a, b) {
  console.log(`\nround ${round} (load ${a.load} / ${b.load}); ours answer ${a.answer_chars} chars, `
    + `stream text ${a.stream_chars} / ${b.stream_chars} chars; failures ${a.failures} / ${b.failures}`);
  console.log('| case | ours | SDK | ours / SDK | ours CPU s | SDK CPU s |');
  console.log('|---|---|---|---|---|---|');
  console.log(`| ${calls} calls in a row (calls/s) | ${f1(a.serial_calls_per_s)} | ${f1(b.serial_calls_per_s)} | `
    + `${f2(a.serial_calls_per_s / b.serial_calls_per_s)} | ${f3(a.serial_cpu_s)} | ${f3(b.serial_cpu_s)} |`);
  console.log(`| ${threads} x ${perThread} calls (calls/s) | ${f1(a.parallel_calls_per_s)} | `
    + `${f1(b.parallel_calls_per_s)} | ${f2(a.parallel_calls_per_s / b.parallel_calls_per_s)} | `
    + `${f3(a.parallel_cpu_s)} | ${f3(b.parallel_cpu_s)} |`);
  console.log(`| ${streams} streams of ${events} events, last byte ms (mean / p50) | `
    + `${f2(a.stream_last_byte_ms_mean)} / ${f2(a.stream_last_byte_ms_p50)} | `
    + `${f2(b.stream_last_byte_ms_mean)} / ${f2(b.stream_last_byte_ms_p50)} | `
    + `${f2(b.stream_last_byte_ms_mean / a.stream_last_byte_ms_mean)} (speed) | `
    + `${f3(a.stream_cpu_s)} | ${f3(b.stream_cpu_s)} |`);
}

const dir = await mkdtemp(join(tmpdir(), 'ai-chat-bench-'));
const { child, url } = await startStub(dir);
try {
  const expected = JSON.parse(chatAnswer()).choices[0].message.content.length;
  for (let round = 1; round <= rounds; round++) {
    let a;
    let b;
    if (round % 2 === 1) {
      a = await ours(url);
      b = await sdk(url, expected);
    } else {
      b = await sdk(url, expected);
      a = await ours(url);
    }
    report(round, a, b);
  }
} finally {
  child.stdin.end();
  child.kill();
  await rm(dir, { recursive: true, force: true });
}
