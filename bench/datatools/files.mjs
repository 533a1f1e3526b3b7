// The one-line files the FindText rows search: a file of one line built of
// `piece(n)` for n = 0, 1, ... up to `limit` bytes, and the pieces.
import { open } from 'node:fs/promises';

// Writes `piece(0)`, `piece(1)`, ... to `file` as one line of at most
// `limit` bytes (UTF-8, cut before a character beyond ASCII, no line end),
// ending with `end`; the bytes written.
export async function writeOneLine(file, limit, piece, end = '') {
  limit -= Buffer.byteLength(end);
  const handle = await open(file, 'w');
  let size = 0;
  try {
    for (let n = 0, full = false; !full;) {
      const chunk = [];
      for (let i = 0; i < 10000; i++) chunk.push(piece(n++));
      let buf = Buffer.from(chunk.join(''), 'utf8');
      if (size + buf.length >= limit) {
        let end = limit - size;
        while (end > 0 && buf[end - 1] >= 0x80) end--;
        buf = buf.subarray(0, end);
        full = true;
      }
      await handle.write(buf);
      size += buf.length;
    }
    await handle.write(end);
    size += Buffer.byteLength(end);
  } finally {
    await handle.close();
  }
  return size;
}

// The items of a minified JSON array, and a run of letters in words.
export const jsonItem = (word) => (n) =>
  `{"id":${n},"name":"${word} ${n % 977}","tags":["hay","straw"],"note":"der Zeile and more text","n":${n % 5000}},`;
export const letterWords = (n) => {
  let x = (n * 2654435761) >>> 0, word = '';
  for (let i = 0; i < 3 + n % 9; i++, x = (x * 1103515245 + 12345) >>> 0) word += String.fromCharCode(97 + (x >>> 16) % 26);
  return n % 7 === 0 ? word[0].toUpperCase() + word.slice(1) + ' ' : word + ' ';
};
