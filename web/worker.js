// The checker's worker: the library in WebAssembly groups whole files here,
// so that the page stays responsive.  Made by the page from text it holds
// (a blob: URL), after the emscripten loader that defines createModule.
'use strict';

const RECORD_INTS = 11;         // numbers per line, see line_record in checker.cpp
const BATCH_LINES = 4000;       // lines per call into the library
const PROGRESS_EVERY_MS = 100;
// The page's encoding choices as the library's LTC_BATCH_ENCODING_* values.
const ENCODINGS = { auto: 0, cp949: 1, 'utf-8': 2, 'utf-16le': 3, 'utf-16be': 4 };

let M = null;
let input = 0;                  // the open file's bytes in the module's memory
const waiting = [];
let warmUpMs = 0;

function cString(text) {
  const n = M.lengthBytesUTF8(text) + 1;
  const p = M._malloc(n);
  M.stringToUTF8(text, p, n);
  return p;
}

// Reads the picked file straight into the module's memory, reporting
// progress, then groups it.  msg.encoding: 'auto' (the library decides from
// the file's start), 'cp949', 'utf-8', 'utf-16le' or 'utf-16be'; the answer
// names the one used.
async function openFile(msg) {
  const received = performance.now();
  const total = msg.file.size;
  if (input) M._free(input);
  input = M._malloc(Math.max(1, total));
  if (!input) throw new Error('out of memory for ' + total + ' bytes');
  // Slices of the file, four in flight: measured, the browser hands a large
  // file over about twice as fast so as through one stream.
  const SLICE = 4 << 20;
  let read = 0;
  let last = received;
  let next = 0;
  const readSlices = async () => {
    while (next < total) {
      const from = next;
      const to = Math.min(total, from + SLICE);
      next = to;
      const bytes = new Uint8Array(await msg.file.slice(from, to).arrayBuffer());
      if (bytes.length !== to - from) throw new Error('the file changed while it was read');
      M.HEAPU8.set(bytes, input + from);
      read += bytes.length;
      const now = performance.now();
      if (now - last >= PROGRESS_EVERY_MS) {
        last = now;
        postMessage({ type: 'progress', phase: 'reading', lines: 0, bytes: read, total });
      }
    }
  };
  await Promise.all([readSlices(), readSlices(), readSlices(), readSlices()]);
  const name = cString(msg.file.name);
  if (!(msg.encoding in ENCODINGS)) throw new Error('unknown encoding ' + msg.encoding);
  M._checker_open(input, read, ENCODINGS[msg.encoding], name);
  M._free(name);

  const started = performance.now();
  last = started;
  let lines = 0;
  let n;
  while ((n = M._checker_step(BATCH_LINES)) > 0) {
    lines += n;
    const now = performance.now();
    if (now - last >= PROGRESS_EVERY_MS) {
      last = now;
      postMessage({ type: 'progress', phase: 'grouping', lines, bytes: M._checker_position(), total: read });
    }
  }
  const error = M.UTF8ToString(M._checker_error());
  if (error) throw new Error(error);
  const used = M._checker_encoding();
  const encoding = Object.keys(ENCODINGS).find((name) => name !== 'auto' && ENCODINGS[name] === used) || 'cp949';
  const count = M._checker_line_count();
  const at = M._checker_records() >> 2;
  const records = M.HEAP32.slice(at, at + count * RECORD_INTS);
  const csvAt = M._checker_csv();
  const csv = M.HEAPU8.slice(csvAt, csvAt + M._checker_csv_size());
  const koAt = M._checker_ko_table();
  const koTable = M.HEAPU8.slice(koAt, koAt + M._checker_ko_table_size());
  const tables = JSON.parse(M.UTF8ToString(M._checker_tables()));
  const summary = JSON.parse(M.UTF8ToString(M._checker_summary()));
  const finished = performance.now();
  postMessage({ type: 'done', id: msg.id, lines: count, records, csv, koTable, tables, summary, encoding, ms: finished - started,
                timing: { open: started - received, group: finished - started, sent: performance.timeOrigin + finished } },
              [records.buffer, csv.buffer, koTable.buffer]);
}

function explain(msg) {
  let json;
  if (msg.type === 'explain') {
    json = M.UTF8ToString(M._checker_explain_line(msg.index, msg.all ? 1 : 0));
  } else {
    // With its length: a typed line may hold a NUL, which the C side must see.
    const size = M.lengthBytesUTF8(msg.text);
    const text = M._malloc(size + 1);
    M.stringToUTF8(msg.text, text, size + 1);
    json = M.UTF8ToString(M._checker_explain_text(text, size, msg.all ? 1 : 0));
    M._free(text);
  }
  postMessage({ type: 'explanation', id: msg.id, explanation: JSON.parse(json) });
}

// The rule catalogue with its items placed on a line of msg.version.
function rules(msg) {
  const version = cString(msg.version);
  const json = M.UTF8ToString(M._checker_rules(version));
  M._free(version);
  postMessage({ type: 'rules', id: msg.id, rules: JSON.parse(json) });
}

async function handle(msg) {
  try {
    if (msg.type === 'open') await openFile(msg);
    else if (msg.type === 'explain' || msg.type === 'check') explain(msg);
    else if (msg.type === 'rules') rules(msg);
  } catch (err) {
    postMessage({ type: 'error', id: msg.id, message: String(err && err.message || err) });
  }
}

// One request at a time, in order: a file being read is not explained yet.
let queue = Promise.resolve();
function enqueue(msg) { queue = queue.then(() => handle(msg)); }

onmessage = (event) => {
  if (M) enqueue(event.data);
  else waiting.push(event.data);
};

// Groups the bundled sample a few times when the page opens: the browser
// first runs WebAssembly with quickly made code and compiles the functions
// that turn out hot fully only later, so the first file would otherwise be
// grouped at up to half the speed.
function warmUp() {
  const sample = Uint8Array.from(atob(WARM_UP_SAMPLE), (c) => c.charCodeAt(0));
  const rounds = 30;
  const bytes = new Uint8Array(sample.length * rounds);
  for (let k = 0; k < rounds; k++) bytes.set(sample, k * sample.length);
  const at = M._malloc(bytes.length);
  M.HEAPU8.set(bytes, at);
  const name = cString('warm-up');
  M._checker_open(at, bytes.length, ENCODINGS.cp949, name);
  while (M._checker_step(BATCH_LINES) > 0) { /* every line */ }
  M._checker_open(at, 0, ENCODINGS.cp949, name);
  M._free(name);
  M._free(at);
}

// The library's form versions (ltc_form_version_get), in its order.
// Offsets of ltc_form_version_info: ltcgrouper.h.
function formVersions() {
  const SIZE = 364;
  const at = M._malloc(SIZE);
  const text = (offset) => M.UTF8ToString(at + offset);
  const int = (offset) => M.HEAP32[(at + offset) >> 2];
  const out = [];
  try {
    for (let i = 0; ; ++i) {
      M.HEAPU8.fill(0, at, at + SIZE);
      M.HEAPU32[at >> 2] = SIZE;
      if (M._ltc_form_version_get(i, at) !== 1) break;
      out.push({
        code: text(4), label: text(8), layout: text(12), ruleSet: int(16),
        requiredLength: int(28), maximumLength: int(32),
        labelKo: text(44), labelEn: text(76), ruleSetKo: text(108), ruleSetEn: text(236),
      });
    }
  } finally {
    M._free(at);
  }
  return out;
}

createModule().then((module) => {
  M = module;
  const t0 = performance.now();
  warmUp();
  warmUpMs = performance.now() - t0;
  postMessage({ type: 'ready', version: M.UTF8ToString(M._ltc_version()), formVersions: formVersions(), warmUpMs });
  while (waiting.length) enqueue(waiting.shift());
}, (err) => postMessage({ type: 'error', message: 'WebAssembly: ' + err }));
