// The official MCP TypeScript SDK client against the built server program,
// over the SDK's Streamable HTTP client transport.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { LATEST_PROTOCOL_VERSION } from '@modelcontextprotocol/sdk/types.js';
import { startServer } from './server_fixture.mjs';

let server;
let client;

before(async () => {
  server = await startServer(process.env.VRK_SERVER_EXE, { featureFlags: { 'MemoryTools::*': '1' } });
  client = new Client({ name: 'vrk-interop-test', version: '1.0.0' });
  await client.connect(new StreamableHTTPClientTransport(new URL(server.url)));
});

after(async () => {
  await client?.close();
  await server?.stop();
});

const text = (result) => {
  assert.ok(Array.isArray(result.content), JSON.stringify(result));
  assert.equal(result.content.length, 1);
  assert.equal(result.content[0].type, 'text');
  return result.content[0].text;
};

test('initialize names the server and its capabilities', () => {
  // The SDK asks for its latest revision, which the server meets.
  assert.equal(LATEST_PROTOCOL_VERSION, '2025-11-25');
  assert.equal(client.transport.protocolVersion, LATEST_PROTOCOL_VERSION);
  assert.deepEqual(client.getServerVersion(), { name: 'Varkel MCP-Server', version: '1.2' });
  // A client of a released revision is told only what the server serves:
  // tools, whose list does not change while the server runs.
  const caps = client.getServerCapabilities();
  assert.ok(caps.tools);
  assert.equal(caps.tools.listChanged, false);
  assert.equal(caps.resources, undefined);
  assert.equal(caps.prompts, undefined);
});

test('discovery metadata under the endpoint path is not found at once', async () => {
  // A client looks for authorization metadata there before it connects; an
  // event stream held open would keep it waiting out its own time-out. The
  // cap bounds the whole answer, body included.
  for (const path of ['/mcp/.well-known/openid-configuration', '/mcp/.well-known/oauth-authorization-server']) {
    const response = await fetch(`http://127.0.0.1:${server.port}${path}`, { signal: AbortSignal.timeout(1000) });
    assert.equal(response.status, 404, path);
    assert.deepEqual(await response.json(), { error: 'HTTP 404 Not Found' });
  }
});

test('beyond loopback a request without the token is challenged for a bearer token', async () => {
  const token = 'interop-token-7f3a';
  const remote = await startServer(process.env.VRK_SERVER_EXE, { local_only: false, auth_token: token });
  const bare = new Client({ name: 'vrk-interop-no-token', version: '1.0.0' });
  const authorised = new Client({ name: 'vrk-interop-token', version: '1.0.0' });
  try {
    const response = await fetch(remote.url, { method: 'POST', headers: { 'content-type': 'application/json',
      accept: 'application/json, text/event-stream' }, body: JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'ping' }) });
    assert.equal(response.status, 401);
    assert.equal(response.headers.get('www-authenticate'), 'Bearer');
    await response.arrayBuffer();
    await assert.rejects(bare.connect(new StreamableHTTPClientTransport(new URL(remote.url))),
      (error) => error.code === 401);
    await authorised.connect(new StreamableHTTPClientTransport(new URL(remote.url),
      { requestInit: { headers: { Authorization: `Bearer ${token}` } } }));
    assert.deepEqual(await authorised.ping(), {});
    assert.ok(!remote.output().includes(token), 'the token never reaches the log');
  } finally {
    await bare.close();
    await authorised.close();
    await remote.stop();
  }
});

test('ping answers an empty result', async () => {
  assert.deepEqual(await client.ping(), {});
});

test('tools/list answers valid tool definitions without the assistant', async () => {
  const { tools } = await client.listTools();
  assert.ok(Array.isArray(tools));
  for (const tool of tools) {
    assert.match(tool.name, /^\w+::\w+$/);
    assert.equal(tool.inputSchema.type, 'object');
  }
  assert.ok(!tools.some((t) => t.name.toLowerCase() === 'vrk_server_assistant'));
});

test('the assistant answers its menu and its topics', async () => {
  const menu = await client.callTool({ name: 'vrk_server_assistant', arguments: {} });
  assert.equal(menu.status, 'COMPLETED');
  assert.equal(menu.isError, undefined);
  assert.equal(text(menu), 'VRK Server Assistant Main Menu:\r\n- list_user_defined_tool_scripts\r\n'
    + '- get_command_info\r\n- get_tool_info (requires tool_name)');
  const list = await client.callTool({ name: 'VRK_Server_Assistant', arguments: { help_topic: 'LIST_TOOLS' } });
  assert.equal(text(list), "To see the full, machine-readable list of all tools and their parameters, "
    + "you must call the method named 'tools/list'.");
  const recipes = await client.callTool({
    name: 'vrk_server_assistant', arguments: { help_topic: 'list_user_defined_tool_scripts' } });
  assert.equal(text(recipes), 'There are currently no user-defined scripts (recipes) configured on the server.');
});

test('an unknown tool is not found, with suggestions', async () => {
  const none = await client.callTool({ name: 'NoSuchGroup::Whatever', arguments: {} });
  assert.equal(none.status, 'FAILED');
  assert.equal(none.isError, true);
  assert.equal(text(none), "Error: Tool 'nosuchgroup::whatever' not found.");
  const typo = await client.callTool({ name: 'vrk_server_asistant', arguments: {} });
  assert.equal(typo.status, 'FAILED');
  assert.equal(text(typo), "Error: Tool 'vrk_server_asistant' not found. Did you mean 'vrk_server_assistant'?");
});

test('file tools: a file written is read back and listed in its folder', async () => {
  const files = await startServer(process.env.VRK_SERVER_EXE, { featureFlags: { 'FileTools::*': '1' } });
  const fileClient = new Client({ name: 'vrk-interop-files', version: '1.0.0' });
  try {
    await fileClient.connect(new StreamableHTTPClientTransport(new URL(files.url)));
    const folder = `${files.dir}/data`;
    const made = await fileClient.callTool({ name: 'FileTools::CreateDirectory', arguments: { path: folder } });
    assert.equal(made.status, 'COMPLETED', text(made));
    const content = 'first line\r\nzweite Zeile \u00e4\u20ac\r\n';
    const wrote = await fileClient.callTool({
      name: 'FileTools::WriteFile', arguments: { path: `${folder}/note.txt`, content } });
    assert.equal(wrote.status, 'COMPLETED', text(wrote));
    assert.equal(text(wrote), `File written successfully: 'C:${folder.replaceAll('/', '\\')}\\note.txt'`);
    const read = await fileClient.callTool({ name: 'FileTools::ReadFile', arguments: { path: `${folder}/note.txt` } });
    assert.equal(read.status, 'COMPLETED');
    assert.equal(text(read), content);
    const listing = await fileClient.callTool({ name: 'FileTools::GetDirectoryListing', arguments: { path: folder } });
    assert.equal(listing.status, 'COMPLETED');
    assert.deepEqual(JSON.parse(text(listing)), ['note.txt']);
  } finally {
    await fileClient.close();
    await files.stop();
  }
});

test('a value stored in memory is recalled', async () => {
  const stored = await client.callTool({ name: 'MemoryTools::Store', arguments: { key: 'sdk', value: 'from the SDK' } });
  assert.equal(stored.status, 'COMPLETED');
  assert.equal(text(stored), "Value stored successfully under key: 'sdk'.");
  const recalled = await client.callTool({ name: 'MemoryTools::Recall', arguments: { key: 'sdk' } });
  assert.equal(recalled.status, 'COMPLETED');
  assert.equal(text(recalled), 'from the SDK');
});

test('math tools: a formula is resolved and a root is found', async () => {
  const math = await startServer(process.env.VRK_SERVER_EXE, { featureFlags: { 'MathTools::*': '1' } });
  const mathClient = new Client({ name: 'vrk-interop-math', version: '1.0.0' });
  try {
    await mathClient.connect(new StreamableHTTPClientTransport(new URL(math.url)));
    const { tools } = await mathClient.listTools();
    const names = tools.map((t) => t.name).filter((n) => n.startsWith('MathTools::'));
    assert.deepEqual(names, ['MathTools::ResolveFormula', 'MathTools::LoopCalc', 'MathTools::SmartSequence',
      'MathTools::RootFinder', 'MathTools::Optimizer', 'MathTools::Integrate', 'MathTools::MonteCarlo']);
    const root = tools.find((t) => t.name === 'MathTools::RootFinder');
    assert.equal(root.inputSchema.properties.min_value.type, 'number');
    const sum = await mathClient.callTool({ name: 'MathTools::ResolveFormula', arguments: { formula: '2+3*4' } });
    assert.equal(sum.status, 'COMPLETED');
    assert.equal(text(sum), '14');
    const found = await mathClient.callTool({ name: 'MathTools::RootFinder',
      arguments: { formula: 'x^2 - 2', variable: 'x', min_value: 0, max_value: 2 } });
    assert.equal(found.status, 'COMPLETED', text(found));
    assert.ok(Math.abs(parseFloat(text(found).split('\r\n')[0].slice('Root Found: '.length)) - Math.SQRT2) < 1e-5);
  } finally {
    await mathClient.close();
    await math.stop();
  }
});

test('text tools: a regex search and a patch applied to a memory value', async () => {
  const texts = await startServer(process.env.VRK_SERVER_EXE,
    { featureFlags: { 'DataTools::*': '1', 'TextTools::*': '1', 'MemoryTools::*': '1' } });
  const textClient = new Client({ name: 'vrk-interop-text', version: '1.0.0' });
  try {
    await textClient.connect(new StreamableHTTPClientTransport(new URL(texts.url)));
    const found = await textClient.callTool({ name: 'DataTools::RegexSearch',
      arguments: { text: 'a1b22c333', regex_pattern: '[0-9]+' } });
    assert.equal(found.status, 'COMPLETED', text(found));
    assert.deepEqual(JSON.parse(text(found)).matches, ['1', '22', '333']);
    await textClient.callTool({ name: 'MemoryTools::Store', arguments: { key: 'doc', value: 'one\ntwo\n' } });
    const patched = await textClient.callTool({ name: 'TextTools::ApplyDiff',
      arguments: { source_memory_key: 'doc', patch_text: '@@ -2 +2 @@\n-two\n+TWO\n', strict_mode: 1 } });
    assert.equal(patched.status, 'COMPLETED', text(patched));
    const recalled = await textClient.callTool({ name: 'MemoryTools::Recall', arguments: { key: 'doc' } });
    assert.match(text(recalled), /TWO/);
    const failed = await textClient.callTool({ name: 'TextTools::ApplyDiff',
      arguments: { text: 'x', patch_text: '@@ -1 +1 @@\n-y\n+z\n', strict_mode: 1 } });
    assert.equal(failed.isError, true);
  } finally {
    await textClient.close();
    await texts.stop();
  }
});

test('system, task and clipboard tools answer the SDK client', async () => {
  const host = await startServer(process.env.VRK_SERVER_EXE, { featureFlags:
    { 'SystemTools::*': '1', 'TaskTools::*': '1', 'ClipboardTools::*': '1' } });
  const hostClient = new Client({ name: 'vrk-interop-host', version: '1.0.0' });
  try {
    await hostClient.connect(new StreamableHTTPClientTransport(new URL(host.url)));
    const env = await hostClient.callTool({ name: 'SystemTools::GetEnvironmentVariable',
      arguments: { variable_name: 'PATH' } });
    assert.notEqual(env.isError, true, text(env));
    const jobs = await hostClient.callTool({ name: 'TaskTools::CheckResult', arguments: {} });
    assert.match(text(jobs), /There are no active jobs to check\./);
    const wrote = await hostClient.callTool({ name: 'ClipboardTools::Write', arguments: { text: 'clip' } });
    assert.notEqual(wrote.isError, true, text(wrote));
    const read = await hostClient.callTool({ name: 'ClipboardTools::Read', arguments: {} });
    assert.match(text(read), /clip/);
  } finally {
    await hostClient.close();
    await host.stop();
  }
});

test('functional memory hands out a stored result once', async () => {
  const fm = await startServer(process.env.VRK_SERVER_EXE,
    { featureFlags: { 'FunctionalMemoryTools::*': '1', 'MemoryTools::*': '1' } });
  const fmClient = new Client({ name: 'vrk-interop-funcmem', version: '1.0.0' });
  try {
    await fmClient.connect(new StreamableHTTPClientTransport(new URL(fm.url)));
    await fmClient.callTool({ name: 'MemoryTools::Store', arguments: { key: 'fm::sdk', value: 'held result' } });
    const read = await fmClient.callTool({ name: 'FunctionalMemoryTools::Read', arguments: { function_key: 'sdk' } });
    assert.equal(read.status, 'COMPLETED');
    assert.equal(text(read), 'held result');
    const again = await fmClient.callTool({ name: 'FunctionalMemoryTools::Read', arguments: { function_key: 'sdk' } });
    assert.equal(again.isError, true);
    assert.equal(text(again), 'No result found for functional memory key: sdk. The result may have already been '
      + 'read, or the task is still running.');
  } finally {
    await fmClient.close();
    await fm.stop();
  }
});

test('user tools: a recipe is listed and its script checked before any job', async () => {
  const recipes = '<recipe><recipe_name>Get Weather!</recipe_name><description>Weather for a city</description>'
    + '<param>city,string,The city</param>\r\n'
    + '<script_code>\r\nVAR.$$FIL=C:\\w\\<city>.txt\r\nIEF.$$FIL\r\n</script_code>\r\n</recipe>\r\n';
  const user = await startServer(process.env.VRK_SERVER_EXE, { featureFlags: { 'UserTools::*': '1' } },
    { 'user_recipes.txt': recipes });
  const userClient = new Client({ name: 'vrk-interop-user', version: '1.0.0' });
  try {
    await userClient.connect(new StreamableHTTPClientTransport(new URL(user.url)));
    const { tools } = await userClient.listTools();
    const weather = tools.find((t) => t.name === 'UserTools::get_weather');
    assert.ok(weather, JSON.stringify(tools.map((t) => t.name)));
    assert.deepEqual(weather.inputSchema.required, ['city']);
    const checked = await userClient.callTool({ name: 'UserTools::get_weather', arguments: { city: 'Paris' } });
    assert.equal(checked.status, 'ERRORS');
    assert.equal(checked.isError, true, 'a refused script is a failure');
    assert.deepEqual(JSON.parse(text(checked)).messages.map((m) => [m.line_number, m.rule_id, m.line_content]),
      [[2, 'SYN-003', 'IEF.$$FIL']]);
  } finally {
    await userClient.close();
    await user.stop();
  }
});

describe('every group, as MCP clients read it', () => {
  const groups = ['FileTools', 'MemoryTools', 'ClipboardTools', 'FunctionalMemoryTools', 'DataTools', 'TextTools',
    'SystemTools', 'MathTools', 'TaskTools', 'UserTools', 'WebTools'];
  const recipe = '<recipe><recipe_name>Get Weather!</recipe_name><description>Weather for a city</description>'
    + '<param>city,string,The city</param>\r\n'
    + '<script_code>\r\nVAR.$$FIL=C:\\w\\<city>.txt\r\nIEF.$$FIL\r\n</script_code>\r\n</recipe>\r\n';
  let all;
  let allClient;
  before(async () => {
    all = await startServer(process.env.VRK_SERVER_EXE,
      { featureFlags: Object.fromEntries(groups.map((g) => [`${g}::*`, '1'])) }, { 'user_recipes.txt': recipe });
    allClient = new Client({ name: 'vrk-interop-all', version: '1.0.0' });
    await allClient.connect(new StreamableHTTPClientTransport(new URL(all.url)));
  });
  after(async () => {
    await allClient?.close();
    await all?.stop();
  });

  test('a client of a released revision is not offered resources or prompts', async () => {
    // Recipes are loaded here, yet no prompts method is served; a strict
    // client refuses to ask for what the server did not announce.
    const strict = new Client({ name: 'vrk-interop-strict', version: '1.0.0' }, { enforceStrictCapabilities: true });
    try {
      await strict.connect(new StreamableHTTPClientTransport(new URL(all.url)));
      const caps = strict.getServerCapabilities();
      assert.equal(caps.resources, undefined);
      assert.equal(caps.prompts, undefined);
      assert.equal(caps.tools.listChanged, false);
      await assert.rejects(strict.listResources(), /Server does not support resources/);
      await assert.rejects(strict.listPrompts(), /Server does not support prompts/);
      assert.ok((await strict.listTools()).tools.some((t) => t.name === 'UserTools::get_weather'));
    } finally {
      await strict.close();
    }
  });

  test('a failing call of each group is a failure with a text', async () => {
    const failures = [
      ['FileTools::ReadFile', {}],
      ['MemoryTools::Recall', {}],
      ['ClipboardTools::Write', {}],
      // An unknown token: nothing runs, the status stays COMPLETED.
      ['FunctionalMemoryTools::ConfirmExecute', { confirmation_token: '{00000000-0000-0000-0000-000000000000}' }],
      ['DataTools::Split', {}],
      ['TextTools::ApplyDiff', {}],
      // A bare tool error object of the dispatcher.
      ['SystemTools::ExecuteCommand', {}],
      ['MathTools::ResolveFormula', {}],
      ['TaskTools::CheckResult', { job_id: 999 }],
      ['UserTools::get_weather', { city: 'Paris' }],
      ['WebTools::FetchText', {}],
    ];
    assert.deepEqual(failures.map(([name]) => name.split('::')[0]), groups);
    for (const [name, args] of failures) {
      const result = await allClient.callTool({ name, arguments: args });
      assert.equal(result.isError, true, `${name}: ${JSON.stringify(result)}`);
      assert.ok(text(result).length > 0, name);
    }
  });

  test('an asynchronous run shows the model its job id', async () => {
    const run = await allClient.callTool({ name: 'TaskTools::RunCodeAsync',
      arguments: { script_code: ['MCP.ReturnResult|later'] } });
    assert.equal(run.status, 'PENDING');
    assert.notEqual(run.isError, true);
    assert.ok(Number.isInteger(run.job_id), JSON.stringify(run));
    assert.equal(JSON.parse(text(run)).job_id, run.job_id);
  });

  test('every listed tool answers empty arguments with content', async () => {
    // Raw requests: the SDK would fill in a missing "content" itself.
    let id = 0;
    const rpc = async (method, params) => {
      const response = await fetch(all.url, { method: 'POST', headers: { 'content-type': 'application/json',
        accept: 'application/json, text/event-stream', 'mcp-protocol-version': LATEST_PROTOCOL_VERSION },
      body: JSON.stringify({ jsonrpc: '2.0', id: ++id, method, params }) });
      assert.equal(response.status, 200);
      return (await response.json()).result;
    };
    const { tools } = await rpc('tools/list', {});
    assert.ok(tools.length > 60, `${tools.length} tools`);
    for (const tool of tools) {
      const result = await rpc('tools/call', { name: tool.name, arguments: {} });
      const shown = `${tool.name}: ${JSON.stringify(result).slice(0, 300)}`;
      assert.ok(Array.isArray(result.content) && result.content.length > 0, shown);
      for (const item of result.content) {
        assert.equal(item.type, 'text', shown);
        assert.equal(typeof item.text, 'string', shown);
      }
      const failed = 'error_code' in result || ['ERROR', 'FAILED', 'ERRORS', 'NOT_FOUND'].includes(result.status)
        || /^error\b/i.test(result.content[0].text);
      if (failed) assert.equal(result.isError, true, shown);
    }
  });
});

test('web tools: a page on loopback is fetched as text', async () => {
  const pages = createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end('<html><body><h1>Title</h1><p>Gr\u00fc\u00dfe &amp; more</p></body></html>');
  });
  await new Promise((resolve) => pages.listen(0, '127.0.0.1', resolve));
  const web = await startServer(process.env.VRK_SERVER_EXE, { featureFlags: { 'WebTools::*': '1' } });
  const webClient = new Client({ name: 'vrk-interop-web', version: '1.0.0' });
  try {
    await webClient.connect(new StreamableHTTPClientTransport(new URL(web.url)));
    const { tools } = await webClient.listTools();
    assert.deepEqual(tools.map((t) => t.name).filter((n) => n.startsWith('WebTools::')),
      ['WebTools::FetchText', 'WebTools::ExtractText', 'WebTools::FetchHeaders', 'WebTools::FetchMany']);
    const url = `http://127.0.0.1:${pages.address().port}/page`;
    const fetched = await webClient.callTool({ name: 'WebTools::FetchText', arguments: { url } });
    assert.equal(fetched.status, 'COMPLETED', text(fetched));
    const payload = JSON.parse(text(fetched));
    assert.equal(payload.result_text, '\r\nTitle\r\nGr\u00fc\u00dfe & more\r\n');
    assert.equal(payload.result.web.http_status, 200);
    assert.equal(payload.result.web.charset, 'utf-8');
  } finally {
    await webClient.close();
    await web.stop();
    pages.close();
  }
});
