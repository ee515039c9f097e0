// Where to fix a rejected line, in words a nurse reads: the explanation
// brings the failing item into sight and marks it, places are 1-based byte
// columns, field names and 0-based places only behind the developer switch,
// the form version is the line's own code, and the classification terms are
// plain Korean with an explanation on hover.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const h = require('./harness');
const { sampleLines } = require('./varied');

const place = (p, w) => (w > 1 ? `${p + 1}~${p + w}번째` : `${p + 1}번째`);

test('the failing item is shown and marked, places count from 1, plain words', async (t) => {
  const browser = await h.launch();
  const dir = h.tempDir();
  t.after(async () => { await browser.close(); fs.rmSync(dir, { recursive: true, force: true }); });

  const sample = path.join(dir, 'assessments.txt');
  fs.copyFileSync(path.join(h.root, 'samples', 'assessments.txt'), sample);
  const lines = sampleLines();
  // An accepted 092 line spoilt in one item far down the form, found by
  // asking ltcgroup which of the late items reports itself when spoilt.
  const fields = h.nativeFields(sample, 50);
  const late = [...fields].filter(([, f]) => f.position >= 300 && f.width <= 3).slice(0, 40);
  const spoilt = late.map(([, f]) => {
    const copy = Buffer.from(lines[49]);
    copy.write('X'.repeat(f.width), f.position, 'latin1');
    return copy;
  });
  const probe = path.join(dir, 'probe.txt');
  fs.writeFileSync(probe, Buffer.concat(spoilt.flatMap((l) => [l, Buffer.from('\n')])));
  const rows = h.nativeCsv(probe).toString('utf8').split('\r\n').slice(1);
  const k = late.findIndex(([name], i) => rows[i].split(',')[6] === name);
  assert.ok(k >= 0, 'a late item that reports itself');
  const [name, where] = late[k];
  const lines010 = lines.filter((l) => l.subarray(0, 3).toString('latin1') === '010');
  const file = path.join(dir, 'some.txt');
  const unknown = Buffer.from(lines[49]);
  unknown.write('ABC', 0, 'latin1');
  fs.writeFileSync(file, Buffer.concat([spoilt[k], ...lines010, unknown].flatMap((l) => [l, Buffer.from('\r\n')])));
  // The row of a 010 line in the first category (its tier shown too).
  const first = h.nativeCsv(file).toString('utf8').split('\r\n').findIndex((r) => r.split(',')[4] === 'A11') - 1;
  assert.ok(first > 0, 'a 010 line grouped A11');

  fs.mkdirSync(h.screenshots, { recursive: true });
  const { page, problems } = await h.newPage(browser);
  await h.processFile(page, file);
  await page.locator('#table-body .row').first().click();
  await page.locator('#panel').waitFor();
  const body = page.locator('#panel-body');

  // In sight and marked.
  const current = body.locator('tr.current');
  assert.strictEqual(await current.getAttribute('data-field'), name);
  const inSight = await page.evaluate(() => {
    const b = document.getElementById('panel-body').getBoundingClientRect();
    const r = document.querySelector('#panel-body tr.current').getBoundingClientRect();
    return { top: r.top >= b.top, bottom: r.bottom <= b.bottom, scrolled: document.getElementById('panel-body').scrollTop };
  });
  assert.deepStrictEqual(inSight, { top: true, bottom: true, scrolled: inSight.scrolled });
  assert.ok(inSight.scrolled > 0, 'the panel scrolled to the item');
  await page.screenshot({ path: path.join(h.screenshots, 'where-to-fix.png') });

  // 1-based byte places for the clerk; no field names or 0-based places.
  const verdict = await body.locator('.verdict').textContent();
  assert.ok(verdict.includes(`${place(where.position, where.width)} 글자(바이트)`), verdict);
  assert.strictEqual(await current.locator('td.place').textContent(), place(where.position, where.width));
  assert.strictEqual(await body.locator('tr[data-field="form_version"] td.place').textContent(), '1~3번째');
  assert.ok(!verdict.includes(name), verdict);
  assert.strictEqual(await body.locator('td.name').count(), 0);
  assert.ok(verdict.includes('서식 버전 092'), verdict);
  assert.ok(!/검증 단계|읽기 단계/.test(verdict), verdict);

  // Behind the switch: the field name and its place from 0, and the item stays in sight.
  await page.check('#dev-details');
  await page.waitForFunction(() => document.querySelector('#panel-body table.form.dev'));
  assert.strictEqual(await current.locator('td.name').textContent(), name);
  assert.strictEqual(await current.locator('td.num').first().textContent(), String(where.position));
  assert.ok((await body.locator('.verdict').textContent()).includes(`${name}, 0부터 ${where.position}`));
  await page.uncheck('#dev-details');
  await page.click('#panel-close');

  // A 010 line says 010, and its classification is in plain words, each
  // term with an explanation on hover.
  await page.locator(`#table-body .row[data-index="${first}"]`).click();
  await page.waitForFunction((n) => document.getElementById('panel-title').textContent.startsWith(`${n}번째`), first + 1);
  const verdict010 = await body.locator('.verdict').textContent();
  assert.ok(verdict010.includes('서식 버전 010'), verdict010);
  assert.ok(!verdict010.includes('089'), verdict010);
  // The version's explanation names the codes of each layout and the line
  // without one, as the tests' account of the forms has them.
  const facts = h.formFacts();
  const coded = facts.filter((f) => f.version !== 'U');
  const pairs = [...new Set(coded.map((f) => f.layout))]
    .map((layout) => coded.filter((f) => f.layout === layout).map((f) => f.version).join('·'));
  const uncoded = facts.find((f) => f.version === 'U');
  assert.ok(uncoded && coded.some((f) => f.version === '010'), 'the account of the forms is read');
  assert.strictEqual(await body.locator('.verdict .term', { hasText: '서식 버전 010' }).getAttribute('title'),
    `줄 맨 앞 세 글자가 평가표 서식 버전입니다 (${pairs.join(', ')}). 버전이 없는 ${uncoded.requiredLength}바이트 줄은 구 서식입니다.`);
  const kv = await body.locator('table.kv').textContent();
  for (const jargon of ['규칙 집합', '1범주 단계 수', '범주 6', '루·치매']) assert.ok(!kv.includes(jargon), `${jargon} in ${kv}`);
  const terms = await body.locator('table.kv th').evaluateAll((ths) => ths.map((th) => [th.textContent, th.querySelector('.term') ? th.querySelector('.term').title : '']));
  for (const [term, help] of terms) if (term !== '분류군') assert.ok(help.length > 10, `no explanation for ${term}`);
  const met = body.locator('table.kv td.met[title]');
  assert.ok(await met.count() >= 1);
  assert.match(await met.first().textContent(), /^해당 \(규칙 \d[A-Z]: 이 범주의 \d+번째 조건\)$/);
  assert.ok(kv.includes('분류 기준') && kv.includes('의료최고도 세부 점수'), kv);
  await page.screenshot({ path: path.join(h.screenshots, 'classification-terms.png') });
  await page.click('#panel-close');

  // A code the library does not know is named as the line writes it.
  await page.locator(`#table-body .row[data-index="${lines010.length + 1}"]`).click();
  await page.waitForFunction((n) => document.getElementById('panel-title').textContent.startsWith(`${n}번째`), lines010.length + 2);
  assert.ok((await body.locator('.verdict').textContent()).includes('알 수 없는 서식 버전 "ABC"'));
  assert.deepStrictEqual(problems, []);
});
