// What a clerk sees of a whole file: the table fills its box with rows
// after a file is opened and after the window changes size, at the screen
// sizes of office PCs; the message filter can be cleared; a file that is
// not an assessment file says so at the top.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const h = require('./harness');
const { variedFile } = require('./varied');

const ROW = 30;

// The rows the table shows in its box, and the places in the list that the
// box covers: each place must hold a drawn row.
async function drawnRows(page) {
  return page.evaluate((row) => {
    const body = document.getElementById('table-body');
    const top = body.scrollTop, height = body.clientHeight;
    const drawn = new Set();
    for (const r of body.querySelectorAll('.row:not([hidden])')) {
      const at = Math.round(parseFloat(r.style.top) / row);
      if ((at + 1) * row > top && at * row < top + height && r.textContent.trim() !== '') drawn.add(at);
    }
    const listed = Math.round(parseFloat(document.getElementById('table-space').style.height) / row);
    const missing = [];
    for (let at = Math.floor(top / row); at * row < top + height && at < listed; at++) if (!drawn.has(at)) missing.push(at);
    return { drawn: drawn.size, missing, height };
  }, ROW);
}

test('a 20,000-line file fills the table at 1366x768 and 1920x1080', async (t) => {
  const browser = await h.launch();
  const dir = h.tempDir();
  t.after(async () => { await browser.close(); fs.rmSync(dir, { recursive: true, force: true }); });
  const file = path.join(dir, 'month.txt');
  fs.writeFileSync(file, variedFile(20000, 25));

  for (const [width, height] of [[1366, 768], [1920, 1080]]) {
    const { page, problems } = await h.newPage(browser, h.pageUrl, { width, height });
    await h.processFile(page, file);
    assert.match(await page.textContent('#shown'), /^20,000 \/ 20,000/);
    await page.locator('#rows-card').scrollIntoViewIfNeeded();
    let seen = await drawnRows(page);
    assert.deepStrictEqual(seen.missing, [], `${width}x${height}: empty places in the table`);
    assert.ok(seen.drawn >= 15, `${width}x${height}: ${seen.drawn} rows in a box of ${seen.height}px`);
    await page.evaluate(() => { const b = document.getElementById('table-body'); b.scrollTop = b.scrollHeight / 2; });
    await page.waitForTimeout(100);
    seen = await drawnRows(page);
    assert.deepStrictEqual(seen.missing, [], `${width}x${height}: empty places after scrolling`);
    // A filter that leaves few rows, then all again.
    await page.check('#only-rejected');
    await page.uncheck('#only-rejected');
    assert.deepStrictEqual((await drawnRows(page)).missing, []);
    assert.deepStrictEqual(problems, []);
    await page.context().close();
  }

  // A window made larger after the file was opened.
  const { page } = await h.newPage(browser, h.pageUrl, { width: 1366, height: 768 });
  await h.processFile(page, file);
  const before = await drawnRows(page);
  await page.setViewportSize({ width: 1920, height: 1400 });
  await page.waitForTimeout(200);
  const after = await drawnRows(page);
  assert.deepStrictEqual(after.missing, []);
  assert.ok(after.height >= before.height, `${before.height}px, then ${after.height}px`);
});
