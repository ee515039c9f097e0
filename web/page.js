// The checker page: reads the file the user picks, hands its bytes to the
// worker (the library in WebAssembly), and shows the summary, the rows, the
// explanations and the one-line check.  Nothing leaves the page and nothing
// is stored: the file is read with the File API and the CSV is offered as a
// download made in the page.
'use strict';
(function () {
  const RECORD_INTS = 9;  // offset, length, result, stage, group, message, field, position, width
  const ROW_HEIGHT = 30;
  const $ = (id) => document.getElementById(id);

  // ---- Interface texts ------------------------------------------------------
  const TEXTS = {
    ko: {
      title: '요양병원 환자분류 점검기',
      privacy: '파일은 이 PC의 브라우저 안에서만 처리되며, 어디로도 전송되거나 저장되지 않습니다.',
      open: '평가 파일 열기', drop: '또는 파일을 이 창에 끌어다 놓으세요', encoding: '문자 인코딩',
      'enc-auto': '자동 감지', idle: '파일을 선택하면 바로 점검합니다.', lines: '전체 줄', accepted: '정상',
      rejected: '오류', 'by-group': '환자군별 환자 수', 'top-messages': '가장 많은 오류 메시지',
      'only-rejected': '오류만 보기', group: '환자군', search: '검색: 메시지, 항목, 줄 번호',
      excel: 'Excel용 (BOM)', export: 'CSV 내보내기', 'col-line': '줄', 'col-result': '결과',
      'col-group': '환자군', 'col-item': '오류 항목', 'col-message': '메시지', 'one-line': '한 줄 바로 점검',
      'one-line-hint': '평가 자료 한 줄을 붙여 넣거나 입력하세요', 'all-findings': '모든 오류 보기',
      close: '닫기', foot: 'Apache-2.0 · the ltcgrouper authors',
      allGroups: '전체', noGroup: '없음', reading: '파일을 읽는 중…', readingPercent: (p) => `파일을 읽는 중… ${p}%`, loading: '점검 엔진을 준비하는 중…',
      running: (n, p) => `점검 중… ${n.toLocaleString()}줄 (${p}%)`,
      done: (n, s) => `점검 완료: ${n.toLocaleString()}줄, ${s}초`, failed: '점검하지 못했습니다: ',
      shown: (n, t) => `${n.toLocaleString()} / ${t.toLocaleString()}줄 표시`,
      ok: '정상', bad: '오류', line: (n) => `${n.toLocaleString()}번째 줄`, typed: '입력한 줄',
      groupIs: (g) => `환자군 ${g}`, noGroupApplies: '해당 환자군 없음', encUsed: (e, b) => `${e} · ${b}`,
      stage: { parsing: '읽기 단계', validation: '검증 단계', classified: '분류 완료', input: '입력 단계' },
      failingItem: '오류 항목', position: '위치', width: '폭', value: '값', item: '항목', field: '필드',
      findingsTitle: (n, more) => `이 줄의 오류 ${n}건${more ? ' 이상' : ''}`,
      firstOnly: '첫 번째 오류만 표시합니다. 모든 오류를 보려면 위의 ‘모든 오류 보기’를 켜세요.',
      form: '평가표 항목', layout: '서식', classification: '분류 근거', ruleSet: '규칙 집합',
      adl: 'ADL 점수', ulcers: '욕창·궤양 합계', skin: '피부 관리 수', tube: '경관영양 지표',
      parenteral: '정맥영양 지표', category: (k) => `범주 ${k}`, metBy: (r) => `충족 (규칙 ${r})`,
      notMet: '해당 없음', major: '주 범주', tier: '1범주 단계 수', groupLabel: '환자군',
      categories: ['의료최고도', '의료고도', '의료중도', '문제행동', '인지장애', '루·치매·재활'],
      missing: '(값 없음)', short: '(짧음)', details: '자세히', empty: '(빈 줄)',
      lineLen: (n) => `${n.toLocaleString()}바이트`,
    },
    en: {
      title: 'Patient classification checker',
      privacy: 'Files are processed only inside this browser on this PC; nothing is sent anywhere or stored.',
      open: 'Open assessment file', drop: 'or drop a file onto this window', encoding: 'Encoding',
      'enc-auto': 'Detect', idle: 'Pick a file to check it at once.', lines: 'Lines', accepted: 'Accepted',
      rejected: 'Rejected', 'by-group': 'Patients per group', 'top-messages': 'Most frequent rejections',
      'only-rejected': 'Rejected only', group: 'Group', search: 'Search: message, item, line number',
      excel: 'For Excel (BOM)', export: 'Export CSV', 'col-line': 'Line', 'col-result': 'Result',
      'col-group': 'Group', 'col-item': 'Failing item', 'col-message': 'Message', 'one-line': 'Check one line',
      'one-line-hint': 'Paste or type one assessment line', 'all-findings': 'All findings',
      close: 'Close', foot: 'Apache-2.0 · the ltcgrouper authors',
      allGroups: 'All', noGroup: 'none', reading: 'Reading the file…', readingPercent: (p) => `Reading the file… ${p}%`, loading: 'Starting the checker…',
      running: (n, p) => `Checking… ${n.toLocaleString()} lines (${p}%)`,
      done: (n, s) => `Done: ${n.toLocaleString()} lines in ${s} s`, failed: 'Could not check: ',
      shown: (n, t) => `${n.toLocaleString()} of ${t.toLocaleString()} lines shown`,
      ok: 'Accepted', bad: 'Rejected', line: (n) => `Line ${n.toLocaleString()}`, typed: 'Typed line',
      groupIs: (g) => `group ${g}`, noGroupApplies: 'no group applies', encUsed: (e, b) => `${e} · ${b}`,
      stage: { parsing: 'reading', validation: 'validation', classified: 'classified', input: 'input' },
      failingItem: 'Failing item', position: 'Pos.', width: 'Width', value: 'Value', item: 'Item', field: 'Field',
      findingsTitle: (n, more) => `${n}${more ? '+' : ''} findings on this line`,
      firstOnly: 'Only the first finding is shown; switch on “All findings” above to see every one.',
      form: 'Items of the form', layout: 'Layout', classification: 'How the group was decided', ruleSet: 'Rule set',
      adl: 'ADL score', ulcers: 'Ulcers', skin: 'Skin-care measures', tube: 'Tube feeding',
      parenteral: 'Parenteral nutrition', category: (k) => `Category ${k}`, metBy: (r) => `met (rule ${r})`,
      notMet: 'not met', major: 'Major category', tier: 'Category 1 tier count', groupLabel: 'Group',
      categories: ['medical, highest', 'medical, high', 'medical', 'behaviour', 'cognition', 'ostomy, dementia, rehab'],
      missing: '(missing)', short: '(cut short)', details: 'Details', empty: '(empty line)',
      lineLen: (n) => `${n.toLocaleString()} bytes`,
    },
  };
  let lang = 'ko';
  const T = () => TEXTS[lang];

  function applyLanguage() {
    document.documentElement.lang = lang;
    for (const el of document.querySelectorAll('[data-i18n]')) {
      const t = T()[el.dataset.i18n];
      if (typeof t === 'string') el.textContent = t;
    }
    for (const el of document.querySelectorAll('[data-i18n-placeholder]')) el.placeholder = T()[el.dataset.i18nPlaceholder];
    $('lang-ko').classList.toggle('on', lang === 'ko');
    $('lang-en').classList.toggle('on', lang === 'en');
    if (file) { renderSummary(); fillGroupFilter(); applyFilters(); setDoneText(); }
    if (panelRequest) showPanel(panelRequest);
    checkLine();
  }

  // ---- The worker -------------------------------------------------------------
  function makeWorker() {
    const source = $('ltc-loader').textContent + '\n' + $('ltc-worker').textContent;
    const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
    const w = new Worker(url);
    URL.revokeObjectURL(url);
    return w;
  }
  const worker = makeWorker();
  let nextId = 1;
  const pending = new Map();
  function ask(msg, transfer) {
    msg.id = nextId++;
    return new Promise((resolve, reject) => {
      pending.set(msg.id, { resolve, reject });
      worker.postMessage(msg, transfer || []);
    });
  }
  worker.onmessage = (event) => {
    const m = event.data;
    if (m.type === 'ready') { $('version').textContent = m.version; return; }
    if (m.type === 'progress') { showProgress(m); return; }
    const p = pending.get(m.id);
    if (m.type === 'error' && !p) { setStatus('error', T().failed + m.message); return; }
    if (!p) return;
    pending.delete(m.id);
    if (m.type === 'error') p.reject(new Error(m.message));
    else p.resolve(m);
  };
  worker.onerror = (e) => setStatus('error', T().failed + (e.message || 'worker'));

  // ---- Reading a file ------------------------------------------------------------
  let file = null;  // { name, lines, records, csv, messages, fields, encoding, bytes, ms }

  function setStatus(state, text) {
    $('status').textContent = state;
    if (text !== undefined) $('progress-text').textContent = text;
  }
  function showProgress(m) {
    const percent = m.total ? Math.floor((m.bytes / m.total) * 100) : 100;
    $('progress-bar').style.width = percent + '%';
    $('progress-text').textContent = m.phase === 'reading' ? T().readingPercent(percent) : T().running(m.lines, percent);
  }
  function setDoneText() {
    if (file) $('progress-text').textContent = T().done(file.lines, (file.ms / 1000).toFixed(2));
  }

  let openSerial = 0;  // a file picked while another is read replaces it
  async function openFile(f) {
    if (!f) return;
    const serial = ++openSerial;
    closePanel();
    const picked = performance.now();
    setStatus('reading', T().reading);
    $('progress-bar').style.width = '0%';
    $('export-csv').disabled = true;
    try {
      // 'auto': the library decides from the file's start and says which it used.
      const sentAt = performance.now();
      setStatus('running');
      const r = await ask({ type: 'open', file: f, encoding: $('encoding').value });
      if (serial !== openSerial) return;
      const arrived = performance.timeOrigin + performance.now();
      file = {
        timing: Object.assign({ chosen: picked, sentAt, arrived }, r.timing),
        name: f.name, lines: r.lines, records: r.records, csv: r.csv, messages: r.tables.messages,
        fields: r.tables.fields, encoding: r.encoding, bytes: f.size, ms: r.ms,
      };
      $('progress-bar').style.width = '100%';
      messageFilter = -1;
      groupFilter = 'all';
      $('only-rejected').checked = false;
      $('search').value = '';
      renderSummary();
      fillGroupFilter();
      applyFilters();
      $('summary').hidden = false;
      $('rows-card').hidden = false;
      $('export-csv').disabled = false;
      setDoneText();
      file.timing.shown = performance.now();
      setStatus('done');
    } catch (err) {
      if (serial === openSerial) setStatus('error', T().failed + err.message);
    }
  }

  $('file').addEventListener('change', () => openFile($('file').files[0]));
  $('encoding').addEventListener('change', () => { if ($('file').files[0]) openFile($('file').files[0]); });
  const drop = document.body;
  drop.addEventListener('dragover', (e) => { e.preventDefault(); $('drop').classList.add('dragging'); });
  drop.addEventListener('dragleave', (e) => { if (e.target === drop || !e.relatedTarget) $('drop').classList.remove('dragging'); });
  drop.addEventListener('drop', (e) => {
    e.preventDefault();
    $('drop').classList.remove('dragging');
    if (e.dataTransfer.files.length) openFile(e.dataTransfer.files[0]);
  });

  // ---- Summary -----------------------------------------------------------------
  const groupOf = (i) => {
    const g = file.records[i * RECORD_INTS + 4];
    return g ? String.fromCharCode(g & 0xff, (g >> 8) & 0xff, (g >> 16) & 0xff).replace(/\0+$/, '') : '';
  };
  const resultOf = (i) => file.records[i * RECORD_INTS + 2];
  const messageOf = (i) => file.records[i * RECORD_INTS + 5];
  const fieldOf = (i) => file.records[i * RECORD_INTS + 6];

  function counts() {
    const groups = new Map();
    const messages = new Array(file.messages.length).fill(0);
    let accepted = 0;
    for (let i = 0; i < file.lines; i++) {
      if (resultOf(i) === 1) {
        accepted++;
        const g = groupOf(i);
        groups.set(g, (groups.get(g) || 0) + 1);
      } else {
        messages[messageOf(i)]++;
      }
    }
    return { accepted, groups, messages };
  }

  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function renderSummary() {
    const c = counts();
    file.groups = c.groups;
    $('n-lines').textContent = file.lines.toLocaleString();
    $('n-accepted').textContent = c.accepted.toLocaleString();
    $('n-rejected').textContent = (file.lines - c.accepted).toLocaleString();
    $('file-name').textContent = file.name;
    $('file-info').textContent = T().encUsed(file.encoding.toUpperCase(), T().lineLen(file.bytes));

    const chart = $('group-chart');
    chart.textContent = '';
    const codes = [...c.groups.keys()].sort((a, b) => (a || '~').localeCompare(b || '~'));
    const most = Math.max(1, ...c.groups.values());
    for (const code of codes) {
      const n = c.groups.get(code);
      const bar = el('div', 'bar');
      bar.title = code || T().noGroup;
      bar.append(el('span', 'code', code || T().noGroup));
      const track = el('span', 'track');
      const fill = el('span', 'fill');
      fill.style.display = 'block';
      fill.style.width = ((n / most) * 100).toFixed(1) + '%';
      track.append(fill);
      bar.append(track, el('span', 'count', n.toLocaleString()));
      bar.addEventListener('click', () => { groupFilter = code; $('group-filter').value = code; applyFilters(); });
      chart.append(bar);
    }

    const list = $('top-messages');
    list.textContent = '';
    const top = c.messages.map((n, id) => [n, id]).filter(([n]) => n > 0).sort((a, b) => b[0] - a[0]).slice(0, 10);
    for (const [n, id] of top) {
      const li = el('li');
      const a = el('a');
      a.href = '#';
      a.dataset.message = id;
      a.append(el('span', 'count', n.toLocaleString()), document.createTextNode(file.messages[id]));
      a.title = file.messages[id];
      a.addEventListener('click', (e) => { e.preventDefault(); setMessageFilter(id); });
      li.append(a);
      list.append(li);
    }
  }

  // ---- Rows: filters and the virtual table ------------------------------------------
  let shown = new Int32Array(0);
  let messageFilter = -1;
  let groupFilter = 'all';

  function fillGroupFilter() {
    const select = $('group-filter');
    select.textContent = '';
    const all = el('option', '', T().allGroups);
    all.value = 'all';
    select.append(all);
    for (const code of [...file.groups.keys()].sort()) {
      const o = el('option', '', code || T().noGroup);
      o.value = code;
      select.append(o);
    }
    select.value = groupFilter;
  }

  function setMessageFilter(id) {
    messageFilter = id;
    $('only-rejected').checked = id >= 0 ? true : $('only-rejected').checked;
    applyFilters();
    $('rows-card').scrollIntoView({ behavior: 'instant', block: 'start' });
  }

  function applyFilters() {
    const onlyRejected = $('only-rejected').checked;
    const query = $('search').value.trim().toLowerCase();
    const chip = $('message-filter');
    chip.hidden = messageFilter < 0;
    if (messageFilter >= 0) chip.textContent = file.messages[messageFilter];
    // A search matches a message, an item (name or label), a group or a line number.
    let messageHit = null, fieldHit = null, lineNumber = -1;
    if (query) {
      messageHit = file.messages.map((m) => m.toLowerCase().includes(query));
      fieldHit = file.fields.map(([name, label]) => name.toLowerCase().includes(query) || label.toLowerCase().includes(query));
      if (/^\d+$/.test(query)) lineNumber = Number(query);
    }
    const out = new Int32Array(file.lines);
    let n = 0;
    for (let i = 0; i < file.lines; i++) {
      const rejected = resultOf(i) !== 1;
      if (onlyRejected && !rejected) continue;
      if (messageFilter >= 0 && messageOf(i) !== messageFilter) continue;
      if (groupFilter !== 'all' && (rejected || groupOf(i) !== groupFilter)) continue;
      if (query) {
        const m = messageOf(i), f = fieldOf(i);
        const hit = (m >= 0 && messageHit[m]) || (f >= 0 && fieldHit[f]) || i + 1 === lineNumber ||
          (!rejected && groupOf(i).toLowerCase() === query);
        if (!hit) continue;
      }
      out[n++] = i;
    }
    shown = out.subarray(0, n);
    $('shown').textContent = T().shown(n, file.lines);
    $('table-space').style.height = n * ROW_HEIGHT + 'px';
    $('table-body').scrollTop = 0;
    renderRows();
  }

  const rowPool = [];
  function renderRows() {
    const body = $('table-body');
    const first = Math.max(0, Math.floor(body.scrollTop / ROW_HEIGHT) - 5);
    const count = Math.ceil(body.clientHeight / ROW_HEIGHT) + 10;
    const last = Math.min(shown.length, first + count);
    const space = $('table-space');
    while (rowPool.length < count) {
      const row = el('div', 'row');
      for (const cls of ['c-line', 'c-result', 'c-group', 'c-item', 'c-msg']) row.append(el('span', cls));
      row.addEventListener('click', () => openLine(Number(row.dataset.index)));
      rowPool.push(row);
      space.append(row);
    }
    for (let k = 0; k < rowPool.length; k++) {
      const row = rowPool[k];
      const at = first + k;
      if (at >= last) { row.hidden = true; continue; }
      const i = shown[at];
      const ok = resultOf(i) === 1;
      row.hidden = false;
      row.dataset.index = i;
      row.style.top = at * ROW_HEIGHT + 'px';
      row.className = ok ? 'row' : 'row rejected';
      const [cLine, cResult, cGroup, cItem, cMsg] = row.children;
      cLine.textContent = (i + 1).toLocaleString();
      cResult.textContent = '';
      cResult.append(el('span', ok ? 'badge ok' : 'badge bad', ok ? T().ok : T().bad));
      cGroup.textContent = ok ? (groupOf(i) || T().noGroup) : '';
      const f = fieldOf(i);
      cItem.textContent = f >= 0 ? (file.fields[f][1] || file.fields[f][0]) : '';
      cItem.title = f >= 0 ? file.fields[f][0] : '';
      cMsg.textContent = ok ? '' : file.messages[messageOf(i)];
      cMsg.title = cMsg.textContent;
    }
  }
  $('table-body').addEventListener('scroll', () => requestAnimationFrame(renderRows), { passive: true });
  window.addEventListener('resize', () => { if (file) renderRows(); });
  $('only-rejected').addEventListener('change', applyFilters);
  $('group-filter').addEventListener('change', () => { groupFilter = $('group-filter').value; applyFilters(); });
  $('message-filter').addEventListener('click', () => { messageFilter = -1; applyFilters(); });
  let searchTimer = 0;
  $('search').addEventListener('input', () => { clearTimeout(searchTimer); searchTimer = setTimeout(applyFilters, 150); });

  // ---- CSV export ------------------------------------------------------------------
  $('export-csv').addEventListener('click', () => {
    if (!file) return;
    const parts = $('excel-bom').checked ? [new Uint8Array([0xef, 0xbb, 0xbf]), file.csv] : [file.csv];
    const url = URL.createObjectURL(new Blob(parts, { type: 'text/csv' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = file.name.replace(/\.[^.]*$/, '') + '.csv';
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  });

  // ---- Explanations ----------------------------------------------------------------
  let panelRequest = null;  // { index } or { text }

  function openLine(index) { showPanel({ index }); }

  async function showPanel(request) {
    panelRequest = request;
    const all = $('all-findings').checked;
    const r = request.text !== undefined ? await ask({ type: 'check', text: request.text, all })
                                         : await ask({ type: 'explain', index: request.index, all });
    if (panelRequest !== request) return;
    $('panel-title').textContent = request.text !== undefined ? T().typed : T().line(request.index + 1);
    renderExplanation($('panel-body'), r.explanation, all);
    $('panel').hidden = false;
    $('panel-back').hidden = false;
  }
  function closePanel() {
    panelRequest = null;
    $('panel').hidden = true;
    $('panel-back').hidden = true;
  }
  $('panel-close').addEventListener('click', closePanel);
  $('panel-back').addEventListener('click', closePanel);
  document.addEventListener('keydown', (e) => { if (e.key === 'Escape') closePanel(); });
  $('all-findings').addEventListener('change', () => { if (panelRequest) showPanel(panelRequest); });

  function itemText(f) {
    return f.label ? `${f.label} (${f.field})` : f.field;
  }

  function renderExplanation(box, x, all) {
    const t = T();
    box.textContent = '';
    const ok = x.result === 1;
    const verdict = el('div', ok ? 'verdict ok' : 'verdict bad');
    verdict.append(el('div', 'big', ok ? `${t.ok} — ${x.group ? t.groupIs(x.group) : t.noGroupApplies}`
                                         : `${t.bad} — ${t.stage[x.stage] || x.stage}`));
    if (!ok) {
      verdict.append(el('div', 'msg', x.failure.message));
      if (x.failure.field) {
        const where = x.failure.position >= 0 ? ` · ${t.position} ${x.failure.position}, ${t.width} ${x.failure.width}` : '';
        verdict.append(el('div', 'msg', `${t.failingItem}: ${itemText(x.failure)}${where}`));
      }
    }
    verdict.append(el('div', 'msg', `${t.layout} ${x.layout} · ${t.lineLen(x.length)}`));
    box.append(verdict);

    if (!ok && all) {
      box.append(el('h2', '', t.findingsTitle(x.findings.length, x.moreFindings)));
      const list = el('ol', 'findings');
      for (const f of x.findings) {
        const li = el('li');
        if (f.field) li.append(el('span', 'item', itemText(f) + ': '));
        li.append(document.createTextNode(f.message));
        list.append(li);
      }
      box.append(list);
    } else if (!ok) {
      box.append(el('p', 'hint', t.firstOnly));
    }

    if (x.classification) {
      const c = x.classification;
      box.append(el('h2', '', t.classification));
      const table = el('table', 'kv');
      const add = (k, v, cls) => {
        const tr = el('tr');
        tr.append(el('th', '', k));
        tr.append(el('td', cls || '', String(v)));
        table.append(tr);
      };
      add(t.ruleSet, c.ruleSet);
      add(t.adl, c.adlScore);
      add(t.ulcers, c.ulcerTotal);
      add(t.skin, c.skinCareCount);
      add(t.tube, c.tubeFeeding);
      add(t.parenteral, c.parenteralNutrition);
      c.categories.forEach((cat, k) =>
        add(`${t.category(k + 1)} (${t.categories[k]})`, cat.met ? t.metBy(cat.rule) : t.notMet, cat.met ? 'met' : 'notmet'));
      add(t.major, c.majorCategory || '-');
      add(t.tier, c.tierCount);
      add(t.groupLabel, x.group || t.noGroupApplies, 'met');
      box.append(table);
    }

    if (x.fields.length) {
      const failed = new Set((x.findings.length ? x.findings : x.failure ? [x.failure] : []).map((f) => f.field));
      box.append(el('h2', '', t.form));
      const table = el('table', 'form');
      const head = el('tr');
      for (const h of [t.item, t.field, t.position, t.width, t.value]) head.append(el('th', '', h));
      table.append(head);
      for (const f of x.fields) {
        const tr = el('tr', failed.has(f.name) ? 'failed' : '');
        tr.dataset.field = f.name;
        tr.append(el('td', 'label', f.label), el('td', 'name', f.name), el('td', 'num', f.position),
                  el('td', 'num', f.width));
        let value = f.value;
        if (f.present < f.width) value += '  ' + (f.present === 0 ? t.missing : t.short);
        tr.append(el('td', 'value', value));
        table.append(tr);
      }
      box.append(table);
    }
  }

  // ---- One line at once -------------------------------------------------------------
  let checkTimer = 0;
  let checkSerial = 0;
  function typedLine() {
    const v = $('line-input').value;
    const nl = v.indexOf('\n');
    return nl >= 0 ? v.slice(0, nl) : v;
  }
  async function checkLine() {
    const text = typedLine();
    const box = $('line-result');
    if (!$('line-input').value) { box.textContent = ''; return; }
    const serial = ++checkSerial;
    const r = await ask({ type: 'check', text, all: false });
    if (serial !== checkSerial) return;
    const x = r.explanation;
    const t = T();
    box.textContent = '';
    const ok = x.result === 1;
    box.append(el('span', ok ? 'badge ok' : 'badge bad', ok ? t.ok : t.bad), document.createTextNode(' '));
    box.append(document.createTextNode(ok ? (x.group ? t.groupIs(x.group) : t.noGroupApplies)
                                          : x.failure.message + (x.failure.label ? ` — ${x.failure.label}` : '')));
    const more = el('button', 'button more', t.details);
    more.type = 'button';
    more.addEventListener('click', () => showPanel({ text }));
    box.append(more);
  }
  $('line-input').addEventListener('input', () => { clearTimeout(checkTimer); checkTimer = setTimeout(checkLine, 120); });

  $('lang-ko').addEventListener('click', () => { lang = 'ko'; applyLanguage(); });
  $('lang-en').addEventListener('click', () => { lang = 'en'; applyLanguage(); });
  $('export-csv').disabled = true;
  // Phase times of the last file (milliseconds), for the benchmark.
  window.ltcCheckerTiming = () => file && file.timing;
})();
