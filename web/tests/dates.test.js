// Dates are checked as a Korean Windows PC checks them (local midnight at
// UTC+9) although the browser runs in New York: the edges of the valid range
// are accepted and rejected as the native library does with TZ=KST-9.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const h = require('./harness');
const { sampleLines } = require('./varied');

// [date, accepted]: as the native library decides at UTC+9 (checked below too).
const EDGES = [
  ['19691231', false], ['19700101', false], ['19700102', true], ['19700103', true],
  ['20380118', true], ['20380119', true], ['20380120', false], ['20380201', false],
  ['19991231', true], ['20000230', true],   // 30 February carries into 1 March
  ['20240229', true], ['20230229', true],   // so does 29 February of 2023
  ['20241301', false], ['20240100', false], ['20240132', false], ['99991231', false],
];

test('dates at the edges of the range, browser in New York', async (t) => {
  const browser = await h.launch();
  const dir = h.tempDir();
  t.after(async () => { await browser.close(); fs.rmSync(dir, { recursive: true, force: true }); });

  // Accepted lines of two layouts; every date they carry is set to the edge.
  const sample = path.join(dir, 'sample.txt');
  fs.copyFileSync(path.join(h.root, 'samples', 'assessments.txt'), sample);
  const base = sampleLines();
  const rows = [];
  for (const lineNumber of [1, 50]) {
    const fields = h.nativeFields(sample, lineNumber);
    const line = base[lineNumber - 1];
    const dates = [...fields].filter(([name, f]) => name.endsWith('_date') && f.width === 8 &&
      line.subarray(f.position, f.position + 8).toString('latin1') !== '00000000');
    assert.ok(dates.length >= 3, 'dates of line ' + lineNumber);
    for (const [date, accepted] of EDGES) {
      const copy = Buffer.from(line);
      for (const [, f] of dates) copy.write(date, f.position, 'latin1');
      rows.push({ bytes: copy, date, accepted, lineNumber });
    }
  }
  const file = path.join(dir, 'dates.txt');
  fs.writeFileSync(file, Buffer.concat(rows.flatMap((r) => [r.bytes, Buffer.from('\r\n')])));

  const { page, problems } = await h.newPage(browser);
  assert.strictEqual(await page.evaluate(() => Intl.DateTimeFormat().resolvedOptions().timeZone), 'America/New_York');
  await h.processFile(page, file);
  const csv = await h.exportCsv(page);
  assert.ok(csv.equals(h.nativeCsv(file)), 'page CSV equals ltcgroup\'s at UTC+9');

  const results = csv.toString('utf8').trim().split('\r\n').slice(1).map((r) => r.split(',')[3]);
  rows.forEach((r, i) => assert.strictEqual(results[i], r.accepted ? '1' : '-1', `${r.date} on sample line ${r.lineNumber}`));
  assert.deepStrictEqual(problems, []);
});
