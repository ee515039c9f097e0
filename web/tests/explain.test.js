// A row opens its explanation: labels, values, the failing item marked, the
// group and how it was decided; the all-findings switch; the one-line box.
// Screenshots of the summary and of explanations go to build/web/screenshots.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const h = require('./harness');
const { sampleLines } = require('./varied');

test('explanations, all findings, one-line check, screenshots', async (t) => {
  const browser = await h.launch();
  const dir = h.tempDir();
  t.after(async () => { await browser.close(); fs.rmSync(dir, { recursive: true, force: true }); });
  fs.mkdirSync(h.screenshots, { recursive: true });

  const sample = path.join(dir, 'assessments.txt');
  fs.copyFileSync(path.join(h.root, 'samples', 'assessments.txt'), sample);
  const fields = h.nativeFields(sample, 50);  // an accepted 092 line
  const set = (line, name, text) => {
    const copy = Buffer.from(line);
    copy.write(text, fields.get(name).position, 'latin1');
    return copy;
  };
  const accepted = sampleLines()[49];
  const systolic = set(accepted, 'a9_systolic_bp', '1.2');
  let several = set(accepted, 'a0_institution_code', '1234567X');
  several = set(several, 'a8_education_level', '9');
  several = set(several, 'a10a_smoking', '5');
  const file = path.join(dir, 'three.txt');
  fs.writeFileSync(file, Buffer.concat([accepted, Buffer.from('\r\n'), systolic, Buffer.from('\r\n'), several, Buffer.from('\r\n')]));
  const native = h.nativeCsv(file).toString('utf8').split('\r\n').slice(1).map((r) => r.split(','));

  const { page, problems } = await h.newPage(browser);

  // The bundled sample: the summary as a clerk sees it.
  await h.processFile(page, sample);
  await page.screenshot({ path: path.join(h.screenshots, 'summary.png'), fullPage: true });
  // A rejection message filters the rows.
  const top = page.locator('#top-messages a').first();
  const topCount = Number((await top.locator('.count').textContent()).replace(/,/g, ''));
  await top.click();
  assert.match(await page.textContent('#shown'), new RegExp(`^${topCount} /`));

  await h.processFile(page, file);
  const rows = page.locator('#table-body .row:not([hidden])');
  assert.strictEqual(await rows.count(), 3);

  // Accepted: labels and values of the form, the group and its reasons.
  await rows.nth(0).click();
  const panel = page.locator('#panel');
  await panel.waitFor();
  const body = page.locator('#panel-body');
  assert.match(await body.locator('.verdict .big').textContent(), new RegExp(`통과 — 분류군 ${native[0][4]}`));
  assert.strictEqual(await body.locator('tr[data-field="a9_systolic_bp"] td.label').textContent(), 'A.9 수축기혈압');
  assert.strictEqual(await body.locator('tr[data-field="a1_patient_name"] td.label').textContent(), 'A.1 환자성명');
  assert.match(await body.locator('tr[data-field="a1_patient_name"] td.value').textContent(), /[가-힣]/);
  assert.strictEqual(await body.locator('tr.failed').count(), 0);
  assert.ok((await body.locator('table.kv').textContent()).includes('해당 (규칙'));
  await page.screenshot({ path: path.join(h.screenshots, 'explanation-accepted.png') });
  await page.click('#panel-close');

  // Rejected: the message, the failing item with its label, its value marked.
  await rows.nth(1).click();
  await page.waitForFunction(() => document.getElementById('panel-title').textContent.includes('2'));
  assert.ok((await body.locator('.verdict').textContent()).includes(native[1][9]));
  assert.ok((await body.locator('.verdict').textContent()).includes('A.9 수축기혈압'));
  const failed = body.locator('tr.failed');
  assert.strictEqual(await failed.count(), 1);
  assert.strictEqual(await failed.getAttribute('data-field'), 'a9_systolic_bp');
  assert.strictEqual(await failed.locator('td.value').textContent(), '1.2');
  await page.screenshot({ path: path.join(h.screenshots, 'explanation.png') });
  // The field's name and its place from 0, for developers.
  await page.check('#dev-details');
  await page.waitForFunction(() => document.querySelector('#panel-body table.form.dev'));
  const systolicAt = fields.get('a9_systolic_bp').position;
  assert.ok((await body.locator('.verdict').textContent()).includes(`a9_systolic_bp, 0부터 ${systolicAt}, 길이 3`));
  assert.strictEqual(await failed.locator('td.num').first().textContent(), String(fields.get('a9_systolic_bp').position));
  await page.uncheck('#dev-details');
  await page.click('#panel-close');

  // Several mistakes: one finding first, every finding with the switch.
  await rows.nth(2).click();
  await page.waitForFunction(() => document.getElementById('panel-title').textContent.includes('3'));
  assert.strictEqual(await body.locator('tr.failed').count(), 1);
  await page.check('#all-findings');
  await page.waitForFunction(() => document.querySelectorAll('#panel-body .findings li').length > 0);
  const findings = await body.locator('.findings li').allTextContents();
  assert.ok(findings.length >= 3, findings.join('\n'));
  assert.ok(findings[0].startsWith('A.0 요양기관기호'), findings[0]);
  assert.ok(findings.some((f) => f.startsWith('A.8 교육수준')), findings.join('\n'));
  assert.ok(findings.some((f) => f.startsWith('A.10.a 담배를 피우십니까?')), findings.join('\n'));
  assert.strictEqual(await body.locator('tr.failed').count(), findings.length);
  await page.screenshot({ path: path.join(h.screenshots, 'explanation-all-findings.png') });
  await page.uncheck('#all-findings');
  await page.click('#panel-close');

  // The one-line box checks at once, as the file's rows did.
  const asText = (bytes) => execFileSync('iconv', ['-f', 'CP949', '-t', 'UTF-8'], { input: bytes }).toString('utf8');
  await page.fill('#line-input', asText(systolic));
  await page.waitForFunction(() => document.getElementById('line-result').textContent.includes('수축기혈압'));
  assert.ok((await page.textContent('#line-result')).includes(native[1][9]));
  await page.fill('#line-input', asText(accepted));
  await page.waitForFunction(() => document.getElementById('line-result').textContent.includes('통과'));
  assert.ok((await page.textContent('#line-result')).includes(native[0][4]));

  // English, and back.
  await page.click('#lang-en');
  assert.strictEqual(await page.textContent('#export-csv'), 'Export CSV');
  await page.click('#lang-ko');
  assert.deepStrictEqual(problems, []);
});
