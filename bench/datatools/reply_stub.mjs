// The floor under a large tool call's time in this driver: a server that
// reads the request whole and answers with the recorded reply's bytes from
// memory, doing no work. Usage: node reply_stub.mjs REPLY_FILE; prints its
// port, serves until killed.
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';

const reply = readFileSync(process.argv[2]);
const server = createServer((req, res) => {
  req.on('data', () => {});
  req.on('end', () => {
    res.writeHead(200, { 'Content-Type': 'application/json', 'Content-Length': reply.length, Connection: 'close' });
    res.end(reply);
  });
});
server.listen(0, '127.0.0.1', () => console.log(server.address().port));
