// Differential test of our HTML parser against parse5 (scripting off): random pages built from
// the tags that move the tree builder between insertion modes, both trees printed in the
// html5lib-tests text form, every difference counted by class. Not part of CI.
//
//   npm install                     (once, here)
//   cmake --build --preset ci --target html_dump
//   node diff.mjs --dump ../../build/ci/tools/html-diff/html_dump [--pages 100000] [--seed 1]
//                 [--batch 2000] [--show 3] [--without tag,tag]   (leave tags out of the pages)
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parse } from 'parse5';

const options = { pages: 100000, seed: 1, batch: 2000, show: 3, dump: '', without: '' };
for (let i = 2; i < process.argv.length; i += 2) {
  const key = process.argv[i].replace(/^--/, '');
  if (!(key in options)) throw new Error(`unknown option ${process.argv[i]}`);
  options[key] = ['dump', 'without'].includes(key) ? process.argv[i + 1] : Number(process.argv[i + 1]);
}
if (!options.dump) throw new Error('--dump: the html_dump program');

// mulberry32: small, seedable, the same pages for the same seed.
function rng(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const TAGS = [
  'table', 'tbody', 'thead', 'tr', 'td', 'th', 'caption', 'colgroup', 'col', 'template',
  'select', 'option', 'optgroup', 'svg', 'math', 'mi', 'mo', 'mtext', 'annotation-xml',
  'foreignObject', 'desc', 'title', 'b', 'i', 'a', 'p', 'div', 'span', 'nobr', 'font', 'em',
  'u', 's', 'code', 'li', 'ul', 'dl', 'dd', 'dt', 'form', 'button', 'input', 'textarea',
  'noscript', 'script', 'style', 'head', 'body', 'html', 'h1', 'h2', 'pre', 'listing', 'hr',
  'br', 'img', 'image', 'iframe', 'xmp', 'noembed', 'frameset', 'frame', 'object', 'applet',
  'marquee', 'center', 'big', 'small', 'strike', 'tt', 'ruby', 'rb', 'rt', 'rp', 'menu',
  'hgroup', 'search', 'area', 'keygen', 'hr', 'circle', 'path', 'clipPath', 'malignmark',
  'mglyph', 'meta', 'link', 'base', 'plaintext', 'hr', 'main', 'sarcasm', 'textPath',
];
const ATTRS = [
  ['class', 'x'], ['id', 'a&amp;b'], ['xlink:href', '#c'], ['definitionURL', 'u'],
  ['encoding', 'text/html'], ['encoding', 'application/xhtml+xml'], ['type', 'hidden'],
  ['color', 'red'], ['face', 'f'], ['size', '3'], ['viewBox', '0 0 1 1'], ['xml:lang', 'en'],
  ['xmlns', 'http://www.w3.org/2000/svg'], ['href', 'x?a=1&amp=2&ampy'], ['title', '&notin;x'],
];
const TEXTS = [
  'text', ' ', '\n', '  x  ', '&amp;', '&amp', '&notin', '&notit;', '&#x41;', '&#0;', '&lt',
  '&ampx', '&#128;', '&#x110000;', '\u0000', 'a\rb', 'é', '&nbsp;', '\t', '<', '>', '&',
  '<!-- c -->', '<!---->', '<!-- a -- b --!>', '<![CDATA[d]]>', '<!doctype html>', '<?pi?>',
  '</>', '<!x>', ']]>',
];

const without = new Set(options.without.split(',').filter(Boolean));
const tags = TAGS.filter((t) => !without.has(t));

function page(next) {
  const pick = (list) => list[Math.floor(next() * list.length)];
  let out = next() < 0.5 ? '<!DOCTYPE html>' : '';
  const open = [];
  const length = 3 + Math.floor(next() * 40);
  for (let k = 0; k < length; ++k) {
    const r = next();
    if (r < 0.45) {
      const tag = pick(tags);
      let attrs = '';
      while (next() < 0.2) {
        const [name, value] = pick(ATTRS);
        attrs += ` ${name}="${value}"`;
      }
      const self = next() < 0.05 ? '/' : '';
      out += `<${tag}${attrs}${self}>`;
      open.push(tag);
      // Raw text elements want their own content and usually an end tag.
      if (['script', 'style', 'textarea', 'title', 'xmp', 'noembed', 'iframe'].includes(tag)) {
        if (next() < 0.7) out += pick(TEXTS) + (next() < 0.3 ? '<!--<script>x</script>-->' : '');
        if (next() < 0.8) out += `</${tag}>`;
      }
    } else if (r < 0.7) {
      // Mostly the innermost open tag, sometimes any tag at all: misnesting on purpose.
      const tag = open.length && next() < 0.7 ? open.splice(Math.floor(next() * open.length), 1)[0] : pick(tags);
      out += `</${tag}>`;
    } else {
      out += pick(TEXTS);
    }
  }
  return out;
}

// The html5lib-tests tree text form of a parse5 document.
const NS = {
  'http://www.w3.org/2000/svg': 'svg ',
  'http://www.w3.org/1998/Math/MathML': 'math ',
};
const ATTR_NS = {
  'http://www.w3.org/1999/xlink': 'xlink',
  'http://www.w3.org/XML/1998/namespace': 'xml',
  'http://www.w3.org/2000/xmlns/': 'xmlns',
};
function dump(document) {
  const lines = [];
  const line = (depth, text) => lines.push(`| ${'  '.repeat(depth)}${text}`);
  const todo = document.childNodes.map((n) => [n, 0]).reverse();
  while (todo.length) {
    const [n, depth] = todo.pop();
    if (n === null) {
      line(depth, 'content');
      continue;
    }
    if (n.nodeName === '#documentType') {
      const ids = n.publicId || n.systemId ? ` "${n.publicId}" "${n.systemId}"` : '';
      line(depth, `<!DOCTYPE ${n.name}${ids}>`);
    } else if (n.nodeName === '#text') {
      line(depth, `"${n.value}"`);
    } else if (n.nodeName === '#comment') {
      line(depth, `<!-- ${n.data} -->`);
    } else {
      line(depth, `<${NS[n.namespaceURI] ?? ''}${n.tagName}>`);
      const attrs = n.attrs
        .map((a) => [a.namespace && ATTR_NS[a.namespace] ? `${ATTR_NS[a.namespace]} ${a.name}` : a.name, a.value])
        .sort((x, y) => (x[0] < y[0] ? -1 : x[0] > y[0] ? 1 : 0));
      for (const [name, value] of attrs) line(depth + 1, `${name}="${value}"`);
      const children = n.childNodes.map((c) => [c, depth + 1]).reverse();
      todo.push(...children);
      if (n.content) {
        todo.push(...n.content.childNodes.map((c) => [c, depth + 2]).reverse());
        todo.push([null, depth + 1]);
      }
    }
  }
  return lines.join('\n') + (lines.length ? '\n' : '');
}

// Records of "<byte length>\n<bytes>", the format html_dump reads and writes.
function pack(texts) {
  return Buffer.concat(texts.flatMap((t) => {
    const b = Buffer.from(t, 'utf8');
    return [Buffer.from(`${b.length}\n`), b];
  }));
}
function unpack(buffer) {
  const out = [];
  for (let at = 0; at < buffer.length;) {
    const nl = buffer.indexOf(10, at);
    const length = Number(buffer.subarray(at, nl).toString());
    out.push(buffer.subarray(nl + 1, nl + 1 + length).toString('utf8'));
    at = nl + 1 + length;
  }
  return out;
}

// A difference's class: the first differing line on each side, with texts and values blanked.
function classify(ours, theirs) {
  const a = ours.split('\n');
  const b = theirs.split('\n');
  let i = 0;
  while (i < a.length && i < b.length && a[i] === b[i]) ++i;
  const shape = (s) => (s ?? '(end)').replace(/"[^"]*"/g, '"…"').replace(/^\|\s*/, '');
  return `ours ${shape(a[i])}  |  parse5 ${shape(b[i])}`;
}

const next = rng(options.seed);
const dir = mkdtempSync(join(tmpdir(), 'html-diff-'));
const classes = new Map();
let differences = 0;
for (let done = 0; done < options.pages; done += options.batch) {
  const pages = [];
  for (let k = 0; k < Math.min(options.batch, options.pages - done); ++k) pages.push(page(next));
  const input = join(dir, 'pages');
  writeFileSync(input, pack(pages));
  const ours = unpack(execFileSync(options.dump, [input], { maxBuffer: 1 << 30 }));
  pages.forEach((html, k) => {
    const theirs = dump(parse(html, { scriptingEnabled: false }));
    if (ours[k] === theirs) return;
    ++differences;
    const key = classify(ours[k], theirs);
    const entry = classes.get(key) ?? { count: 0, examples: [] };
    entry.count += 1;
    entry.examples.push(html);
    entry.examples.sort((x, y) => x.length - y.length).splice(options.show);
    classes.set(key, entry);
  });
}
console.log(`${options.pages} pages, ${differences} differ, ${classes.size} classes`);
for (const [key, { count, examples }] of [...classes].sort((x, y) => y[1].count - x[1].count)) {
  console.log(`\n${count}  ${key}`);
  for (const e of examples) console.log(`    ${JSON.stringify(e)}`);
}
