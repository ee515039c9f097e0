// Rows that the page writes without the library: a line that holds a NUL
// byte is rejected whole at stage "input" (never the result of the bytes
// before the NUL), in a file, its explanation and the one-line box alike;
// and a file name that a spreadsheet would read as a formula is text in the
// CSV.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const h = require('./harness');
const { sampleLines } = require('./varied');

const nulMessage = (byte) => `입력 줄에 NUL 바이트(0x00)가 있습니다 (${byte}번째 바이트)`;

// RFC 4180 rows of a CSV text (CR LF ends rows; quoted fields may hold anything).
function parseCsv(text) {
  const rows = [];
  let row = [], field = '', quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') { field += '"'; i++; } else if (c === '"') quoted = false; else field += c;
    } else if (c === '"') quoted = true;
    else if (c === ',') { row.push(field); field = ''; } else if (c === '\r' && text[i + 1] === '\n') {
      row.push(field); rows.push(row); row = []; field = ''; i++;
    } else field += c;
  }
  return rows;
}

test('lines with a NUL byte, formula-like file names', async (t) => {
  const browser = await h.launch();
  const dir = h.tempDir();
  t.after(async () => { await browser.close(); fs.rmSync(dir, { recursive: true, force: true }); });
  const { page, problems } = await h.newPage(browser);

  const accepted = Buffer.from(sampleLines()[49]);
  const garbage = Buffer.from('x'.repeat(43));
  const nul = Buffer.from([0]);
  const asUtf8 = (bytes) => execFileSync('iconv', ['-f', 'CP949', '-t', 'UTF-8'], { input: bytes });

  // CP949: an accepted line with a NUL and garbage after it, a lone NUL, and
  // the accepted line itself (what the bytes before the NUL would give).
  const cp949 = path.join(dir, 'nul.txt');
  fs.writeFileSync(cp949, Buffer.concat([accepted, nul, garbage, Buffer.from('\r\n'), nul, Buffer.from('\n'),
                                         accepted, Buffer.from('\n')]));
  // UTF-8 with a byte order mark: the NUL's place is counted without the mark.
  const utf8Line = asUtf8(accepted);
  const utf8 = path.join(dir, 'nul-utf8.txt');
  fs.writeFileSync(utf8, Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), utf8Line, nul, garbage, Buffer.from('\n'),
                                        utf8Line, Buffer.from('\n')]));

  // Each row: a NUL row (length, place of the NUL), or what the library says.
  const nulRow = (length, byte) => ({ result: '-1', group: '', stage: 'input', field: '', position: '', width: '',
                                      message: nulMessage(byte), length: String(length) });
  const ACCEPTED = 'accepted';
  for (const [file, expected] of [
    [cp949, [nulRow(accepted.length + 45, accepted.length + 1), nulRow(1, 1), ACCEPTED]],
    [utf8, [nulRow(utf8Line.length + 44, utf8Line.length + 1), ACCEPTED]],
  ]) {
    await h.processFile(page, file);
    const rows = parseCsv((await h.exportCsv(page)).toString('utf8')).slice(1);
    assert.strictEqual(rows.length, expected.length, path.basename(file));
    rows.forEach(([, , length, result, group, stage, field, position, width, message], i) => {
      const what = `${path.basename(file)} line ${i + 1}`;
      if (expected[i] === ACCEPTED) assert.deepStrictEqual([result, stage], ['1', 'classified'], what);
      else assert.deepStrictEqual({ result, group, stage, field, position, width, message, length }, expected[i], what);
    });
  }

  // The explanation of such a row says the same, and shows no form.
  await h.processFile(page, cp949);
  await page.locator('#table-body .row').first().click();
  await page.locator('#panel').waitFor();
  const verdict = await page.textContent('#panel-body .verdict');
  assert.ok(verdict.includes(nulMessage(accepted.length + 1)), verdict);
  assert.ok(verdict.includes('글자 검사'), verdict);
  assert.strictEqual(await page.locator('#panel-body table.form').count(), 0);
  await page.click('#panel-close');

  // A typed or pasted line can hold a NUL too: the box keeps it and says so.
  const typed = utf8Line.toString('utf8');
  await page.fill('#line-input', typed + '\u0000' + garbage.toString());
  assert.strictEqual(await page.inputValue('#line-input'), typed + '\u0000' + garbage.toString());
  await page.waitForFunction(() => document.getElementById('line-result').textContent.includes('NUL'));
  assert.ok((await page.textContent('#line-result')).includes(nulMessage(utf8Line.length + 1)));
  await page.fill('#line-input', typed);
  await page.waitForFunction(() => document.getElementById('line-result').textContent.includes('통과'));

  // File names that start like formulas: a ' before them in the file column,
  // inside the quotes where the name needs them; ltcgroup writes the same.
  for (const [name, column, raw] of [
    ['=1+2.txt', "'=1+2.txt", "'=1+2.txt,"],
    ['+a,b.txt', "'+a,b.txt", `"'+a,b.txt",`],
    ['@SUM(A1).txt', "'@SUM(A1).txt", "'@SUM(A1).txt,"],
    ['a=1.txt', 'a=1.txt', 'a=1.txt,'],
  ]) {
    const file = path.join(dir, name);
    fs.writeFileSync(file, Buffer.concat([accepted, Buffer.from('\n')]));
    await h.processFile(page, file);
    const csv = await h.exportCsv(page);
    const rows = parseCsv(csv.toString('utf8'));
    assert.strictEqual(rows[1][0], column, name);
    assert.ok(csv.toString('utf8').split('\r\n')[1].startsWith(raw), name);
    assert.deepStrictEqual(csv, h.nativeCsv(file), name);
  }
  assert.deepStrictEqual(problems, []);
});
