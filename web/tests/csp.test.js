// The page's content security policy: nothing from anywhere, no inline code
// but the page's own script and style (by their hashes), no form target, no
// base; and the page does everything it does without breaking it, opened
// from disk and served over http.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const http = require('http');
const path = require('path');
const h = require('./harness');

function pagePolicy() {
  const html = fs.readFileSync(h.pagePath, 'utf8');
  const metas = [...html.matchAll(/<meta http-equiv="Content-Security-Policy" content="([^"]*)">/gi)];
  assert.strictEqual(metas.length, 1, 'one policy');
  return new Map(metas[0][1].split(';').map((d) => d.trim().split(/\s+/)).map(([name, ...values]) => [name, values]));
}

// Every violation the page's document reports, from before its scripts run.
async function watchViolations(page) {
  await page.addInitScript(() => {
    window.ltcViolations = [];
    document.addEventListener('securitypolicyviolation',
      (e) => window.ltcViolations.push(`${e.effectiveDirective} ${e.blockedURI} ${e.sample}`));
  });
}

async function useThePage(page, dir) {
  await h.processFile(page, path.join(dir, 'assessments.txt'));
  await page.locator('#table-body .row').nth(4).click();
  await page.locator('#panel').waitFor();
  await page.check('#all-findings');
  await page.click('#panel-close');
  await page.click('#lang-en');
  await page.click('#lang-ko');
  await page.fill('#line-input', '091 1234');
  await page.waitForFunction(() => document.getElementById('line-result').textContent.length > 0);
  assert.ok((await h.exportCsv(page)).length > 1000);
  assert.ok((await h.exportCsv(page, true)).length > 1000);
}

test('the content security policy', async (t) => {
  const policy = pagePolicy();
  const all = [...policy.values()].flat();
  assert.ok(!all.includes("'unsafe-inline'"), 'no unsafe-inline');
  assert.ok(!all.includes("'unsafe-eval'"), 'no unsafe-eval');
  assert.deepStrictEqual(policy.get('default-src'), ["'none'"]);
  assert.deepStrictEqual(policy.get('form-action'), ["'none'"]);
  assert.deepStrictEqual(policy.get('base-uri'), ["'none'"]);
  assert.ok(policy.get('script-src').some((v) => v.startsWith("'sha256-")), 'the page script by its hash');
  assert.ok(policy.get('style-src').every((v) => v.startsWith("'sha256-")), 'the style by its hash only');

  const browser = await h.launch();
  const dir = h.tempDir();
  fs.copyFileSync(path.join(h.root, 'samples', 'assessments.txt'), path.join(dir, 'assessments.txt'));
  const server = http.createServer((req, res) => {
    res.writeHead(req.url === '/checker.html' ? 200 : 404, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end(req.url === '/checker.html' ? fs.readFileSync(h.pagePath) : '');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  t.after(async () => {
    await browser.close();
    server.close();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  for (const url of [h.pageUrl, `http://127.0.0.1:${server.address().port}/checker.html`]) {
    await t.test(url.startsWith('file:') ? 'opened from disk' : 'served over http', async () => {
      const { context, page, problems } = await h.newPage(browser, 'about:blank');
      await watchViolations(page);
      await page.goto(url);
      await page.waitForFunction(() => document.getElementById('version').textContent.includes('('));
      await useThePage(page, dir);
      assert.deepStrictEqual(await page.evaluate(() => window.ltcViolations), []);
      assert.deepStrictEqual(problems, []);

      // The watch sees what the policy blocks: inline code that is not the page's own.
      await page.evaluate(() => {
        const script = document.createElement('script');
        script.textContent = 'window.ltcInjected = true;';
        const style = document.createElement('style');
        style.textContent = 'body { display: none; }';
        document.head.append(script, style);
      });
      await page.waitForFunction(() => window.ltcViolations.length === 2);
      const blocked = await page.evaluate(() => window.ltcViolations.map((v) => v.split(' ')[0]).sort());
      assert.deepStrictEqual(blocked, ['script-src-elem', 'style-src-elem']);
      assert.strictEqual(await page.evaluate(() => window.ltcInjected), undefined);
      assert.ok(await page.isVisible('#drop'));
      await context.close();
    });
  }
});
