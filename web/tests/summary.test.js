// The page's summary is ltcgroup's --summary for the same file: the same
// totals, the same patients per group, and the same most frequent
// rejections, counted by the rule of each line's first finding and ranked
// alike (the most frequent first, equal counts in the order of the rule
// ids), each with the catalogue's message.  Lines with a NUL byte, whose
// messages name their own byte, are one rule.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const h = require('./harness');
const { variedFile } = require('./varied');

const number = (text) => Number(text.replace(/,/g, ''));

// ltcgroup --summary --lang en, read back.
function nativeSummary(file) {
  const out = execFileSync(h.ltcgroup, ['--summary', '--no-rows', '--lang', 'en', path.basename(file)], {
    cwd: path.dirname(file), env: { ...process.env, TZ: 'KST-9' },
  }).toString('utf8');
  const total = (name) => number(out.match(new RegExp(`^  ${name} +([\\d,]+)`, 'm'))[1]);
  const [groupPart, rulePart] = out.split('\nMost frequent rejections, by rule\n');
  const groups = [...groupPart.split('\nPatients per group\n')[1].matchAll(/^ {2}(\S+) +([\d,]+)$/gm)]
    .map((m) => [m[1] === '(none)' ? '' : m[1], number(m[2])]);
  const rules = [...rulePart.matchAll(/^ +([\d,]+) {2}(\S+) +(.*)$/gm)].map((m) => ({ rule: m[2], lines: number(m[1]), message: m[3] }));
  const others = rulePart.match(/^ {2}\((\d+) other rules\)$/m);
  return { lines: total('lines'), accepted: total('accepted'), rejected: total('rejected'), groups, rules,
           others: others ? Number(others[1]) : 0 };
}

async function pageSummary(page) {
  return page.evaluate(() => {
    const n = (id) => Number(document.getElementById(id).textContent.replace(/,/g, ''));
    // (In English the page calls lines that no group applies to "none".)
    const groups = [...document.querySelectorAll('#group-chart .bar')].map((b) => [
      b.querySelector('.code').textContent.replace(/^none$/, ''), Number(b.querySelector('.count').textContent.replace(/,/g, ''))]);
    const rules = [...document.querySelectorAll('#top-messages a')].map((a) => ({
      rule: a.dataset.rule, lines: Number(a.querySelector('.count').textContent.replace(/,/g, '')),
      message: [...a.childNodes].filter((c) => c.nodeType === Node.TEXT_NODE).map((c) => c.textContent).join(''),
    }));
    const others = document.querySelector('#top-messages .others');
    return { lines: n('n-lines'), accepted: n('n-accepted'), rejected: n('n-rejected'), groups, rules,
             others: others ? Number(others.textContent.replace(/\D/g, '')) : 0 };
  });
}

test('the summary ranks rules as ltcgroup does', async (t) => {
  const browser = await h.launch();
  const dir = h.tempDir();
  t.after(async () => { await browser.close(); fs.rmSync(dir, { recursive: true, force: true }); });
  const { page, problems } = await h.newPage(browser);
  await page.click('#lang-en');

  const sample = path.join(dir, 'assessments.txt');
  fs.copyFileSync(path.join(h.root, 'samples', 'assessments.txt'), sample);
  const varied = path.join(dir, 'varied.txt');
  fs.writeFileSync(varied, variedFile(20000, 5));
  for (const file of [sample, varied]) {
    const expected = nativeSummary(file);
    await h.processFile(page, file);
    const shown = await pageSummary(page);
    shown.groups.sort((a, b) => a[0].localeCompare(b[0]));  // the page orders its chart its own way
    assert.deepStrictEqual(shown, expected, path.basename(file));
  }
  // The varied file's ten hold what a count by message would split: its NUL
  // lines, one message per byte place.
  const nul = nativeSummary(varied).rules.find((r) => r.rule === 'input:nul');
  assert.ok(nul && nul.lines > 1, JSON.stringify(nativeSummary(varied).rules));
  assert.deepStrictEqual(problems, []);
});
