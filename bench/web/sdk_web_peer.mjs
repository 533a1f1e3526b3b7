// The peer of the web benchmark: a minimal MCP server on the official
// TypeScript SDK (Streamable HTTP, stateless, JSON responses, as
// bench/load/sdk_peer.mjs) with one tool, fetch_text, which fetches a URL
// with Node's fetch and converts the page with the npm html-to-text.
// Usage: node sdk_web_peer.mjs PORT
import { convert } from 'html-to-text';
import { Server, CallToolRequestSchema, ListToolsRequestSchema, serveStateless } from '../sdk_stateless_host.mjs';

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

serveStateless(port, newServer, 'sdk web peer');
