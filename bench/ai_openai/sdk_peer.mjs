// The SDK side of the OpenAI client benchmark: the same case with the
// official OpenAI TypeScript SDK against the stub at BASE.
//
//   node sdk_peer.mjs BASE CASE CALLS CONCURRENCY OUTDIR
//
// "chat": chat.completions.create with the same 50-message history;
// "embeddings": embeddings.create; "image": images.generate with
// response_format b64_json, the Base64 written to a new file per call.
// CONCURRENCY loops run at once (the SDK's way to make requests side by
// side). Prints one line of JSON as the C++ side does.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import OpenAI from 'openai';

const [base, which, callsText, concText, outdir] = process.argv.slice(2);
const calls = Number(callsText);
const concurrency = Number(concText);
const client = new OpenAI({ apiKey: 'sk-bench', baseURL: `${base}/v1`, maxRetries: 0 });

const history = [{ role: 'system', content: 'You are a helpful assistant. Answer briefly.' }];
for (let i = 1; i < 50; i++) {
  history.push({ role: i % 2 ? 'user' : 'assistant',
    content: `${i % 2 ? 'Question' : 'Answer'} ${i}: a sentence of ordinary length about the weather and the news of the day.` });
}

let failures = 0;
async function one(t, i) {
  if (which === 'chat') {
    const r = await client.chat.completions.create({ model: 'gpt-4.1-nano', messages: history, max_tokens: 4096 });
    if (!r.choices[0].message.content) failures++;
  } else if (which === 'embeddings') {
    const r = await client.embeddings.create({ model: 'gpt-4.1-nano', input: 'The quick brown fox jumps over the lazy dog.',
      encoding_format: 'float' });
    if (!r.data[0].embedding.length) failures++;
  } else {
    const r = await client.images.generate({ model: 'dall-e-3', prompt: 'A lighthouse at dusk', n: 1,
      size: '1024x1024', quality: 'standard', response_format: 'b64_json' });
    writeFileSync(join(outdir, `img_${t}_${i}.png`), Buffer.from(r.data[0].b64_json, 'base64'), { flag: 'wx' });
  }
}

const cpu0 = process.cpuUsage();
const t0 = process.hrtime.bigint();
await Promise.all(Array.from({ length: concurrency }, async (_, t) => {
  for (let i = 0; i < calls; i++) {
    try { await one(t, i); } catch { failures++; }
  }
}));
const wall = Number(process.hrtime.bigint() - t0) / 1e9;
const cpu = process.cpuUsage(cpu0);
console.log(JSON.stringify({ calls: calls * concurrency, failures, wall, cpu: (cpu.user + cpu.system) / 1e6 }));
