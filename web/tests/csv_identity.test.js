// The page's CSV is byte for byte ltcgroup's CSV for the same file, with the
// browser in New York time and ltcgroup at UTC+9; so is its Korean table for
// spreadsheets (ltcgroup --format ko-table).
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

test('exported CSV and Korean table equal ltcgroup\'s', async (t) => {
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

  // Hangul in UTF-8 only after the first 64 KiB, which decide the encoding:
  // CP949 for ltcgroup and for the page alike.
  const late = path.join(dir, 'late-hangul.txt');
  fs.writeFileSync(late, Buffer.concat([Buffer.from(('x'.repeat(99) + '\n').repeat(700)), fs.readFileSync(utf8).subarray(3)]));

  const empty = path.join(dir, 'empty.txt');
  fs.writeFileSync(empty, '');
  const blank = path.join(dir, 'blank.txt');
  fs.writeFileSync(blank, '\n\r\n\n');

  for (const [file, encoding, args] of [
    [empty, 'auto', []], [blank, 'auto', []],
    [sample, 'auto', []], [varied, 'auto', []], [utf8, 'auto', ['--input-encoding', 'utf-8']],
    [odd, 'utf-8', ['--input-encoding', 'utf-8']], [varied, 'cp949', []],
    [late, 'auto', []],
  ]) {
    await h.processFile(page, file, encoding);
    const expected = h.nativeCsv(file, args);
    assertSameBytes(await h.exportCsv(page), expected, path.basename(file));
    assertSameBytes(await h.exportKoTable(page), h.nativeCsv(file, [...args, '--format', 'ko-table']),
                    path.basename(file) + ', Korean table');
    // The rule column is the last, after the message.
    assert.ok(expected.toString('utf8').startsWith('file,line,length,result,group,stage,field,position,width,message,rule\r\n'));
    const lines = expected.toString('utf8').split('\r\n').length - 2;
    assert.strictEqual(await page.textContent('#n-lines'), lines.toLocaleString('ko-KR'));
  }
  // Control bytes in items of the sample's first accepted lines: the hints
  // show them as \xNN, so no cell of the Korean table holds one (ESC [2J
  // would clear a terminal that shows the file, a TAB would move a cell).
  const controls = path.join(dir, 'controls.txt');
  const sampleLines = fs.readFileSync(sample).toString('latin1').split('\n');
  const acceptedLines = h.nativeCsv(sample).toString('utf8').split('\r\n').slice(1)
    .map((r) => r.split(',')).filter((r) => r[3] === '1').map((r) => Number(r[1]));
  const edits = [['a3_admission_date', '\x1b[2J0101'], ['a9_systolic_bp', '\t\x0b0'], ['a0_institution_code', '123456\x0c\x7f']];
  fs.writeFileSync(controls, Buffer.from(edits.map(([name, value], i) => {
    const n = acceptedLines[i];
    const f = h.nativeFields(sample, n).get(name);
    const line = sampleLines[n - 1];
    return line.slice(0, f.position) + value + line.slice(f.position + f.width);
  }).join('\n') + '\n', 'latin1'));
  await h.processFile(page, controls, 'cp949');
  const koTable = await h.exportKoTable(page);
  assertSameBytes(koTable, h.nativeCsv(controls, ['--format', 'ko-table']), 'controls.txt, Korean table');
  const koText = koTable.toString('utf8');
  for (const shown of ["'\\x1B[2J0101'", "'\\x09\\x0B0'", "'123456\\x0C\\x7F'"]) assert.ok(koText.includes(shown), shown + '\n' + koText);
  assert.doesNotMatch(koText.replace(/\r\n/g, ''), /[\x00-\x1f\x7f]/);

  // The filters count what ltcgroup's rows say, and the table reaches the last row.
  await h.processFile(page, varied, 'auto');
  const rows = h.nativeCsv(varied).toString('utf8').trim().split('\r\n').slice(1)
    .map((r) => r.match(/("(?:[^"]|"")*"|[^,]*)(?:,|$)/g).map((f) => f.replace(/,$/, '')));
  const shownCount = async () => Number((await page.textContent('#shown')).split(' /')[0].replace(/,/g, ''));
  await page.check('#only-rejected');
  assert.strictEqual(await shownCount(), rows.filter((r) => r[3] === '-1').length);
  await page.uncheck('#only-rejected');
  await page.selectOption('#group-filter', 'A71');
  assert.strictEqual(await shownCount(), rows.filter((r) => r[4] === 'A71').length);
  await page.selectOption('#group-filter', 'all');
  await page.fill('#search', '수축기혈압');
  await page.waitForFunction(() => !document.getElementById('shown').textContent.startsWith('5,000'));
  assert.strictEqual(await shownCount(), rows.filter((r) => r[9].includes('수축기혈압') || r[6] === 'a9_systolic_bp').length);
  await page.fill('#search', '');
  await page.waitForFunction(() => document.getElementById('shown').textContent.startsWith('5,000'));
  await page.locator('#table-body').evaluate((b) => { b.scrollTop = b.scrollHeight; });
  await page.waitForFunction(() => [...document.querySelectorAll('#table-body .row:not([hidden]) .c-line')]
    .some((c) => c.textContent === '5,000'));

  // A dropped file is processed like a picked one.
  const dropped = fs.readFileSync(sample);
  await page.evaluate((bytes) => {
    const data = new DataTransfer();
    data.items.add(new File([new Uint8Array(bytes)], 'assessments.txt'));
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
  }, [...dropped]);
  await page.waitForFunction(() => document.getElementById('status').textContent === 'done' &&
                             document.getElementById('file-name').textContent === 'assessments.txt');
  assertSameBytes(await h.exportCsv(page), h.nativeCsv(sample), 'dropped');

  // For Excel: the same bytes after a UTF-8 byte order mark.
  const excel = await h.exportCsv(page, true);
  assertSameBytes(excel, Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), h.nativeCsv(sample)]), 'excel');
  assert.deepStrictEqual(problems, []);
});
