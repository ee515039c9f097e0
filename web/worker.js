// The checker's worker: the library in WebAssembly groups whole files here,
// so that the page stays responsive.  Made by the page from text it holds
// (a blob: URL), after the emscripten loader that defines createModule.
'use strict';

const RECORD_INTS = 9;          // numbers per line, see line_record in checker.cpp
const BATCH_LINES = 4000;       // lines per call into the library
const PROGRESS_EVERY_MS = 100;

let M = null;
let input = 0;                  // the open file's bytes in the module's memory
const waiting = [];

function cString(text) {
  const n = M.lengthBytesUTF8(text) + 1;
  const p = M._malloc(n);
  M.stringToUTF8(text, p, n);
  return p;
}

function openFile(msg) {
  const bytes = new Uint8Array(msg.buffer);
  if (input) M._free(input);
  input = M._malloc(Math.max(1, bytes.length));
  if (!input) throw new Error('out of memory for ' + bytes.length + ' bytes');
  M.HEAPU8.set(bytes, input);
  const name = cString(msg.name);
  M._checker_open(input, bytes.length, msg.utf8 ? 1 : 0, name);
  M._free(name);

  const started = performance.now();
  let last = started;
  let lines = 0;
  let n;
  while ((n = M._checker_step(BATCH_LINES)) > 0) {
    lines += n;
    const now = performance.now();
    if (now - last >= PROGRESS_EVERY_MS) {
      last = now;
      postMessage({ type: 'progress', lines, bytes: M._checker_position(), total: bytes.length });
    }
  }
  const count = M._checker_line_count();
  const at = M._checker_records() >> 2;
  const records = M.HEAP32.slice(at, at + count * RECORD_INTS);
  const csvAt = M._checker_csv();
  const csv = M.HEAPU8.slice(csvAt, csvAt + M._checker_csv_size());
  const tables = JSON.parse(M.UTF8ToString(M._checker_tables()));
  postMessage({ type: 'done', id: msg.id, lines: count, records, csv, tables, ms: performance.now() - started },
              [records.buffer, csv.buffer]);
}

function explain(msg) {
  let json;
  if (msg.type === 'explain') {
    json = M.UTF8ToString(M._checker_explain_line(msg.index, msg.all ? 1 : 0));
  } else {
    const text = cString(msg.text);
    json = M.UTF8ToString(M._checker_explain_text(text, msg.all ? 1 : 0));
    M._free(text);
  }
  postMessage({ type: 'explanation', id: msg.id, explanation: JSON.parse(json) });
}

function handle(msg) {
  try {
    if (msg.type === 'open') openFile(msg);
    else if (msg.type === 'explain' || msg.type === 'check') explain(msg);
  } catch (err) {
    postMessage({ type: 'error', id: msg.id, message: String(err && err.message || err) });
  }
}

onmessage = (event) => {
  if (M) handle(event.data);
  else waiting.push(event.data);
};

createModule().then((module) => {
  M = module;
  postMessage({ type: 'ready', version: M.UTF8ToString(M._ltc_version()) });
  while (waiting.length) handle(waiting.shift());
}, (err) => postMessage({ type: 'error', message: 'WebAssembly: ' + err }));
