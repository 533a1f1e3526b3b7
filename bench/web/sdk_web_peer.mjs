// The peer of the web benchmark: a minimal MCP server on the official
// TypeScript SDK (Streamable HTTP, stateless, JSON responses, as
// bench/load/sdk_peer.mjs) with one tool, fetch_text, which fetches a URL
// with Node's fetch and converts the page with the npm html-to-text.
// Usage: node sdk_web_peer.mjs PORT
import { createRequire } from 'node:module';
import { createServer } from 'node:http';
import { convert } from 'html-to-text';

// The SDK is installed once, from the interop test's lock file.
const require = createRequire(new URL('../../tests/interop/package.json', import.meta.url));
const { Server } = require('@modelcontextprotocol/sdk/server/index.js');
const { StreamableHTTPServerTransport } = require('@modelcontextprotocol/sdk/server/streamableHttp.js');
const { CallToolRequestSchema, ListToolsRequestSchema } = require('@modelcontextprotocol/sdk/types.js');

const [port] = process.argv.slice(2);
const tools = [{
  name: 'fetch_text',
  description: 'Fetches a URL and converts its HTML to text.',
  inputSchema: { type: 'object', properties: { url: { type: 'string' } }, required: ['url'] },
}];

function newServer() {
  const server = new Server({ name: 'sdk-web-peer', version: '1.0.0' }, { capabilities: { tools: {} } });
  server.setRequestHandler(ListToolsRequestSchema, async () => ({ tools }));
  server.setRequestHandler(CallToolRequestSchema, async (req) => {
    if (req.params.name !== 'fetch_text') {
      return { content: [{ type: 'text', text: `Unknown tool ${req.params.name}` }], isError: true };
    }
    const res = await fetch(req.params.arguments.url);
    if (!res.ok) return { content: [{ type: 'text', text: `HTTP ${res.status}` }], isError: true };
    const html = await res.text();
    return { content: [{ type: 'text', text: convert(html, { wordwrap: false }) }] };
  });
  return server;
}

createServer(async (req, res) => {
  if (req.method !== 'POST') {
    res.writeHead(405).end();
    return;
  }
  const chunks = [];
  for await (const c of req) chunks.push(c);
  let body;
  try {
    body = JSON.parse(Buffer.concat(chunks).toString('utf8'));
  } catch {
    res.writeHead(400).end();
    return;
  }
  // Stateless mode takes a new server and transport for every request.
  const server = newServer();
  const transport = new StreamableHTTPServerTransport({ sessionIdGenerator: undefined, enableJsonResponse: true });
  res.on('close', () => { transport.close(); server.close(); });
  await server.connect(transport);
  await transport.handleRequest(req, res, body);
}).listen(Number(port), '127.0.0.1', () => console.log(`sdk web peer listening on ${port}`));
