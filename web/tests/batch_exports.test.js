// The WebAssembly module exports the library's batch calls, so that a
// JavaScript host can group a file the way the page does without the page's
// glue: a batch made from JavaScript, its deliver callback a JavaScript
// function, its rows read from the module's memory (wasm32 layout of
// ltcgrouper_batch.h), and the text converter.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const { root } = require('./varied');

const build = process.env.LTC_WEB_BUILD || path.join(root, 'build', 'web');

const u32 = (M, p) => M.HEAP32[p >> 2] >>> 0;

async function loadModule() {
  const exported = require(path.join(build, 'web', 'ltcgrouper_wasm.js'));
  return (typeof exported === 'function' ? exported : exported.default)();
}

// Rows of the bytes as a JavaScript host gets them: line, length, result,
// stage, group code and first message of each.
function batchRows(M, bytes, encoding) {
  const options = M._malloc(64);
  M._ltc_batch_options_init(options);
  M.HEAP32[(options + 4) >> 2] = encoding;  // input_encoding
  const rows = [];
  const text = (p) => (p ? M.UTF8ToString(p) : '');
  const deliver = M.addFunction((user, block) => {
    const first = u32(M, block + 8);
    const count = u32(M, block + 12);
    for (let i = 0; i < count; i++) {
      const r = first + i * 168;  // sizeof(ltc_batch_row)
      const findings = u32(M, r + 128);
      rows.push({
        line: u32(M, r), length: u32(M, r + 16), result: M.HEAP32[(r + 28) >> 2],
        stage: M.HEAP32[(r + 32) >> 2], group: text(r + 36),
        message: M.HEAP32[(r + 120) >> 2] > 0 ? text(u32(M, findings + 8)) : '',  // message_utf8
      });
    }
    return 0;
  }, 'iii');
  const error = M._malloc(4);
  const batch = M._ltc_batch_create(options, deliver, 0, 0, error);
  assert.notStrictEqual(batch, 0, 'ltc_batch_create: ' + M.HEAP32[error >> 2]);
  const data = M._malloc(bytes.length + 1);
  M.HEAPU8.set(bytes, data);
  // Two chunks, the second also the end.
  const half = bytes.length >> 1;
  assert.strictEqual(M._ltc_batch_feed(batch, data, half, 0), 0);
  assert.strictEqual(M._ltc_batch_feed(batch, data + half, bytes.length - half, 1), 0);
  const info = M._malloc(64);
  M.HEAP32[info >> 2] = 56;  // sizeof(ltc_batch_info)
  assert.strictEqual(M._ltc_batch_get_info(batch, info), 0);
  const decided = M.HEAP32[(info + 4) >> 2];
  M._ltc_batch_destroy(batch);
  M.removeFunction(deliver);
  [options, error, data, info].forEach((p) => M._free(p));
  return { rows, decided };
}

// The page's own rows of the same bytes, from its CSV.
function pageRows(M, bytes, encoding) {
  const data = M._malloc(bytes.length + 1);
  M.HEAPU8.set(bytes, data);
  const name = M._malloc(4);
  M.stringToUTF8('f', name, 4);
  M._checker_open(data, bytes.length, encoding, name);
  while (M._checker_step(4000) > 0) { /* every line */ }
  const csv = Buffer.from(M.HEAPU8.subarray(M._checker_csv(), M._checker_csv() + M._checker_csv_size())).toString('utf8');
  M._free(name);
  return csv.split('\r\n').slice(1, -1).map((row) => {
    const f = row.match(/("(?:[^"]|"")*"|[^,]*)(?:,|$)/g).map((x) => x.replace(/,$/, '').replace(/^"|"$/g, '').replace(/""/g, '"'));
    return { line: Number(f[1]), length: Number(f[2]), result: Number(f[3]), group: f[4], stage: f[5], message: f[9] };
  });
}

test('a batch made from JavaScript gives the page\'s rows', async () => {
  const M = await loadModule();
  const sample = fs.readFileSync(path.join(root, 'samples', 'assessments.txt'));
  const utf8 = Buffer.concat([Buffer.from('\ufeff'), Buffer.from(new TextDecoder('euc-kr').decode(sample))]);
  const withNul = Buffer.concat([sample, Buffer.from('\n12\u0000\n')]);
  const stages = ['parsing', 'validation', 'classified', 'input'];
  for (const [name, bytes, encoding, decided] of [
    ['CP949', sample, 0, 1], ['UTF-8 with its mark', utf8, 0, 2], ['a NUL byte', withNul, 1, 1],
  ]) {
    const got = batchRows(M, bytes, encoding);
    assert.strictEqual(got.decided, decided, name + ': encoding');
    const expected = pageRows(M, bytes, encoding);
    assert.ok(expected.length > 50, name);
    assert.deepStrictEqual(got.rows.map((r) => ({ ...r, stage: stages[r.stage] })), expected, name);
  }
});

test('the converter is exported: UTF-8 to CP949 and back, a bad byte refused', async () => {
  const M = await loadModule();
  const at = M._malloc(64);
  const out = M._malloc(64);
  const bad = M._malloc(4);
  for (const [from, to, input, expected, badAt] of [
    ['utf8', 'cp949', Buffer.from('가A', 'utf8'), Buffer.from([0xb0, 0xa1, 0x41]), -1],
    ['cp949', 'utf8', Buffer.from([0xb0, 0xa1, 0x41]), Buffer.from('가A', 'utf8'), -1],
    ['utf8', 'cp949', Buffer.from([0x41, 0xff, 0x41]), null, 1],
  ]) {
    M.HEAPU8.set(input, at);
    const convert = from === 'utf8' ? M._ltc_utf8_to_cp949 : M._ltc_cp949_to_utf8;
    const n = convert(at, input.length, out, 64, bad);
    if (expected) {
      assert.strictEqual(n, expected.length);
      assert.deepStrictEqual(Buffer.from(M.HEAPU8.subarray(out, out + n)), expected);
    } else {
      assert.strictEqual(n, -1);
      assert.strictEqual(u32(M, bad), badAt);
    }
  }
  [at, out, bad].forEach((p) => M._free(p));
});
