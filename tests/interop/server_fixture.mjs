// Starts a copy of the built server program in a temporary folder of its own,
// with its own mcp_config.json on a free loopback port, and stops it again.
import { spawn } from 'node:child_process';
import { copyFile, chmod, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { createServer, connect } from 'node:net';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';

export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.once('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
  });
}

function canConnect(port) {
  return new Promise((resolve) => {
    const sock = connect({ host: '127.0.0.1', port });
    sock.once('connect', () => { sock.destroy(); resolve(true); });
    sock.once('error', () => resolve(false));
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Config members not given keep the program's defaults; `files` (name to
// text) are written beside the program before it starts.
export async function startServer(exe, config = {}, files = {}) {
  if (!exe) throw new Error('VRK_SERVER_EXE names no server program');
  const dir = await mkdtemp(join(tmpdir(), 'vrk-server-'));
  const prog = join(dir, basename(exe));
  await copyFile(exe, prog);
  await chmod(prog, 0o755);
  const port = await freePort();
  await writeFile(join(dir, 'mcp_config.json'), JSON.stringify({
    port, local_only: true, log_level: 2, session_timeout_sec: 300,
    featureFlags: {}, SerperAPIKey: '', ...config,
  }));
  for (const [name, content] of Object.entries(files)) await writeFile(join(dir, name), content);
  // detached: a session of its own, so the program has no controlling
  // terminal to ask the operator on and answers questions unattended.
  const child = spawn(prog, [], { cwd: dir, detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { output += d; });
  let exited = null;
  const exit = new Promise((resolve) => child.once('exit', (code, signal) => {
    exited = { code, signal };
    resolve(exited);
  }));
  const deadline = Date.now() + 30000;
  while (!(await canConnect(port))) {
    if (exited || Date.now() > deadline) {
      child.kill('SIGKILL');
      await rm(dir, { recursive: true, force: true });
      throw new Error(`server did not listen on ${port} (${JSON.stringify(exited)}):\n${output}`);
    }
    await sleep(50);
  }
  return {
    port,
    dir,
    pid: child.pid,
    url: `http://127.0.0.1:${port}/mcp`,
    output: () => output,
    async stop() {
      if (!exited) {
        child.kill('SIGTERM');
        const timer = setTimeout(() => child.kill('SIGKILL'), 15000);
        await exit;
        clearTimeout(timer);
      }
      await rm(dir, { recursive: true, force: true });
      return exited;
    },
  };
}
