// The page's CSV is byte for byte ltcgroup's CSV for the same file, with the
// browser in New York time and ltcgroup at UTC+9.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const h = require('./harness');
const { variedFile } = require('./varied');

function assertSameBytes(actual, expected, what) {
  const at = h.firstDifference(actual, expected);
  assert.strictEqual(at, -1, `${what}: first difference at byte ${at}: page ` +
    JSON.stringify(actual.subarray(Math.max(0, at - 40), at + 40).toString('utf8')) + ' native ' +
    JSON.stringify(expected.subarray(Math.max(0, at - 40), at + 40).toString('utf8')));
}

test('exported CSV equals ltcgroup\'s', async (t) => {
  const browser = await h.launch();
  const dir = h.tempDir();
  t.after(async () => { await browser.close(); fs.rmSync(dir, { recursive: true, force: true }); });
  const { page, problems } = await h.newPage(browser);

  const sample = path.join(dir, 'assessments.txt');
  fs.copyFileSync(path.join(h.root, 'samples', 'assessments.txt'), sample);
  const varied = path.join(dir, 'varied 5000, month.txt');  // a name that the CSV must quote
  fs.writeFileSync(varied, variedFile(5000, 7));
  // The same lines in UTF-8 with a byte order mark, and with CP949's gaps.
  const utf8 = path.join(dir, 'utf8.txt');
  fs.writeFileSync(utf8, Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]),
    Buffer.from(require('child_process').execFileSync('iconv', ['-c', '-f', 'CP949', '-t', 'UTF-8', sample]))]));
  const odd = path.join(dir, 'odd.txt');
  fs.writeFileSync(odd, Buffer.concat([fs.readFileSync(utf8), Buffer.from('\n\u20ac\u00e9 \ud83d\ude00 x\n\xff\n', 'utf8'),
                                       Buffer.from([0xff, 0x0a, 0xe2, 0x82])]));

  const empty = path.join(dir, 'empty.txt');
  fs.writeFileSync(empty, '');
  const blank = path.join(dir, 'blank.txt');
  fs.writeFileSync(blank, '\n\r\n\n');

  for (const [file, encoding, args] of [
    [empty, 'auto', []], [blank, 'auto', []],
    [sample, 'auto', []], [varied, 'auto', []], [utf8, 'auto', ['--input-encoding', 'utf-8']],
    [odd, 'utf-8', ['--input-encoding', 'utf-8']], [varied, 'cp949', []],
  ]) {
    await h.processFile(page, file, encoding);
    const expected = h.nativeCsv(file, args);
    assertSameBytes(await h.exportCsv(page), expected, path.basename(file));
    const lines = expected.toString('utf8').split('\r\n').length - 2;
    assert.strictEqual(await page.textContent('#n-lines'), lines.toLocaleString('ko-KR'));
  }
  // For Excel: the same bytes after a UTF-8 byte order mark.
  const excel = await h.exportCsv(page, true);
  assertSameBytes(excel, Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), h.nativeCsv(varied)]), 'excel');
  assert.deepStrictEqual(problems, []);
});
