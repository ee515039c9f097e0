// UTF-16 files (a text editor's "Unicode"): with a byte order mark the page
// reads them as ltcgroup does, its rows' lengths counting the UTF-16 bytes;
// without one it reads nothing and says so once, with what to do, unless
// UTF-16 is chosen.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const h = require('./harness');
const { sampleLines } = require('./varied');

test('UTF-16 files', async (t) => {
  const browser = await h.launch();
  const dir = h.tempDir();
  t.after(async () => { await browser.close(); fs.rmSync(dir, { recursive: true, force: true }); });
  const { page, problems } = await h.newPage(browser);

  const cp949 = Buffer.concat(sampleLines().slice(0, 60).map((line) => Buffer.concat([line, Buffer.from('\r\n')])));
  const as = (encoding, bytes) => execFileSync('iconv', ['-f', 'CP949', '-t', encoding], { input: bytes });
  const le = path.join(dir, 'le.txt');
  const be = path.join(dir, 'be.txt');
  const bare = path.join(dir, 'bare.txt');
  fs.writeFileSync(le, Buffer.concat([Buffer.from([0xff, 0xfe]), as('UTF-16LE', cp949)]));
  fs.writeFileSync(be, Buffer.concat([Buffer.from([0xfe, 0xff]), as('UTF-16BE', cp949)]));
  fs.writeFileSync(bare, as('UTF-16LE', cp949));

  // With a byte order mark: ltcgroup's CSV and Korean table, the encoding named.
  for (const [file, name] of [[le, 'UTF-16LE'], [be, 'UTF-16BE']]) {
    await h.processFile(page, file);
    assert.deepStrictEqual(await h.exportCsv(page), h.nativeCsv(file), name);
    assert.deepStrictEqual(await h.exportKoTable(page), h.nativeCsv(file, ['--format', 'ko-table']), name);
    assert.ok((await page.textContent('#file-info')).startsWith(name), await page.textContent('#file-info'));
  }
  // A row's explanation reads its line again from the file.
  await page.locator('#table-body .row').first().click();
  await page.locator('#panel').waitFor();
  assert.ok(await page.locator('#panel-body table.form').count() > 0);
  await page.click('#panel-close');

  // Without one: one message naming UTF-16 and what to do; chosen, it is read.
  await assert.rejects(h.processFile(page, bare), (e) => e.message.includes('UTF-16') && e.message.includes('BOM') &&
                                                      e.message.includes('다시 저장'));
  await h.processFile(page, bare, 'utf-16le');
  assert.deepStrictEqual(await h.exportCsv(page), h.nativeCsv(bare, ['--input-encoding', 'utf-16le']));
  assert.deepStrictEqual(problems, []);
});
