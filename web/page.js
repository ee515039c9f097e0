// The checker page: reads the file the user picks, hands its bytes to the
// worker (the library in WebAssembly), and shows the summary, the rows, the
// explanations and the one-line check.  Nothing leaves the page and nothing
// is stored: the file is read with the File API and the CSV is offered as a
// download made in the page.
'use strict';
(function () {
  const RECORD_INTS = 11;  // offset, length, result, stage, group, message, field, position, width, rule, hint
  const ROW_HEIGHT = 30;
  const $ = (id) => document.getElementById(id);

  // ---- Interface texts ------------------------------------------------------
  const TEXTS = {
    ko: {
      title: '요양병원 환자분류 점검기',
      privacy: '파일은 이 PC의 브라우저 안에서만 처리되며, 어디로도 전송되거나 저장되지 않습니다.',
      open: '평가 파일 열기', drop: '또는 파일을 이 창에 끌어다 놓으세요', encoding: '문자 인코딩',
      'enc-auto': '자동 감지', idle: '파일을 선택하면 바로 점검합니다.', lines: '전체 줄', accepted: '통과',
      rejected: '반려', 'by-group': '분류군별 환자 수', 'top-messages': '가장 많이 반려한 규칙',
      'only-rejected': '반려만 보기', group: '분류군', search: '검색: 오류 메시지, 항목, 줄 번호',
      excel: 'Excel용 (BOM)', export: 'CSV 내보내기', 'col-line': '줄', 'col-result': '결과',
      'col-group': '분류군', 'col-item': '오류 항목', 'col-message': '오류 메시지', 'one-line': '한 줄 바로 점검',
      'one-line-hint': '평가 파일의 한 줄을 붙여 넣거나 입력하세요', 'all-findings': '모든 오류 보기',
      'dev-details': '개발자용 자세히', 'clear-filter': '필터 해제', 'show-summary': '그래도 요약 보기',
      close: '닫기', foot: 'Apache-2.0 라이선스 · ltcgrouper 개발자들',
      allGroups: '전체', noGroup: '없음', reading: '파일을 읽는 중…', readingPercent: (p) => `파일을 읽는 중… ${p}%`, loading: '점검 엔진을 준비하는 중…',
      running: (n, p) => `점검 중… ${n.toLocaleString()}줄 (${p}%)`,
      done: (n, s) => `점검 완료: ${n.toLocaleString()}줄, ${s}초`, failed: '점검하지 못했습니다: ',
      shown: (n, t) => `${n.toLocaleString()} / ${t.toLocaleString()}줄 표시`,
      otherRules: (n) => `그 밖의 규칙 ${n.toLocaleString()}개`,
      ok: '통과', bad: '반려', line: (n) => `${n.toLocaleString()}번째 줄`, typed: '입력한 줄',
      groupIs: (g) => `분류군 ${g}`, noGroupApplies: '해당 분류군 없음', encUsed: (e, b) => `${e} · ${b}`,
      stage: { parsing: '줄 형식 검사에서 걸림', validation: '항목 검사에서 걸림', classified: '분류 완료', input: '글자 검사에서 걸림' },
      stageHelp: {
        parsing: '줄 형식 검사: 줄 맨 앞의 서식 버전, 줄 길이, 숫자만 들어가야 하는 칸을 봅니다. 여기서 걸리면 항목 값은 아직 보지 않은 것입니다.',
        validation: '항목 검사: 평가표의 항목마다 값이 맞는지(범위, 날짜, 다른 항목과의 관계) 봅니다.',
        input: '글자 검사: 줄에 NUL 바이트(0x00)나 CP949로 바꿀 수 없는 글자가 있으면 평가표를 읽기 전에 반려됩니다.',
        classified: '모든 검사를 통과하고 분류군이 정해졌습니다.',
      },
      fixItem: '고칠 항목', showInTable: '표에서 보기', value: '값', item: '항목', field: '필드 이름',
      place: (p, w) => w > 1 ? `${p + 1}~${p + w}번째 글자(바이트)` : `${p + 1}번째 글자(바이트)`,
      placeShort: (p, w) => w > 1 ? `${p + 1}~${p + w}번째` : `${p + 1}번째`,
      placeHead: '위치(바이트)', placeHelp: '줄의 맨 앞 글자를 1번째로 센 위치입니다. 한글은 한 글자가 2바이트이므로 두 칸을 차지합니다.',
      devPlace: (f) => `${f.field}, 0부터 ${f.position}, 길이 ${f.width}`,
      start0: '시작(0부터)', width: '길이',
      findingsTitle: (n, more) => `이 줄의 오류 ${n}건${more ? ' 이상' : ''}`,
      firstOnly: '첫 번째 오류만 표시합니다. 모든 오류를 보려면 위의 ‘모든 오류 보기’를 켜세요.',
      form: '평가표 항목', classification: '분류 근거',
      version: (v) => `서식 버전 ${v}`, unversioned: '서식 버전 없음 (258바이트 구 서식)',
      unknownVersion: (v) => `알 수 없는 서식 버전 "${v}" (버전이 없는 구 서식은 258바이트)`,
      versionHelp: () => {
        const codes = codesByLayout().join(', ');
        return `줄 맨 앞 세 글자가 평가표 서식 버전입니다${codes ? ` (${codes})` : ''}.`
          + uncodedVersions().map((v) => ` 버전이 없는 ${v.requiredLength}바이트 줄은 ${v.labelKo}입니다.`).join('');
      },
      ruleSet: '분류 기준', ruleSetValue: (r) => (formVersions.find((v) => v.ruleSet === r) || {}).ruleSetKo || String(r),
      ruleSetHelp: '분류 기준은 서식 버전에 따라 세 가지입니다. 같은 범주라도 기준마다 조건이 다릅니다.',
      adl: 'ADL 점수 (일상생활 도움 정도)', adlHelp: '식사·옮겨 앉기 등 일상생활 항목을 더한 점수(4~20)입니다. 높을수록 도움이 많이 필요합니다.',
      ulcers: '욕창·궤양 개수 합계', ulcersHelp: '평가표 I 영역에 적은 욕창과 궤양 개수를 모두 더한 값입니다.',
      skin: '피부 관리 가짓수', skinHelp: '평가표 I 영역의 피부 관리 가운데 받고 있는 것의 수입니다.',
      tube: '관으로 영양 공급 (경관영양)', tubeHelp: '코나 배의 관으로 영양을 공급하면 1, 아니면 0입니다.',
      parenteral: '정맥으로 영양 공급 (정맥영양)', parenteralHelp: '혈관으로 영양을 공급하면 1, 아니면 0입니다.',
      categories: ['의료최고도', '의료고도', '의료중도', '문제행동', '인지장애', '재활·치매 증상·장루 관리'],
      categoriesRuleSet1: ['의료최고도', '의료고도', '의료중도', '문제행동', '인지장애', '재활'],
      categoryHelp: (k) => `분류의 ${k}번째 범주입니다. 해당하는 범주 가운데 순서가 가장 앞선 것이 분류군의 가운데 숫자가 됩니다 (${k}번째 → A${k}…).`,
      metBy: (r, n) => `해당 (규칙 ${r}: 이 범주의 ${n}번째 조건)`,
      ruleHelp: '규칙 이름은 범주 번호와 조건의 순서 글자입니다 (2G = 2번째 범주의 7번째 조건). 같은 이름이라도 분류 기준에 따라 조건이 다릅니다.',
      notMet: '해당 없음', notInRuleSet: '해당 없음 (이 기준에는 없는 범주)',
      major: '주 범주', majorValue: (k, name) => k === 7 ? '어느 범주에도 해당하지 않음 (7번째)' : `${name} (${k}번째 범주)`,
      majorHelp: '해당하는 범주 가운데 순서가 가장 앞선 범주입니다. 아무 범주에도 해당하지 않으면 7번째입니다.',
      tier: '의료최고도 세부 점수', tierValue: (n) => `${n}점 (0~6)`,
      tierHelp: '의료최고도에 해당할 때 A11(3~6점)과 A12(1~2점)를 가르는 점수입니다. 혼수·전적 의존, 내출혈, 중심정맥영양, 인공호흡기, 의료고도 해당, 의료중도 해당을 하나씩 셉니다. 서식 089·010과 구 서식에서만 씁니다.',
      groupLabel: '분류군',
      missing: '(값 없음)', short: '(짧음)', details: '자세히', empty: '(빈 줄)',
      lineLen: (n) => `${n.toLocaleString()}바이트`,
      typedLen: (n) => `${n.toLocaleString()}바이트 (CP949)`,
      notAssessment: '평가 파일이 아닌 것 같습니다',
      notVersion: (k, n) => `${n.toLocaleString()}줄 가운데 ${k.toLocaleString()}줄(${Math.round((k / n) * 100)}%)의 서식 버전이나 줄 길이가 평가표와 맞지 않습니다.`,
      tooShort: (median) => `줄 대부분이 평가 한 건의 길이(258바이트 이상)보다 훨씬 짧습니다 (가운데 값 ${median.toLocaleString()}바이트).`,
      notAssessmentHelp: '평가 프로그램에서 내보낸 평가 파일을 골랐는지 확인하십시오. 문자 인코딩을 잘못 골라도 이렇게 보일 수 있습니다.',
      versionLabel: '버전',
      'col-rule': '규칙', rules: '규칙 목록', 'rules-title': '규칙 목록',
      'rules-search': '검색: 규칙, 항목, 조건, 허용 값, 오류 메시지', 'rules-version': '위치를 볼 서식 버전',
      'ko-table': '엑셀용 한글 표',
      rulesShown: (n, t) => `${n.toLocaleString()} / ${t.toLocaleString()}개 규칙`,
      ruleKinds: { 1: '줄 형식·글자 검사', 2: '항목 검사', 3: '분류' },
      ruleHead: { id: '규칙', kind: '종류', items: '항목 (위치)', versions: '적용 서식', condition: '조건', accepts: '허용 값', message: '오류 메시지' },
      ruleHeadHelp: {
        id: '검사마다 붙은 바뀌지 않는 이름입니다. 오류 메시지 문구가 바뀌어도 그대로입니다.',
        items: '검사가 읽는 평가표 항목과, 고른 서식 버전의 줄에서 그 항목이 있는 위치(맨 앞 글자를 1번째로 센 바이트)입니다.',
        versions: '이 검사를 하는 서식 버전입니다. "구 서식"은 서식 버전 없이 258바이트인 줄입니다.',
        condition: '이 검사를 하는 때입니다. 비어 있으면 언제나 합니다.',
        accepts: '통과하는 값입니다. 분류 규칙은 범주에 해당하는 조건입니다.',
      },
      ruleLeadsTo: '결과', ruleNote: '참고', always: '언제나', notOnLine: '이 서식에 없음',
      ruleLink: (id) => `규칙 ${id}`, ruleLinkHelp: '규칙 목록에서 이 규칙을 봅니다',
      hintLabel: '도움말', hintHelp: '오류 메시지의 뜻을 이 줄의 값으로 풀어 쓴 설명입니다. 오류 메시지는 서식이 정한 그대로 둡니다.',
      metByRule: (label, id) => `해당 (${label}, 규칙 ${id})`,
    },
    en: {
      title: 'Patient classification checker',
      privacy: 'Files are processed only inside this browser on this PC; nothing is sent anywhere or stored.',
      open: 'Open assessment file', drop: 'or drop a file onto this window', encoding: 'Encoding',
      'enc-auto': 'Detect', idle: 'Pick a file to check it at once.', lines: 'Lines', accepted: 'Accepted',
      rejected: 'Rejected', 'by-group': 'Patients per group', 'top-messages': 'Most frequent rejections, by rule',
      'only-rejected': 'Rejected only', group: 'Group', search: 'Search: message, item, line number',
      excel: 'For Excel (BOM)', export: 'Export CSV', 'col-line': 'Line', 'col-result': 'Result',
      'col-group': 'Group', 'col-item': 'Failing item', 'col-message': 'Message', 'one-line': 'Check one line',
      'one-line-hint': 'Paste or type one assessment line', 'all-findings': 'All findings',
      'dev-details': 'Developer details', 'clear-filter': 'Clear filter', 'show-summary': 'Show the summary anyway',
      close: 'Close', foot: 'Apache-2.0 · the ltcgrouper authors',
      allGroups: 'All', noGroup: 'none', reading: 'Reading the file…', readingPercent: (p) => `Reading the file… ${p}%`, loading: 'Starting the checker…',
      running: (n, p) => `Checking… ${n.toLocaleString()} lines (${p}%)`,
      done: (n, s) => `Done: ${n.toLocaleString()} lines in ${s} s`, failed: 'Could not check: ',
      shown: (n, t) => `${n.toLocaleString()} of ${t.toLocaleString()} lines shown`,
      otherRules: (n) => `${n.toLocaleString()} other rules`,
      ok: 'Accepted', bad: 'Rejected', line: (n) => `Line ${n.toLocaleString()}`, typed: 'Typed line',
      groupIs: (g) => `group ${g}`, noGroupApplies: 'no group applies', encUsed: (e, b) => `${e} · ${b}`,
      stage: { parsing: 'line format check', validation: 'item check', classified: 'classified', input: 'character check' },
      stageHelp: {
        parsing: 'Line format check: the version code at the start, the length of the line and the fields that hold digits only.',
        validation: 'Item check: every item of the form against its rules (ranges, dates, agreement with other items).',
        input: 'Character check: a line with a NUL byte or a character that CP949 lacks is rejected before it is read.',
        classified: 'Every check passed and the group was decided.',
      },
      fixItem: 'Item to fix', showInTable: 'Show in table', value: 'Value', item: 'Item', field: 'Field',
      place: (p, w) => w > 1 ? `bytes ${p + 1} to ${p + w}` : `byte ${p + 1}`,
      placeShort: (p, w) => w > 1 ? `${p + 1}-${p + w}` : `${p + 1}`,
      placeHead: 'Bytes', placeHelp: 'Counted from 1 at the first byte of the line; a Hangul character takes 2 bytes.',
      devPlace: (f) => `${f.field}, from 0: ${f.position}, width ${f.width}`,
      start0: 'Pos. (from 0)', width: 'Width',
      findingsTitle: (n, more) => `${n}${more ? '+' : ''} findings on this line`,
      firstOnly: 'Only the first finding is shown; switch on “All findings” above to see every one.',
      form: 'Items of the form', classification: 'How the group was decided',
      version: (v) => `Form ${v}`, unversioned: 'No version code (the 258-byte unversioned line)',
      unknownVersion: (v) => `Unknown form version "${v}" (an unversioned line has 258 bytes)`,
      versionHelp: () => 'The first three characters of a line are its form version'
        + uncodedVersions().map((v) => `; a ${v.requiredLength}-byte line without one is the ${v.labelEn} line`).join('') + '.',
      ruleSet: 'Rule set', ruleSetValue: (r) => (formVersions.find((v) => v.ruleSet === r) || {}).ruleSetEn || String(r),
      ruleSetHelp: 'There are three rule sets, chosen by the form version.',
      adl: 'ADL score', adlHelp: 'Sum of the activities of daily living items (4 to 20); higher means more help needed.',
      ulcers: 'Ulcers', ulcersHelp: 'All pressure and other ulcers of section I added up.',
      skin: 'Skin-care measures', skinHelp: 'Skin-care measures of section I that the patient receives.',
      tube: 'Tube feeding', tubeHelp: '1 when fed through a tube, else 0.',
      parenteral: 'Parenteral nutrition', parenteralHelp: '1 when fed through a vein, else 0.',
      categories: ['medical, highest', 'medical, high', 'medical', 'behaviour', 'cognition', 'rehabilitation, dementia symptoms, ostomy care'],
      categoriesRuleSet1: ['medical, highest', 'medical, high', 'medical', 'behaviour', 'cognition', 'rehabilitation'],
      categoryHelp: (k) => `Category ${k}: the first category met gives the middle digit of the group (A${k}…).`,
      metBy: (r, n) => `met (rule ${r}: condition ${n} of this category)`,
      ruleHelp: 'A rule label is the category number and the letter of the condition (2G = category 2, condition 7); its meaning depends on the rule set.',
      notMet: 'not met', notInRuleSet: 'not met (not a category of this rule set)',
      major: 'Major category', majorValue: (k, name) => k === 7 ? 'no category met (7)' : `${name} (category ${k})`,
      majorHelp: 'The first category met, in order; 7 when none is met.',
      tier: 'Category 1 tier count', tierValue: (n) => `${n} (0 to 6)`,
      tierHelp: 'Splits category 1 into A11 (3 to 6) and A12 (1 or 2); rule set 1 only.',
      groupLabel: 'Group',
      missing: '(missing)', short: '(cut short)', details: 'Details', empty: '(empty line)',
      lineLen: (n) => `${n.toLocaleString()} bytes`,
      typedLen: (n) => `${n.toLocaleString()} bytes (CP949)`,
      notAssessment: 'This does not look like an assessment file',
      notVersion: (k, n) => `${k.toLocaleString()} of ${n.toLocaleString()} lines (${Math.round((k / n) * 100)}%) do not fit a form version and its length.`,
      tooShort: (median) => `Most lines are far shorter than an assessment (258 bytes or more; median ${median.toLocaleString()} bytes).`,
      notAssessmentHelp: 'Check that the file is the assessment file exported by the assessment program; a wrong encoding can look like this too.',
      versionLabel: 'Version',
      'col-rule': 'Rule', rules: 'Rules', 'rules-title': 'Rules',
      'rules-search': 'Search: rule, item, condition, accepted values, message', 'rules-version': 'Positions for form',
      'ko-table': 'Korean table for Excel',
      rulesShown: (n, t) => `${n.toLocaleString()} of ${t.toLocaleString()} rules`,
      ruleKinds: { 1: 'line format and characters', 2: 'item check', 3: 'classification' },
      ruleHead: { id: 'Rule', kind: 'Kind', items: 'Items (bytes)', versions: 'Forms', condition: 'Condition', accepts: 'Accepts', message: 'Message' },
      ruleHeadHelp: {
        id: 'The name of the check; it stays the same when a message is reworded.',
        items: 'The items of the form the check reads, with their bytes (from 1) on a line of the chosen form.',
        versions: 'The form versions the check applies to; "U" is the unversioned 258-byte line.',
        condition: 'When the check is made; empty when always.',
        accepts: 'What passes; for a classification rule, the condition that meets the category.',
      },
      ruleLeadsTo: 'Leads to', ruleNote: 'Note', always: 'always', notOnLine: 'not on this form',
      ruleLink: (id) => `rule ${id}`, ruleLinkHelp: 'Show this rule in the list of rules',
      hintLabel: 'Hint', hintHelp: 'What the message means for the values of this line; the message itself stays as the form has it.',
      metByRule: (label, id) => `met (${label}, rule ${id})`,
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
    if (engineVersion) showVersion();
    if (file) { renderWarning(); renderSummary(); fillGroupFilter(); applyFilters(); setDoneText(); }
    if (panelRequest) showPanel(panelRequest);
    if (rulesRequest) { fillRuleVersions(); renderRules(); }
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
  let engineVersion = '';
  let formVersions = [];  // the library's form versions, from the worker
  // The version codes of each layout, in the table's order: ["089·010", ...].
  function codesByLayout() {
    const byLayout = new Map();
    for (const v of formVersions) if (v.code) byLayout.set(v.layout, [...(byLayout.get(v.layout) || []), v.code]);
    return [...byLayout.values()].map((codes) => codes.join('·'));
  }
  // The lines without a version code (the unversioned line).
  function uncodedVersions() { return formVersions.filter((v) => !v.code); }
  // The library's version with the forms it reads, in the page's language.
  function showVersion() {
    const m = /^ltcgrouper \S+/.exec(engineVersion);
    const codes = formVersions.filter((v) => v.code).map((v) => v.code).join('·');
    const names = [codes, ...formVersions.filter((v) => !v.code).map((v) => v.labelKo)];
    $('version').textContent = lang === 'ko' && m && formVersions.length
      ? `${m[0]} (다루는 서식: ${names.join(', ')})` : engineVersion;
    $('version').title = engineVersion;
  }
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
    if (m.type === 'ready') { engineVersion = m.version; formVersions = m.formVersions; showVersion(); return; }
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
  let file = null;  // { name, lines, records, csv, messages, fields, rules, hints, summary, encoding, bytes, ms }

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
    $('export-ko-table').disabled = true;
    try {
      // 'auto': the library decides from the file's start and says which it used.
      const sentAt = performance.now();
      setStatus('running');
      const r = await ask({ type: 'open', file: f, encoding: $('encoding').value });
      if (serial !== openSerial) return;
      const arrived = performance.timeOrigin + performance.now();
      file = {
        timing: Object.assign({ chosen: picked, sentAt, arrived }, r.timing),
        name: f.name, lines: r.lines, records: r.records, csv: r.csv, koTable: r.koTable, messages: r.tables.messages,
        fields: r.tables.fields, rules: r.tables.rules, hints: r.tables.hints, summary: r.summary, encoding: r.encoding,
        bytes: f.size, ms: r.ms,
      };
      $('progress-bar').style.width = '100%';
      ruleFilter = -1;
      groupFilter = 'all';
      $('only-rejected').checked = false;
      $('search').value = '';
      // Shown first: the table sizes its rows by the height of its box.
      file.warning = notAssessment();
      $('summary').hidden = file.warning !== null;
      $('rows-card').hidden = false;
      renderWarning();
      renderSummary();
      fillGroupFilter();
      applyFilters();
      $('export-csv').disabled = false;
      $('export-ko-table').disabled = false;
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

  $('show-summary').addEventListener('click', () => { $('summary').hidden = false; $('show-summary').hidden = true; });

  // ---- A file that is not an assessment file ---------------------------------------
  const UNVERSIONED_LENGTH = 258;
  const SHORTEST_FORM = UNVERSIONED_LENGTH;  // bytes of the shortest layout

  // Why the file does not look like assessments, or null: most lines fail
  // the version and length check, or most are far shorter than any form.
  function notAssessment() {
    const n = file.lines;
    if (n === 0) return null;
    const versionField = file.fields.findIndex(([name]) => name === 'form_version');
    let badVersion = 0, short = 0;
    const lengths = new Int32Array(n);
    for (let i = 0; i < n; i++) {
      const length = file.records[i * RECORD_INTS + 1];
      lengths[i] = length;
      if (length < SHORTEST_FORM / 2) short++;
      if (resultOf(i) !== 1 && file.records[i * RECORD_INTS + 3] === 0 && versionField >= 0 && fieldOf(i) === versionField) badVersion++;
    }
    if (badVersion * 2 <= n && short * 2 <= n) return null;
    return { badVersion, short: short * 2 > n, median: lengths.sort()[n >> 1] };
  }

  function renderWarning() {
    const box = $('warning');
    const w = file && file.warning;
    box.hidden = !w;
    $('show-summary').hidden = !w || !$('summary').hidden;
    if (!w) return;
    const t = T();
    $('warning-title').textContent = t.notAssessment;
    $('warning-facts').textContent = t.notVersion(w.badVersion, file.lines) + (w.short ? ' ' + t.tooShort(w.median) : '');
    $('warning-help').textContent = t.notAssessmentHelp;
  }

  // ---- Summary -----------------------------------------------------------------
  const groupOf = (i) => {
    const g = file.records[i * RECORD_INTS + 4];
    return g ? String.fromCharCode(g & 0xff, (g >> 8) & 0xff, (g >> 16) & 0xff).replace(/\0+$/, '') : '';
  };
  const resultOf = (i) => file.records[i * RECORD_INTS + 2];
  const messageOf = (i) => file.records[i * RECORD_INTS + 5];
  const fieldOf = (i) => file.records[i * RECORD_INTS + 6];
  const ruleOf = (i) => file.records[i * RECORD_INTS + 9];
  const hintOf = (i) => file.records[i * RECORD_INTS + 10];

  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // The summary as ltcgroup --summary counts and ranks it (checker_summary):
  // totals, patients per group, and the rules that rejected lines first, the
  // most frequent first, then in the order of their ids.
  const RULES_SHOWN = 10;
  function renderSummary() {
    const c = file.summary;
    file.groups = new Map(c.groups);
    $('n-lines').textContent = c.lines.toLocaleString();
    $('n-accepted').textContent = c.accepted.toLocaleString();
    $('n-rejected').textContent = c.rejected.toLocaleString();
    $('file-name').textContent = file.name;
    $('file-info').textContent = T().encUsed(file.encoding.toUpperCase(), T().lineLen(file.bytes));

    const chart = $('group-chart');
    chart.textContent = '';
    const codes = [...file.groups.keys()].sort((a, b) => (a || '~').localeCompare(b || '~'));
    const most = Math.max(1, ...file.groups.values());
    for (const code of codes) {
      const n = file.groups.get(code);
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
    for (const r of c.rejections.slice(0, RULES_SHOWN)) {
      const li = el('li');
      const a = el('a');
      a.href = '#';
      a.dataset.rule = r.rule;
      a.append(el('span', 'count', r.lines.toLocaleString()), document.createTextNode(r.message), el('code', 'rule', r.rule));
      a.title = `${r.rule}: ${r.message}`;
      a.addEventListener('click', (e) => { e.preventDefault(); setRuleFilter(r.rule); });
      li.append(a);
      list.append(li);
    }
    if (c.rejections.length > RULES_SHOWN) list.append(el('li', 'others', T().otherRules(c.rejections.length - RULES_SHOWN)));
  }

  // ---- Rows: filters and the virtual table ------------------------------------------
  let shown = new Int32Array(0);
  let ruleFilter = -1;  // an index into file.rules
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

  // What "rejected only" was before a rule filter switched it on: clearing
  // the filter puts it back.
  let onlyRejectedBefore = false;
  function setRuleFilter(rule) {
    const id = rule === null ? -1 : file.rules.indexOf(rule);
    if (ruleFilter < 0) onlyRejectedBefore = $('only-rejected').checked;
    ruleFilter = id;
    $('only-rejected').checked = id >= 0 ? true : onlyRejectedBefore;
    applyFilters();
    $('rows-card').scrollIntoView({ behavior: 'instant', block: 'start' });
  }

  function applyFilters() {
    const onlyRejected = $('only-rejected').checked;
    const query = $('search').value.trim().toLowerCase();
    const chip = $('message-filter');
    chip.hidden = ruleFilter < 0;
    if (ruleFilter >= 0) {
      const rule = file.rules[ruleFilter];
      const ranked = file.summary.rejections.find((r) => r.rule === rule);
      const text = ranked ? `${rule} · ${ranked.message}` : rule;
      $('message-filter-text').textContent = text;
      $('message-filter-text').title = text;
    }
    // A search matches a message, an item (name or label), a rule, a hint, a
    // group or a line number.
    let messageHit = null, fieldHit = null, ruleHit = null, hintHit = null, lineNumber = -1;
    if (query) {
      messageHit = file.messages.map((m) => m.toLowerCase().includes(query));
      ruleHit = file.rules.map((r) => r.toLowerCase().includes(query));
      hintHit = file.hints.map((h) => h.toLowerCase().includes(query));
      fieldHit = file.fields.map(([name, label]) => name.toLowerCase().includes(query) || label.toLowerCase().includes(query));
      if (/^\d+$/.test(query)) lineNumber = Number(query);
    }
    const out = new Int32Array(file.lines);
    let n = 0;
    for (let i = 0; i < file.lines; i++) {
      const rejected = resultOf(i) !== 1;
      if (onlyRejected && !rejected) continue;
      if (ruleFilter >= 0 && ruleOf(i) !== ruleFilter) continue;
      if (groupFilter !== 'all' && (rejected || groupOf(i) !== groupFilter)) continue;
      if (query) {
        const m = messageOf(i), f = fieldOf(i), r = ruleOf(i), h = hintOf(i);
        const hit = (m >= 0 && messageHit[m]) || (f >= 0 && fieldHit[f]) || (r >= 0 && ruleHit[r]) ||
          (h >= 0 && hintHit[h]) || i + 1 === lineNumber ||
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
      for (const cls of ['c-line', 'c-result', 'c-group', 'c-rule', 'c-item', 'c-msg']) row.append(el('span', cls));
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
      const [cLine, cResult, cGroup, cRule, cItem, cMsg] = row.children;
      cLine.textContent = (i + 1).toLocaleString();
      cResult.textContent = '';
      cResult.append(el('span', ok ? 'badge ok' : 'badge bad', ok ? T().ok : T().bad));
      cGroup.textContent = ok ? (groupOf(i) || T().noGroup) : '';
      const f = fieldOf(i);
      cItem.textContent = f >= 0 ? (file.fields[f][1] || file.fields[f][0]) : '';
      cItem.title = cItem.textContent;
      cRule.textContent = ok ? '' : file.rules[ruleOf(i)];
      cRule.title = cRule.textContent;
      // The form's message as it is, the hint after it.
      cMsg.textContent = ok ? '' : file.messages[messageOf(i)];
      const h = ok ? -1 : hintOf(i);
      if (h >= 0) cMsg.append(el('span', 'row-hint', file.hints[h]));
      cMsg.title = ok ? '' : file.messages[messageOf(i)] + (h >= 0 ? '\n' + file.hints[h] : '');
    }
  }
  $('table-body').addEventListener('scroll', () => requestAnimationFrame(renderRows), { passive: true });
  // The box changes size when the card is shown and with the window.
  new ResizeObserver(() => { if (file) renderRows(); }).observe($('table-body'));
  $('only-rejected').addEventListener('change', applyFilters);
  $('group-filter').addEventListener('change', () => { groupFilter = $('group-filter').value; applyFilters(); });
  $('message-filter-clear').addEventListener('click', () => setRuleFilter(null));
  let searchTimer = 0;
  $('search').addEventListener('input', () => { clearTimeout(searchTimer); searchTimer = setTimeout(applyFilters, 150); });

  // ---- Exports ---------------------------------------------------------------------
  function download(parts, name) {
    const url = URL.createObjectURL(new Blob(parts, { type: 'text/csv' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }
  const baseName = () => file.name.replace(/\.[^.]*$/, '');
  $('export-csv').addEventListener('click', () => {
    if (!file) return;
    download($('excel-bom').checked ? [new Uint8Array([0xef, 0xbb, 0xbf]), file.csv] : [file.csv], baseName() + '.csv');
  });
  // The Korean table as ltcgroup writes it (with its byte order mark).
  $('export-ko-table').addEventListener('click', () => {
    if (file) download([file.koTable], baseName() + '_한글표.csv');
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
    // A typed line is measured as the CP949 bytes it stands for.
    if (request.text !== undefined) r.explanation.length = cp949Length(request.text);
    $('panel-title').textContent = request.text !== undefined ? T().typed : T().line(request.index + 1);
    const keep = request.keepScroll ? $('panel-body').scrollTop : -1;
    renderExplanation($('panel-body'), r.explanation, all);
    $('panel').hidden = false;
    $('panel-back').hidden = false;
    if (keep >= 0) $('panel-body').scrollTop = keep;
    else showFailedItem();
  }
  function closePanel() {
    panelRequest = null;
    $('panel').hidden = true;
    $('panel-back').hidden = true;
  }
  // Brings the first failing item of the form into the middle of the panel.
  function showFailedItem() {
    const body = $('panel-body');
    const row = body.querySelector('tr.current');
    body.scrollTop = 0;
    if (!row) return;
    // Left where it is when it is in sight below the verdict.
    const box = body.getBoundingClientRect(), at = row.getBoundingClientRect();
    if (at.top < box.top || at.bottom > box.bottom) row.scrollIntoView({ block: 'center', behavior: 'instant' });
  }
  $('panel-close').addEventListener('click', closePanel);
  $('panel-back').addEventListener('click', closePanel);
  document.addEventListener('keydown', (e) => {
    if (e.key !== 'Escape') return;
    if (!$('rules').hidden) closeRules();
    else closePanel();
  });
  $('all-findings').addEventListener('change', () => { if (panelRequest) showPanel(panelRequest); });
  $('dev-details').addEventListener('change', () => {
    if (panelRequest) showPanel(Object.assign({}, panelRequest, { keepScroll: true }));
  });

  // Bytes of the text in CP949: one for ASCII, two for any other character
  // (CP949 holds Hangul, Hanja and symbols in two bytes each).
  function cp949Length(text) {
    let n = 0;
    for (const ch of text) n += ch.codePointAt(0) < 0x80 ? 1 : 2;
    return n;
  }

  function itemText(f, dev) {
    if (!f.label) return f.field;
    return dev ? `${f.label} (${f.field})` : f.label;
  }

  function withHelp(tag, cls, text, help) {
    const e = el(tag, cls, text);
    if (help) {
      const mark = el('span', 'term', '');
      mark.title = help;
      mark.textContent = text;
      e.textContent = '';
      e.append(mark);
    }
    return e;
  }

  // The form version as the line writes it: its own code, not its layout's.
  // A line without a known code is read as the unversioned line, which has
  // 258 bytes; a longer one shows what its first three characters are.
  function versionText(x) {
    const t = T();
    if (x.layout === 'U') {
      const head = x.fields.find((f) => f.position === 0);
      return x.lineLength === UNVERSIONED_LENGTH || !head ? t.unversioned : t.unknownVersion(head.value.slice(0, 3));
    }
    const code = x.fields.length && x.fields[0].name === 'form_version' ? x.fields[0].value : x.layout;
    return t.version(code);
  }

  // The form version whose positions the rule list shows for this line:
  // its own code, "U" for the unversioned line.
  function lineVersionCode(x) {
    if (x.layout === 'U' || x.layout === '-' || !x.layout) return 'U';
    return x.fields.length && x.fields[0].name === 'form_version' ? x.fields[0].value : x.layout;
  }

  // A rule's id as a link that opens it in the list of rules.
  function ruleLink(id, version) {
    const a = el('button', 'link rule-link', T().ruleLink(id));
    a.type = 'button';
    a.dataset.rule = id;
    a.title = T().ruleLinkHelp;
    a.addEventListener('click', () => showRules({ id, version }));
    return a;
  }

  function hintLine(text) {
    const line = el('div', 'msg plain-hint');
    line.append(withHelp('span', 'hint-label', T().hintLabel, T().hintHelp), document.createTextNode(' ' + text));
    return line;
  }

  function renderExplanation(box, x, all) {
    const t = T();
    const dev = $('dev-details').checked;
    box.textContent = '';
    const ok = x.result === 1;
    const verdict = el('div', ok ? 'verdict ok' : 'verdict bad');
    const big = el('div', 'big', ok ? `${t.ok} — ${x.group ? t.groupIs(x.group) : t.noGroupApplies}` : `${t.bad} — `);
    if (!ok) {
      const stage = el('span', 'term', t.stage[x.stage] || x.stage);
      stage.title = t.stageHelp[x.stage] || '';
      big.append(stage);
    }
    verdict.append(big);
    // The line's own form version, where the rule list places the items.
    const lineVersion = lineVersionCode(x);
    if (!ok) {
      const message = el('div', 'msg');
      message.append(el('span', 'form-message', x.failure.message), ' ', ruleLink(x.failure.rule, lineVersion));
      verdict.append(message);
      if (x.failure.hint) verdict.append(hintLine(x.failure.hint));
      if (x.failure.field) {
        const where = el('div', 'msg where');
        where.append(el('span', 'fix', `${t.fixItem}: ${x.failure.label || x.failure.field}`));
        if (x.failure.position >= 0) where.append(document.createTextNode(' · ' + t.place(x.failure.position, x.failure.width)));
        if (dev) where.append(el('span', 'dev', ` (${t.devPlace(x.failure)})`));
        if (x.fields.length) {
          const go = el('button', 'link', t.showInTable);
          go.type = 'button';
          go.addEventListener('click', showFailedItem);
          where.append(' ', go);
        }
        verdict.append(where);
      }
    }
    const version = el('div', 'msg');
    const versionTerm = el('span', 'term', versionText(x));
    versionTerm.title = t.versionHelp();
    version.append(versionTerm, document.createTextNode(` · ${t.lineLen(x.length)}`));
    if (x.stage !== 'input') verdict.append(version);
    else verdict.append(el('div', 'msg', t.lineLen(x.length)));
    box.append(verdict);

    if (!ok && all) {
      box.append(el('h2', '', t.findingsTitle(x.findings.length, x.moreFindings)));
      const list = el('ol', 'findings');
      for (const f of x.findings) {
        const li = el('li');
        if (f.field) li.append(el('span', 'item', itemText(f, dev) + ': '));
        li.append(document.createTextNode(f.message), ' ', ruleLink(f.rule, lineVersion));
        if (f.hint) li.append(hintLine(f.hint));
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
      const add = (k, v, help, cls, valueHelp) => {
        const tr = el('tr');
        tr.append(withHelp('th', '', k, help));
        const td = el('td', cls || '', String(v));
        if (valueHelp) td.title = valueHelp;
        // The rule that decided it, in a cell of its own.
        const rule = el('td', 'rule-cell');
        tr.append(td, rule);
        table.append(tr);
        return rule;
      };
      add(t.ruleSet, t.ruleSetValue(c.ruleSet), t.ruleSetHelp);
      add(t.adl, c.adlScore, t.adlHelp);
      add(t.ulcers, c.ulcerTotal, t.ulcersHelp);
      add(t.skin, c.skinCareCount, t.skinHelp);
      add(t.tube, c.tubeFeeding, t.tubeHelp);
      add(t.parenteral, c.parenteralNutrition, t.parenteralHelp);
      const names = c.ruleSet === 1 ? t.categoriesRuleSet1 : t.categories;
      c.categories.forEach((cat, k) => {
        const absent = c.ruleSet !== 1 && (k === 3 || k === 4);  // behaviour and cognition: rule set 1 only
        const value = cat.met ? t.metBy(cat.rule, cat.rule.charCodeAt(1) - 64) : absent ? t.notInRuleSet : t.notMet;
        const rule = add(names[k], value, t.categoryHelp(k + 1), cat.met ? 'met' : 'notmet', cat.met ? t.ruleHelp : '');
        if (cat.met && cat.ruleId) rule.append(ruleLink(cat.ruleId, lineVersion));
      });
      const major = c.majorCategory ? c.majorCategory.charCodeAt(0) - 64 : 0;
      add(t.major, major ? t.majorValue(major, names[major - 1]) : '-', t.majorHelp);
      if (c.ruleSet === 1) add(t.tier, t.tierValue(c.tierCount), t.tierHelp);
      add(t.groupLabel, x.group || t.noGroupApplies, '', 'met');
      box.append(table);
    }

    if (x.fields.length) {
      const failures = x.findings.length ? x.findings : x.failure ? [x.failure] : [];
      const failed = new Set(failures.map((f) => f.field));
      const first = failures.length ? failures[0].field : '';
      box.append(el('h2', '', t.form));
      const table = el('table', dev ? 'form dev' : 'form');
      const head = el('tr');
      head.append(el('th', '', t.item));
      if (dev) head.append(el('th', '', t.field), el('th', '', t.start0), el('th', '', t.width));
      head.append(withHelp('th', 'place', t.placeHead, t.placeHelp), el('th', '', t.value));
      table.append(head);
      for (const f of x.fields) {
        const tr = el('tr', failed.has(f.name) ? (f.name === first ? 'failed current' : 'failed') : '');
        tr.dataset.field = f.name;
        tr.append(el('td', 'label', f.label));
        if (dev) tr.append(el('td', 'name', f.name), el('td', 'num', f.position), el('td', 'num', f.width));
        tr.append(el('td', 'place', t.placeShort(f.position, f.width)));
        let value = f.value;
        if (f.present < f.width) value += '  ' + (f.present === 0 ? t.missing : t.short);
        tr.append(el('td', 'value', value));
        table.append(tr);
      }
      box.append(table);
    }
  }

  // ---- The list of rules ---------------------------------------------------------------
  // Every check of the library from its catalogue, with the items each reads
  // placed on a line of the chosen form version.  Asked of the worker once
  // per version.
  // The versions, from the library's table (formVersions).
  const ruleVersions = () => formVersions.map((v) => v.label);
  const rulesByVersion = new Map();
  let rulesRequest = null;  // { id, version } the list was opened for

  function versionName(v) {
    const f = formVersions.find((x) => x.label === v);
    return f ? (lang === 'ko' ? f.labelKo : f.labelEn) : v;
  }

  // The newest form: the last version with a code in the library's table.
  function newestVersion() {
    const coded = formVersions.filter((v) => v.code);
    return coded.length ? coded[coded.length - 1].label : '';
  }

  function fillRuleVersions() {
    const select = $('rules-version');
    const chosen = select.value || newestVersion();
    select.textContent = '';
    for (const v of ruleVersions()) {
      const o = el('option', '', versionName(v));
      o.value = v;
      select.append(o);
    }
    select.value = chosen;
  }

  async function rulesOf(version) {
    if (!rulesByVersion.has(version)) rulesByVersion.set(version, (await ask({ type: 'rules', version })).rules);
    return rulesByVersion.get(version);
  }

  async function showRules(request) {
    rulesRequest = request;
    fillRuleVersions();
    if (request.version && ruleVersions().includes(request.version)) $('rules-version').value = request.version;
    if (request.id !== undefined) $('rules-search').value = request.id;
    await renderRules();
    if (rulesRequest !== request) return;
    $('rules').hidden = false;
    $('rules-back').hidden = false;
    const current = $('rules-body').querySelector('tr.current');
    $('rules-body').scrollTop = 0;
    if (current) current.scrollIntoView({ block: 'center', behavior: 'instant' });
    else $('rules-search').focus();
  }
  function closeRules() {
    rulesRequest = null;
    $('rules').hidden = true;
    $('rules-back').hidden = true;
  }

  async function renderRules() {
    const request = rulesRequest;
    const version = $('rules-version').value;
    const rules = await rulesOf(version);
    if (rulesRequest !== request) return;
    const t = T();
    const table = el('table', 'rules');
    const head = el('tr');
    for (const k of ['id', 'kind', 'items', 'versions', 'condition', 'accepts', 'message'])
      head.append(withHelp('th', '', t.ruleHead[k], t.ruleHeadHelp[k]));
    table.append(head);
    for (const r of rules) {
      const tr = el('tr');
      tr.dataset.rule = r.id;
      if (request && r.id === request.id) tr.className = 'current';
      tr.append(el('td', 'id', r.id), el('td', 'kind', t.ruleKinds[r.kind] || String(r.kind)));
      const items = el('td', 'items');
      for (const item of r.items) {
        const line = el('div', '', item.label || item.name);
        line.append(el('span', 'place', ' ' + (item.position >= 0 ? t.placeShort(item.position, item.width) : t.notOnLine)));
        items.append(line);
      }
      tr.append(items);
      tr.append(el('td', 'versions', r.versions.split(' ').map(versionName).join(' ')));
      tr.append(el('td', 'condition', r.condition || t.always));
      const accepts = el('td', 'accepts', r.accepts);
      if (r.leadsTo) accepts.append(el('div', 'extra', `${t.ruleLeadsTo}: ${r.leadsTo}`));
      tr.append(accepts);
      const message = el('td', 'message', r.message);
      if (r.note) message.append(el('div', 'extra', `${t.ruleNote}: ${r.note}`));
      tr.append(message);
      table.append(tr);
    }
    $('rules-body').textContent = '';
    $('rules-body').append(table);
    filterRules();
  }

  // A search matches any column's text, the item names for developers too.
  function filterRules() {
    const query = $('rules-search').value.trim().toLowerCase();
    const rows = $('rules-body').querySelectorAll('tr[data-rule]');
    const rules = rulesByVersion.get($('rules-version').value) || [];
    let n = 0;
    rows.forEach((tr, k) => {
      const names = rules[k] ? rules[k].items.map((i) => i.name).join(' ') : '';
      const hit = !query || tr.textContent.toLowerCase().includes(query) || names.toLowerCase().includes(query);
      tr.hidden = !hit;
      if (hit) n++;
    });
    $('rules-shown').textContent = T().rulesShown(n, rows.length);
  }

  $('rules-open').addEventListener('click', () => showRules({}));
  $('rules-close').addEventListener('click', closeRules);
  $('rules-back').addEventListener('click', closeRules);
  $('rules-version').addEventListener('change', () => { if (rulesRequest) renderRules(); });
  let rulesTimer = 0;
  $('rules-search').addEventListener('input', () => { clearTimeout(rulesTimer); rulesTimer = setTimeout(filterRules, 120); });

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
    box.append(el('span', 'bytes', t.typedLen(cp949Length(text))));
    const more = el('button', 'button more', t.details);
    more.type = 'button';
    more.addEventListener('click', () => showPanel({ text }));
    box.append(more);
  }
  $('line-input').addEventListener('input', () => { clearTimeout(checkTimer); checkTimer = setTimeout(checkLine, 120); });

  $('lang-ko').addEventListener('click', () => { lang = 'ko'; applyLanguage(); });
  $('lang-en').addEventListener('click', () => { lang = 'en'; applyLanguage(); });
  $('export-csv').disabled = true;
  $('export-ko-table').disabled = true;
  // Phase times of the last file (milliseconds), for the benchmark.
  window.ltcCheckerTiming = () => file && file.timing;
})();
