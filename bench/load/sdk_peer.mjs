// The peer of the load benchmark: a minimal MCP server on the official
// TypeScript SDK (Streamable HTTP, stateless, JSON responses) answering
// initialize, tools/list with the tool list given in a file, and tools/call of
// the assistant with its main menu.
// Usage: node sdk_peer.mjs PORT TOOLS_JSON_FILE
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';

// The SDK is installed once, from the interop test's lock file.
const require = createRequire(new URL('../../tests/interop/package.json', import.meta.url));
const { Server } = require('@modelcontextprotocol/sdk/server/index.js');
const { StreamableHTTPServerTransport } = require('@modelcontextprotocol/sdk/server/streamableHttp.js');
const { CallToolRequestSchema, ListToolsRequestSchema } = require('@modelcontextprotocol/sdk/types.js');

const [port, toolsFile] = process.argv.slice(2);
const tools = JSON.parse(readFileSync(toolsFile, 'utf8'));
const menu = 'VRK Server Assistant Main Menu:\r\n- list_user_defined_tool_scripts\r\n'
  + '- get_command_info\r\n- get_tool_info (requires tool_name)';

function newServer() {
  const server = new Server({ name: 'sdk-peer', version: '1.0.0' },
    { capabilities: { tools: { listChanged: true } } });
  server.setRequestHandler(ListToolsRequestSchema, async () => ({ tools }));
  server.setRequestHandler(CallToolRequestSchema, async (req) => {
    if (req.params.name.toLowerCase() === 'vrk_server_assistant') {
      return { content: [{ type: 'text', text: menu }], status: 'COMPLETED' };
    }
    return { content: [{ type: 'text', text: `Error: Tool '${req.params.name}' not found.` }], status: 'FAILED' };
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
}).listen(Number(port), '127.0.0.1', () => console.log(`sdk peer listening on ${port}`));
