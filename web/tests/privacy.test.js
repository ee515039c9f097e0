// Nothing leaves the page and nothing is stored, opened from disk and served
// over http alike: every request the browser makes is recorded.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const http = require('http');
const path = require('path');
const h = require('./harness');

async function checkPage(browser, url, dir) {
  const { context, page, problems } = await h.newPage(browser, 'about:blank');
  const requests = [];
  context.on('request', (r) => requests.push(r.url()));
  await page.goto(url);
  await page.waitForFunction(() => document.getElementById('version').textContent.includes('('));
  const sample = path.join(dir, 'assessments.txt');
  await h.processFile(page, sample);
  await page.locator('#table-body .row').nth(4).click();
  await page.locator('#panel').waitFor();
  await page.click('#panel-close');
  await page.fill('#line-input', '091 1234');
  await page.waitForFunction(() => document.getElementById('line-result').textContent.length > 0);
  const csv = await h.exportCsv(page);
  assert.ok(csv.length > 1000);

  // Only the page itself and the blob: URLs it makes (its worker, the CSV).
  const foreign = requests.filter((u) => u !== url && !u.startsWith('blob:'));
  assert.deepStrictEqual(foreign, [], 'requests beyond the page');
  assert.ok(requests.includes(url));

  const stored = await page.evaluate(async () => ({
    local: localStorage.length,
    session: sessionStorage.length,
    cookie: document.cookie,
    databases: indexedDB.databases ? (await indexedDB.databases()).length : 0,
    caches: self.caches ? (await caches.keys()).length : 0,
  }));
  assert.deepStrictEqual(stored, { local: 0, session: 0, cookie: '', databases: 0, caches: 0 });
  const state = await context.storageState();
  assert.deepStrictEqual(state.cookies, []);
  assert.ok(state.origins.every((o) => o.localStorage.length === 0), JSON.stringify(state.origins));
  // The page says so, in one sentence.
  assert.match(await page.textContent('#privacy'), /전송되거나 저장되지 않습니다/);
  assert.deepStrictEqual(problems, []);
  await context.close();
}

test('no request leaves the page, nothing is stored', async (t) => {
  const browser = await h.launch();
  const dir = h.tempDir();
  fs.copyFileSync(path.join(h.root, 'samples', 'assessments.txt'), path.join(dir, 'assessments.txt'));
  const server = http.createServer((req, res) => {
    if (req.url === '/checker.html') {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      res.end(fs.readFileSync(h.pagePath));
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  t.after(async () => {
    await browser.close();
    server.close();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  await t.test('opened from disk', () => checkPage(browser, h.pageUrl, dir));
  await t.test('served over http', () => checkPage(browser, `http://127.0.0.1:${server.address().port}/checker.html`, dir));
});
