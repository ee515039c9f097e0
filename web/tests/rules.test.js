// Rule ids in the page: the rows' 규칙 column, each finding of an
// explanation linked to its rule in the searchable 규칙 목록, the rule that
// met each category of an accepted line, the plain hint beside the form's
// message, and the list's items placed on the chosen form version.
// Screenshots of the explanation with its hint and of the list go to
// build/web/screenshots.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const h = require('./harness');
const { sampleLines } = require('./varied');

const place = (p, w) => (w > 1 ? `${p + 1}~${p + w}번째` : `${p + 1}번째`);

// The ids of the committed list, in its order.
function committedIds() {
  return fs.readFileSync(path.join(h.root, 'tests', 'rule_ids.txt'), 'utf8').split('\n')
    .filter((l) => l && !l.startsWith('#')).map((l) => l.split(/\s+/)[0]);
}

test('rule column, links to the list of rules, its search and versions, hints', async (t) => {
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
  const cases = [
    // [line, rule id of its first finding, text the hint holds]
    [accepted, '', ''],
    [set(accepted, 'a3_admission_date', '19740532'), 'A.3:date', '5월 32일'],
    [set(accepted, 'a8_education_level', '9'), 'A.8:range', '9'],
  ];
  const file = path.join(dir, 'rules.txt');
  fs.writeFileSync(file, Buffer.concat(cases.flatMap(([line]) => [line, Buffer.from('\r\n')])));
  const native = h.nativeCsv(file).toString('utf8').split('\r\n').slice(1).map((r) => r.split(','));

  const { page, problems } = await h.newPage(browser);
  await h.processFile(page, file);
  const rows = page.locator('#table-body .row:not([hidden])');
  assert.strictEqual(await rows.count(), cases.length);
  for (const [k, [, rule]] of cases.entries())
    assert.strictEqual(await rows.nth(k).locator('.c-rule').textContent(), rule, `row ${k + 1}`);
  // The search finds a line by its rule.
  await page.fill('#search', 'A.8:range');
  await page.waitForFunction(() => document.getElementById('shown').textContent.startsWith('1 /'));
  assert.strictEqual(await rows.first().locator('.c-line').textContent(), '3');
  await page.fill('#search', '');
  await page.waitForFunction(() => document.getElementById('shown').textContent.startsWith('3 /'));

  // Rejected lines: the form's message kept exactly, the hint beside it in
  // the table and in the explanation, the rule as a link.
  const body = page.locator('#panel-body');
  for (const [k, [, rule, hint]] of cases.entries()) {
    if (!rule) continue;
    assert.ok((await rows.nth(k).locator('.c-msg').textContent()).startsWith(native[k][9]));
    assert.ok((await rows.nth(k).locator('.c-msg .row-hint').textContent()).includes(hint));
    await rows.nth(k).click();
    await page.waitForFunction((n) => document.getElementById('panel-title').textContent.includes(String(n)), k + 1);
    assert.strictEqual(await body.locator('.verdict .form-message').textContent(), native[k][9]);
    assert.ok((await body.locator('.verdict .plain-hint').textContent()).includes(hint));
    assert.strictEqual(await body.locator('.verdict .rule-link').getAttribute('data-rule'), rule);
    if (rule === 'A.3:date') await page.screenshot({ path: path.join(h.screenshots, 'explanation-hint.png') });
    await page.click('#panel-close');
  }

  // Accepted: the rule that met each category met, as a link to a
  // classification rule of the list.
  await rows.nth(0).click();
  await page.waitForFunction(() => document.getElementById('panel-title').textContent.includes('1'));
  const met = await body.locator('table.kv td.rule-cell .rule-link').evaluateAll((a) => a.map((x) => x.dataset.rule));
  assert.ok(met.length >= 1, 'a category met');
  const ids = committedIds();
  for (const id of met) assert.ok(ids.includes(id), id);
  await page.click('#panel-close');

  // A finding's link opens its rule in the list, marked, for the line's form.
  await rows.nth(2).click();
  await page.waitForFunction(() => document.getElementById('panel-title').textContent.includes('3'));
  await body.locator('.verdict .rule-link').click();
  await page.locator('#rules').waitFor();
  const list = page.locator('#rules-body');
  const current = list.locator('tr.current');
  assert.strictEqual(await current.getAttribute('data-rule'), 'A.8:range');
  assert.ok(await current.isVisible());
  assert.strictEqual(await page.inputValue('#rules-version'), '092');
  const a8 = fields.get('a8_education_level');
  assert.ok((await current.locator('td.items').textContent()).includes('A.8 교육수준 ' + place(a8.position, a8.width)));
  assert.strictEqual(await current.locator('td.message').textContent(), native[2][9]);
  await page.screenshot({ path: path.join(h.screenshots, 'rules.png') });

  // Every rule of the catalogue, in the committed list's order; the search
  // goes over all columns.
  await page.fill('#rules-search', '');
  await page.waitForFunction((n) => document.getElementById('rules-shown').textContent.startsWith(n.toLocaleString('ko-KR') + ' /'), ids.length);
  assert.deepStrictEqual(await list.locator('tr[data-rule]').evaluateAll((r) => r.map((x) => x.dataset.rule)), ids);
  for (const query of ['교육수준', 'YYYYMMDD', 'rs3:']) {
    await page.fill('#rules-search', query);
    await page.waitForFunction((q) => [...document.querySelectorAll('#rules-body tr[data-rule]:not([hidden])')]
      .every((r) => r.textContent.includes(q)), query);
    const shown = await list.locator('tr[data-rule]:not([hidden])').allTextContents();
    assert.ok(shown.length > 0 && shown.length < ids.length, query);
    for (const row of shown) assert.ok(row.includes(query), `${query}: ${row}`);
  }
  // The unversioned line places the items elsewhere, or not at all.
  // (The 092 places are read before the choice: the list may be drawn
  // again before the choice returns.)
  await page.fill('#rules-search', 'A.8:range');
  const places092 = await current.locator('td.items').textContent();
  await page.selectOption('#rules-version', 'U');
  await page.waitForFunction((before) => {
    const items = document.querySelector('#rules-body tr[data-rule="A.8:range"] td.items');
    return items && items.textContent !== before;
  }, places092);
  const unversioned = await list.locator('tr[data-rule="A.8:range"] td.items').textContent();
  assert.ok(unversioned.startsWith('A.8 교육수준'), unversioned);
  await page.keyboard.press('Escape');
  assert.ok(await page.locator('#rules').isHidden());
  assert.ok(await page.locator('#panel').isVisible());
  assert.deepStrictEqual(problems, []);
});
