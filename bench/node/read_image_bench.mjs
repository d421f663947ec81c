// Reads a dropped image the way a Node.js host would: read the file, Base64 it, wrap it in JSON.
//   node read_image_bench.mjs <file> <iterations>
// Prints one JSON line: {"first_ms":…, "median_ms":…} (wall time per call, from the read to the
// JSON text).
import { readFileSync } from 'node:fs';
import { basename } from 'node:path';

const [file, iterationsText = '15'] = process.argv.slice(2);
const iterations = Number(iterationsText);
const name = basename(file);
const times = [];
let sink = 0;
for (let i = 0; i < iterations; i++) {
  const start = process.hrtime.bigint();
  const bytes = readFileSync(file);
  const json = JSON.stringify({ name, content_type: 'image/png', data_base64: bytes.toString('base64') });
  sink += json.length;
  times.push(Number(process.hrtime.bigint() - start) / 1e6);
}
const sorted = [...times].sort((a, b) => a - b);
console.log(JSON.stringify({ first_ms: times[0], median_ms: sorted[Math.floor(sorted.length / 2)], sink }));
