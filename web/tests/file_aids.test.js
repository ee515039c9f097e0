// Aids for a clerk around the file: a file that is not an assessment file
// gets one warning at the top instead of a summary; the one-line box counts
// bytes as CP949 does; the message filter has a visible way out; the
// footer speaks the page's language.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const h = require('./harness');
const { sampleLines, variedFile } = require('./varied');

test('a file that is not an assessment file is named as such', async (t) => {
  const browser = await h.launch();
  const dir = h.tempDir();
  t.after(async () => { await browser.close(); fs.rmSync(dir, { recursive: true, force: true }); });
  const sample = path.join(dir, 'assessments.txt');
  fs.copyFileSync(path.join(h.root, 'samples', 'assessments.txt'), sample);
  const files = {
    // ltcgroup's own result: short lines.
    'result.csv': h.nativeCsv(sample),
    // Long lines in no form's layout.
    'other.txt': Buffer.from(Array.from({ length: 300 }, (_, i) => `${String(i).padStart(6, '0')}${'x'.repeat(394)}`).join('\r\n')),
    // A bad month is still a month: the sample and varied lines.
    'month.txt': variedFile(3000, 7),
  };
  fs.mkdirSync(h.screenshots, { recursive: true });
  const { page, problems } = await h.newPage(browser, h.pageUrl, { width: 1366, height: 768 });
  for (const [name, bytes] of Object.entries(files)) {
    const file = path.join(dir, name);
    fs.writeFileSync(file, bytes);
    await h.processFile(page, file);
    const warned = await page.isVisible('#warning');
    if (name === 'month.txt') {
      assert.ok(!warned, name);
      assert.ok(await page.isVisible('#summary'), name);
      continue;
    }
    assert.ok(warned, name);
    assert.strictEqual(await page.textContent('#warning-title'), '평가 파일이 아닌 것 같습니다');
    const text = await page.textContent('#warning-facts');
    const lines = bytes.toString('latin1').split('\n').length - (bytes[bytes.length - 1] === 0x0a ? 1 : 0);
    assert.ok(text.includes(`${lines}줄 가운데 ${lines}줄(100%)의 서식 버전이나 줄 길이가 평가표와 맞지 않습니다.`), text);
    assert.strictEqual(/훨씬 짧습니다/.test(text), name === 'result.csv', text);
    assert.ok(!(await page.isVisible('#summary')), `${name}: no summary that looks like a bad month`);
    if (name === 'result.csv') await page.screenshot({ path: path.join(h.screenshots, 'not-assessments.png') });
    await page.click('#show-summary');
    assert.ok(await page.isVisible('#summary'));
  }
  // The warning follows the language.
  await page.click('#lang-en');
  assert.ok(!(await page.isVisible('#warning')));
  await page.click('#lang-ko');
  assert.deepStrictEqual(problems, []);
});

test('bytes in CP949, the filter chip, the footer', async (t) => {
  const browser = await h.launch();
  const dir = h.tempDir();
  t.after(async () => { await browser.close(); fs.rmSync(dir, { recursive: true, force: true }); });
  const { page, problems } = await h.newPage(browser, h.pageUrl, { width: 1366, height: 768 });

  // A line with Hangul, pasted as text: counted as its CP949 bytes.
  const asText = (bytes) => execFileSync('iconv', ['-f', 'CP949', '-t', 'UTF-8'], { input: bytes }).toString('utf8');
  for (const text of [asText(sampleLines()[1]), asText(sampleLines()[49]), '010가나다abc·한 똠'.padEnd(262, ' ')]) {
    const bytes = execFileSync('iconv', ['-f', 'UTF-8', '-t', 'CP949'], { input: text }).length;
    assert.ok(Buffer.byteLength(text, 'utf8') > bytes, 'the line holds Hangul');
    await page.fill('#line-input', text);
    await page.waitForFunction((n) => document.querySelector('#line-result .bytes') &&
      document.querySelector('#line-result .bytes').textContent === `${n.toLocaleString()}바이트 (CP949)`, bytes, { timeout: 5000 });
    await page.click('#line-result .more');
    await page.waitForFunction((n) => document.querySelector('#panel-body .verdict') &&
      document.querySelector('#panel-body .verdict').textContent.includes(` · ${n.toLocaleString()}바이트`), bytes, { timeout: 5000 });
    await page.click('#panel-close');
  }

  // The chip of a message filter is cleared with its own button, in sight
  // however long the message.
  const sample = path.join(dir, 'assessments.txt');
  fs.copyFileSync(path.join(h.root, 'samples', 'assessments.txt'), sample);
  await h.processFile(page, sample);
  const all = await page.textContent('#shown');
  let longest = 0, longestAt = 0;
  for (const [i, text] of (await page.locator('#top-messages a').allTextContents()).entries()) {
    if (text.length > longest) { longest = text.length; longestAt = i; }
  }
  await page.locator('#top-messages a').nth(longestAt).click();
  assert.ok(await page.isVisible('#message-filter'));
  assert.notStrictEqual(await page.textContent('#shown'), all);
  const [chip, button] = await Promise.all([page.locator('#message-filter').boundingBox(), page.locator('#message-filter-clear').boundingBox()]);
  assert.ok(button.x >= chip.x && button.x + button.width <= chip.x + chip.width + 0.5, 'the button inside the chip');
  assert.strictEqual(await page.textContent('#message-filter-clear'), '필터 해제');
  await page.click('#message-filter-clear');
  assert.ok(!(await page.isVisible('#message-filter')));
  assert.strictEqual(await page.textContent('#shown'), all);

  // The footer in the page's language.
  const foot = await page.textContent('footer');
  assert.ok(/라이선스/.test(foot) && !/authors|forms/.test(foot), foot);
  await page.click('#lang-en');
  assert.match(await page.textContent('footer'), /authors/);
  await page.click('#lang-ko');
  assert.deepStrictEqual(problems, []);
});
