// Varied assessment lines for the page's tests and its benchmark: the
// bundled sample's lines (every form version) changed at random, with a
// fixed seed, so that every stage rejects some of them: wrong characters in
// numbers, codes and dates, cut and lengthened lines, other version codes,
// CP949 bytes in odd places, empty and over-long lines, CR LF and LF ends,
// and a last line without LF.
'use strict';
const fs = require('fs');
const path = require('path');

const root = path.resolve(__dirname, '..', '..');

function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function sampleLines() {
  const bytes = fs.readFileSync(path.join(root, 'samples', 'assessments.txt'));
  const lines = [];
  let start = 0;
  for (let i = 0; i < bytes.length; i++) {
    if (bytes[i] === 0x0a) {
      let end = i;
      if (end > start && bytes[end - 1] === 0x0d) end--;
      if (end > start) lines.push(bytes.subarray(start, end));
      start = i + 1;
    }
  }
  return lines;
}

// The version codes put on lines: each code the sample's lines carry, a code
// shaped as a version's ("0" and two digits) that none of them carries, and
// two that are no code.
function versionCodes(lines) {
  const known = [...new Set(lines.map((l) => l.subarray(0, 3).toString('latin1')).filter((c) => /^0\d\d$/.test(c)))];
  let unknown = 99;
  while (known.includes('0' + String(unknown).padStart(2, '0'))) unknown--;
  return [...known, '0' + String(unknown).padStart(2, '0'), '1 0', 'ABC'];
}
const NOISE = Buffer.from('0123456789 9X.-+', 'latin1');
const HANGUL = [[0xb0, 0xa1], [0xc8, 0xab], [0xb1, 0xe6], [0x81, 0x41], [0xc6, 0xfe], [0xa4, 0xa1]];

// count lines, joined with CR LF or LF ends; the last one has no LF.
function variedFile(count, seed = 1) {
  const rand = random(seed);
  const pick = (n) => Math.floor(rand() * n);
  const base = sampleLines();
  const versions = versionCodes(base);
  const parts = [];
  for (let k = 0; k < count; k++) {
    let line = Buffer.from(base[pick(base.length)]);
    const r = rand();
    if (r < 0.35) {
      // unchanged
    } else if (r < 0.65) {
      line[pick(line.length)] = NOISE[pick(NOISE.length)];
    } else if (r < 0.75) {
      for (let n = 2 + pick(3); n > 0; n--) line[pick(line.length)] = NOISE[pick(NOISE.length)];
    } else if (r < 0.80) {
      line = line.subarray(0, pick(line.length));
    } else if (r < 0.85) {
      line = Buffer.concat([line, Buffer.from(' '.repeat(1 + pick(30)) + (rand() < 0.5 ? 'x' : ''))]);
    } else if (r < 0.90) {
      Buffer.from(versions[pick(versions.length)], 'latin1').copy(line, 0);
    } else if (r < 0.94) {
      const at = pick(line.length - 1);
      const h = HANGUL[pick(HANGUL.length)];
      line[at] = h[0];
      line[at + 1] = h[1];
    } else if (r < 0.96) {
      line = Buffer.alloc(0);
    } else if (r < 0.98) {
      line = Buffer.concat([line, Buffer.alloc(300 + pick(5000), 0x30 + pick(10))]);
    } else if (r < 0.99) {
      line[pick(line.length)] = 0;
    } else {
      line = Buffer.from(line.toString('latin1').replace(/ +$/, ''), 'latin1');
    }
    parts.push(line);
    if (k + 1 < count) parts.push(Buffer.from(rand() < 0.5 ? '\r\n' : '\n'));
  }
  return Buffer.concat(parts);
}

module.exports = { variedFile, sampleLines, root };

if (require.main === module) {
  const [count, out] = process.argv.slice(2);
  if (!count || !out) {
    console.error('usage: node varied.js COUNT OUT_FILE');
    process.exit(2);
  }
  fs.writeFileSync(out, variedFile(Number(count)));
}
