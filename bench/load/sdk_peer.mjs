// The peer of the load benchmark: a minimal MCP server on the official
// TypeScript SDK (Streamable HTTP, stateless, JSON responses) answering
// initialize, tools/list with the tool list given in a file, and tools/call of
// the assistant with its main menu.
// Usage: node sdk_peer.mjs PORT TOOLS_JSON_FILE
import { readFileSync } from 'node:fs';
import { Server, CallToolRequestSchema, ListToolsRequestSchema, serveStateless } from '../sdk_stateless_host.mjs';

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

serveStateless(port, newServer, 'sdk peer');
