// Times Node.js HTML parsers on pages written by note_parse_bench, so both sides parse the same
// bytes in one run. Prints one line per parser and page: "<parser> <page> <median ms> <runs>".
//
//   node parse_bench.mjs [--runs N] page1.html [page2.html ...]
import { readFileSync } from 'node:fs';
import { basename } from 'node:path';
import { parseDocument } from 'htmlparser2';
import { parse } from 'parse5';

const args = process.argv.slice(2);
let runs = 15;
if (args[0] === '--runs') {
  runs = Number(args[1]);
  args.splice(0, 2);
}

const parsers = {
  // Full documents as the browser would build them: a DOM with decoded character references.
  htmlparser2: (html) => parseDocument(html),
  parse5: (html) => parse(html),
};

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

for (const file of args) {
  const html = readFileSync(file, 'utf8');
  for (const [name, parseHtml] of Object.entries(parsers)) {
    for (let i = 0; i < 3; ++i) parseHtml(html);  // warm up the JIT
    const times = [];
    for (let i = 0; i < runs; ++i) {
      const start = process.hrtime.bigint();
      const doc = parseHtml(html);
      times.push(Number(process.hrtime.bigint() - start) / 1e6);
      if (!doc) throw new Error('no document');
    }
    console.log(`${name} ${basename(file)} ${median(times).toFixed(2)} ${runs}`);
  }
}
