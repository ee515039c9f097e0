// The checker page's speed on a month's file: 100,000 varied lines (see
// varied.js) opened in headless Chromium.  Prints the time from choosing the
// file to `done`, the worker's own grouping time, and the longest gap between
// progress updates.  A measurement, not a test.
//   node web/tests/bench.js [LINES] [RUNS]
'use strict';
const fs = require('fs');
const path = require('path');
const h = require('./harness');
const { variedFile } = require('./varied');

async function main() {
  const lines = Number(process.argv[2] || 100000);
  const runs = Number(process.argv[3] || 3);
  const dir = h.tempDir();
  const file = path.join(dir, `varied-${lines}.txt`);
  fs.writeFileSync(file, variedFile(lines, 11));
  const size = fs.statSync(file).size;
  const browser = await h.launch();
  const { page } = await h.newPage(browser);
  console.log(`${lines.toLocaleString('en')} varied lines, ${(size / 1e6).toFixed(1)} MB, ${runs} runs`);
  for (let run = 1; run <= runs; run++) {
    await page.evaluate(() => {
      window.__updates = [];
      window.__observer && window.__observer.disconnect();
      window.__observer = new MutationObserver(() => window.__updates.push(performance.now()));
      window.__observer.observe(document.getElementById('progress-text'), { childList: true, characterData: true, subtree: true });
      document.getElementById('status').textContent = 'idle';
      window.__start = 0;
      document.getElementById('file').addEventListener('change', () => { window.__start = performance.now(); }, { once: true });
    });
    await page.setInputFiles('#file', []);
    await page.setInputFiles('#file', file);
    await page.waitForFunction(() => document.getElementById('status').textContent === 'done', null, { timeout: 120000 });
    const r = await page.evaluate(() => {
      const end = performance.now();
      const marks = [window.__start, ...window.__updates.filter((t) => t <= end), end];
      let gap = 0;
      for (let i = 1; i < marks.length; i++) gap = Math.max(gap, marks[i] - marks[i - 1]);
      return { total: end - window.__start, gap, updates: window.__updates.length, timing: window.ltcCheckerTiming(),
               after: window.ltcCheckerTiming().shown - (window.ltcCheckerTiming().arrived - performance.timeOrigin),
               text: document.getElementById('progress-text').textContent };
    });
    console.log(`run ${run}: file chosen to done ${(r.total / 1000).toFixed(2)} s, longest gap between progress ` +
                `updates ${(r.gap / 1000).toFixed(2)} s (${r.updates} updates); page: ${r.text}`);
    const t = r.timing;
    console.log(`  phases: encoding check ${(t.sentAt - t.chosen).toFixed(0)} ms, reading into the worker ` +
      `${t.open.toFixed(0)} ms, grouping ${t.group.toFixed(0)} ms, results back ${(t.arrived - t.sent).toFixed(0)} ms, ` +
      `summary and table ${r.after.toFixed(0)} ms`);
  }
  await browser.close();
  fs.rmSync(dir, { recursive: true, force: true });
}

main().catch((e) => { console.error(e); process.exit(1); });
