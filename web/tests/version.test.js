// The page's module reports the version the header states: the number of
// ltc_version_number() and the text of ltc_version().
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const { root } = require('./varied');

const build = process.env.LTC_WEB_BUILD || path.join(root, 'build', 'web');

test('the module reports the header version as a number and as text', async () => {
  const header = fs.readFileSync(path.join(root, 'include', 'ltcgrouper.h'), 'latin1');
  const part = (name) => Number(header.match(new RegExp(`^#define LTC_VERSION_${name} (\\d+)$`, 'm'))[1]);
  const [major, minor, patch] = ['MAJOR', 'MINOR', 'PATCH'].map(part);

  const exported = require(path.join(build, 'web', 'ltcgrouper_wasm.js'));
  const M = await (typeof exported === 'function' ? exported : exported.default)();
  assert.strictEqual(M._ltc_version_number(), major * 10000 + minor * 100 + patch);
  assert.ok(M.UTF8ToString(M._ltc_version()).startsWith(`ltcgrouper ${major}.${minor}.${patch} `));
});
