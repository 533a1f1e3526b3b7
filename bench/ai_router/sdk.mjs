// The SDK side of the OpenRouter client benchmark: the same case as
// ai_router_driver, made with the official OpenRouter TypeScript SDK
// (@openrouter/sdk, pinned by package-lock.json; its server URL is the
// stub's), then one line of JSON with the calls made, the wall seconds and
// this process's processor seconds over the calls (program start and the
// SDK's loading left out).
//   node sdk.mjs chat|embed BASE_URL CALLS CONCURRENT
// CONCURRENT loops of CALLS calls each run at once (Node's form of the
// driver's threads); every answer is checked.
import { OpenRouter } from '@openrouter/sdk';
import { performance } from 'node:perf_hooks';

const [mode, base, callsText, concurrentText] = process.argv.slice(2);
const calls = Number(callsText), concurrent = Number(concurrentText);
if (!['chat', 'embed'].includes(mode) || !(calls >= 1) || !(concurrent >= 1) || concurrent > 64) {
  console.error('usage: node sdk.mjs chat|embed BASE_URL CALLS CONCURRENT');
  process.exit(2);
}

// The prompt and the input our driver sends; the same model and token bound.
const prompt = "Summarise the benchmark's purpose in one paragraph.";
const input = 'The quick brown fox jumps over the lazy dog.';
const client = new OpenRouter({ apiKey: 'sk-or-bench', serverURL: `${base}/api/v1` });

async function one() {
  if (mode === 'chat') {
    const r = await client.chat.send({ chatRequest: { model: 'openai/gpt-4o-mini', maxTokens: 4096,
      messages: [{ role: 'user', content: prompt }] } });
    if (!r.choices?.[0]?.message?.content || !(r.usage?.totalTokens > 0)) throw new Error('chat: no content');
  } else {
    const r = await client.embeddings.generate({ requestBody: { model: 'openai/text-embedding-3-small', input } });
    if (!Array.isArray(r.data?.[0]?.embedding) || r.data[0].embedding.length === 0) throw new Error('embed: no vector');
  }
}

async function loop() {
  for (let i = 0; i < calls; i++) await one();
}

await one();  // the SDK's first-call set-up stays out of the figures, as our program start does
const cpu = process.cpuUsage();
const start = performance.now();
await Promise.all(Array.from({ length: concurrent }, loop));
const seconds = (performance.now() - start) / 1000;
const used = process.cpuUsage(cpu);
console.log(JSON.stringify({ calls: calls * concurrent, seconds: Number(seconds.toFixed(4)),
  cpu: Number(((used.user + used.system) / 1e6).toFixed(4)) }));
