// What the benchmarks' SDK peers share: the official TypeScript SDK loaded
// from the interop test's lock file, and a loopback HTTP server in the SDK's
// stateless mode (a new server and transport per request, JSON responses).
import { createRequire } from 'node:module';
import { createServer } from 'node:http';

const require = createRequire(new URL('../tests/interop/package.json', import.meta.url));
export const { Server } = require('@modelcontextprotocol/sdk/server/index.js');
const { StreamableHTTPServerTransport } = require('@modelcontextprotocol/sdk/server/streamableHttp.js');
export const { CallToolRequestSchema, ListToolsRequestSchema } = require('@modelcontextprotocol/sdk/types.js');

// Serves POSTs on 127.0.0.1:port, each with a server from newServer().
export function serveStateless(port, newServer, name) {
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
    const server = newServer();
    const transport = new StreamableHTTPServerTransport({ sessionIdGenerator: undefined, enableJsonResponse: true });
    res.on('close', () => { transport.close(); server.close(); });
    await server.connect(transport);
    await transport.handleRequest(req, res, body);
  }).listen(Number(port), '127.0.0.1', () => console.log(`${name} listening on ${port}`));
}
