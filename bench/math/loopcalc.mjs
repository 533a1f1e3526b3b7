// MathTools::LoopCalc over 10,000 rows through the server program, beside
// python3 building the same table (its process start included), in one run
// (bench/side_by_side.mjs: pinned, alternating rounds, memory beside time).
// Usage: node loopcalc.mjs SERVER_PROGRAM
import { startServer } from '../../tests/interop/server_fixture.mjs';
import { callBody, header, peerUse, pinDriver, pinServer, post, residentMb, row, runPeer } from '../side_by_side.mjs';

const python = `
rows = ["| **#loop** | **Formula** | **Result** |", "|:---:|:---:|:---:|"]
for i in range(1, 10001):
    rows.append(f"| {i} | \`{i}^2 + 3*{i} - 7\` | {i ** 2 + 3 * i - 7} |")
print("\\r\\n".join(rows), end="\\r\\n")
`;

pinDriver();
const ours = await startServer(process.argv[2], { log_level: 1, featureFlags: { 'MathTools::*': '1' } });
try {
  pinServer(ours.pid);
  const body = callBody('MathTools::LoopCalc', { formula: '#loop^2 + 3*#loop - 7', start_value: 1, end_value: 10000 });
  const table = JSON.parse((await post(ours.url, body)).toString('utf8')).result.content[0].text;
  // The interpreter itself, not a version manager's shim in front of it.
  const interpreter = runPeer(['python3', '-c', 'import sys; print(sys.executable)']).toString().trim();
  const peerArgv = [interpreter, '-c', python];
  const same = table === runPeer(peerArgv).toString();
  await new Promise((r) => setTimeout(r, 500));
  const idle = residentMb(ours.pid);
  header(`MathTools::LoopCalc beside python3 (tables ${same ? 'identical' : 'DIFFER'})`);
  await row('LoopCalc, 10,000 rows / python3 loop', () => post(ours.url, body), () => runPeer(peerArgv),
    { server: { pid: ours.pid }, idleMb: idle, use: peerUse(peerArgv) });
} finally {
  await ours.stop();
}
