// What the page tests share: the built page and the native ltcgroup, a
// browser (Debian's Chromium through playwright-core) in a context set to
// New York time, opening a file in the page, exporting its CSV, and the
// native CSV for the same file.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { pathToFileURL } = require('url');
const { chromium } = require('playwright-core');
const { root } = require('./varied');

const build = process.env.LTC_WEB_BUILD || path.join(root, 'build', 'web');
const pagePath = path.join(build, 'ltcgrouper-checker.html');
const pageUrl = pathToFileURL(pagePath).href;
const ltcgroup = process.env.LTC_LTCGROUP || path.join(root, 'build', 'release', 'cli', 'ltcgroup');
const screenshots = path.join(build, 'screenshots');
const zone = 'America/New_York';

async function launch() {
  return chromium.launch({
    executablePath: process.env.LTC_CHROMIUM || '/usr/bin/chromium',
    env: { ...process.env, TZ: zone },
    args: process.env.LTC_CHROMIUM_ARGS ? process.env.LTC_CHROMIUM_ARGS.split(' ') : [],
  });
}

async function newPage(browser, url = pageUrl, viewport = { width: 1360, height: 900 }) {
  const context = await browser.newContext({ timezoneId: zone, acceptDownloads: true, viewport });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error') problems.push(m.text()); });
  await page.goto(url);
  if (url !== 'about:blank') await page.waitForFunction(() => document.getElementById('version').textContent.includes('('));
  return { context, page, problems };
}

function tempDir() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'ltc-web-'));
}

// Opens the file in the page and waits until it is processed.
async function processFile(page, file, encoding = 'auto') {
  await page.selectOption('#encoding', encoding);
  await page.setInputFiles('#file', file);
  await page.waitForFunction(() => ['done', 'error'].includes(document.getElementById('status').textContent),
                             null, { timeout: 60000 });
  const status = await page.textContent('#status');
  if (status !== 'done') throw new Error('page: ' + (await page.textContent('#progress-text')));
}

async function exportCsv(page, excel = false) {
  await page.setChecked('#excel-bom', excel);
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#export-csv')]);
  return fs.readFileSync(await download.path());
}

// The page's Korean table for spreadsheets.
async function exportKoTable(page) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#export-ko-table')]);
  return fs.readFileSync(await download.path());
}

// ltcgroup's CSV for the file, run where the file is so that the file
// column holds its bare name, as the page's does.
function nativeCsv(file, args = []) {
  return execFileSync(ltcgroup, [...args, path.basename(file)], {
    cwd: path.dirname(file), env: { ...process.env, TZ: 'KST-9' }, maxBuffer: 1 << 30,
  });
}

// The fields of a line as ltcgroup explain shows them: name -> position, width.
function nativeFields(file, lineNumber) {
  const out = execFileSync(ltcgroup, ['explain', '-n', String(lineNumber), path.basename(file)], {
    cwd: path.dirname(file), env: { ...process.env, TZ: 'KST-9' },
  }).toString('utf8');
  const fields = new Map();
  for (const m of out.matchAll(/^(?:>>| {2}) (\w+)\s+(\d+)\s+(\d+) {2}/gm))
    fields.set(m[1], { position: Number(m[2]), width: Number(m[3]) });
  return fields;
}

// The tests' own account of the form versions (tests/form_oracle.h, written
// from the form): { version, layout, requiredLength } in the table's order.
function formFacts() {
  const text = fs.readFileSync(path.join(root, 'tests', 'form_oracle.h'), 'utf8');
  return [...text.matchAll(/^\s*\{"(\w+)",\s*"(\w+)",\s*\d+,\s*\w+,\s*\w+,\s*(\d+),\s*\d+\},/gm)]
    .map(([, version, layout, required]) => ({ version, layout, requiredLength: Number(required) }));
}

function firstDifference(a, b) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; i++) if (a[i] !== b[i]) return i;
  return a.length === b.length ? -1 : n;
}

module.exports = {
  launch, newPage, processFile, exportCsv, exportKoTable, nativeCsv, nativeFields, tempDir, firstDifference, formFacts,
  pagePath, pageUrl, screenshots, root, ltcgroup,
};
