// Times Node.js's `new URL()` on the input sets written by url_bench, so both sides parse the
// same strings in one run. Prints one line per set: "<set> <median ns per URL> <runs>".
//
//   node url_bench.mjs [--runs N] url_bench_inputs.json
import { readFileSync } from 'node:fs';

const args = process.argv.slice(2);
let runs = 9;
if (args[0] === '--runs') {
  runs = Number(args[1]);
  args.splice(0, 2);
}
const sets = JSON.parse(readFileSync(args[0], 'utf8'));

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

// One pass over a set; a failing input throws, as it does for any caller of the constructor.
function parseAll(inputs) {
  let parsed = 0;
  for (const [input, base] of inputs) {
    try {
      const url = base === undefined ? new URL(input) : new URL(input, base);
      parsed += url.href.length > 0 ? 1 : 0;
    } catch {
      // failure is an outcome like any other here
    }
  }
  return parsed;
}

for (const [name, inputs] of Object.entries(sets)) {
  // Enough passes per run for about 50 ms of work, after warming up the JIT.
  let passes = 1;
  for (let i = 0; i < 200; ++i) parseAll(inputs);
  for (;;) {
    const start = process.hrtime.bigint();
    for (let i = 0; i < passes; ++i) parseAll(inputs);
    if (Number(process.hrtime.bigint() - start) > 50e6) break;
    passes *= 2;
  }
  const times = [];
  let sink = 0;
  for (let r = 0; r < runs; ++r) {
    const start = process.hrtime.bigint();
    for (let i = 0; i < passes; ++i) sink += parseAll(inputs);
    times.push(Number(process.hrtime.bigint() - start) / (passes * inputs.length));
  }
  if (sink < 0) throw new Error('unreachable');
  console.log(`${name} ${median(times).toFixed(1)} ${runs}`);
}
