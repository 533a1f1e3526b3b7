// The SDK's side of the Gemini benchmark: the official Google Gen AI SDK
// against the same stub, the same scenarios as ai_gemini_client (see there),
// timed from the first call to the last. Concurrent calls are eight
// asynchronous loops, the SDK's own way of running requests side by side.
//
//   node sdk_peer.mjs BASE_URL SCENARIO OUT_DIR
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { GoogleGenAI } from '@google/genai';

const [base, scenario, outDir] = process.argv.slice(2);
const ai = new GoogleGenAI({ apiKey: 'bench-key', httpOptions: { baseUrl: base, apiVersion: 'v1beta' } });

async function chat(calls, image) {
  let good = 0;
  for (let i = 0; i < calls; i++) {
    const parts = [{ text: 'Say hello.' }];
    if (image) parts.push({ inlineData: { mimeType: 'image/png', data: image } });
    const res = await ai.models.generateContent({ model: 'gemini-2.5-flash', contents: [{ role: 'user', parts }] });
    if (res.text) good++;
  }
  return good;
}

async function images(calls) {
  let good = 0;
  for (let i = 0; i < calls; i++) {
    const res = await ai.models.generateImages({
      model: 'imagen-4.0-generate-001', prompt: 'A lighthouse at dawn.', config: { numberOfImages: 1, aspectRatio: '1:1' },
    });
    const bytes = res.generatedImages?.[0]?.image?.imageBytes;
    if (!bytes) continue;
    writeFileSync(join(outDir, `sdk_${i}.png`), Buffer.from(bytes, 'base64'), { flag: 'wx' });
    good++;
  }
  return good;
}

let image = '';
if (scenario === 'chat_image') {
  const bytes = Buffer.alloc(512 * 1024);
  for (let i = 0; i < bytes.length; i++) bytes[i] = Number((BigInt(i) * 2654435761n) >> 13n) & 0xff;
  image = bytes.toString('base64');
}

let calls = 0, good = 0;
const cpu0 = process.cpuUsage();
const t0 = process.hrtime.bigint();
if (scenario === 'chat') { calls = 3000; good = await chat(calls, ''); }
else if (scenario === 'chat_image') { calls = 500; good = await chat(calls, image); }
else if (scenario === 'chat_threads') {
  calls = 8 * 500;
  good = (await Promise.all(Array.from({ length: 8 }, () => chat(500, '')))).reduce((a, b) => a + b, 0);
} else if (scenario === 'image') { calls = 500; good = await images(calls); }
else throw new Error(`unknown scenario ${scenario}`);
const seconds = Number(process.hrtime.bigint() - t0) / 1e9;
const use = process.cpuUsage(cpu0);
console.log(JSON.stringify({ calls, good, seconds, cpu: (use.user + use.system) / 1e6 }));
process.exit(good === calls ? 0 : 1);
