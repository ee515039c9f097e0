{ ltcgrouper.pas: the library's functions and structs for Delphi and Free
  Pascal (compile Free Pascal in Delphi mode: fpc -Mdelphi).

  Windows: ltcgrouper.dll (32-bit, stdcall) or ltcgrouper64.dll (64-bit,
  where there is one calling convention), beside the program or on PATH.
  Linux: libltcgrouper.so (cdecl).

  Strings go to the library and come back as bytes: pass the assessment
  line as the CP949 bytes it is (a PAnsiChar to a byte buffer ending in a
  NUL), never through a Unicode string, which alters bytes that are not
  valid CP949.  The Ltc... functions at the end take and give TBytes and add
  the NUL themselves.  The records are laid out as a C compiler lays out the
  header's structs (natural alignment, 4 bytes at most here): do not make
  them packed.  ltc_struct_layout prints the library's offsets and sizes;
  LtcPrintLayout prints these records', which must be the same. }
unit ltcgrouper;

{$IFDEF FPC}
  {$MODE DELPHI}
  {$PACKRECORDS C}
{$ELSE}
  {$ALIGN 8}
{$ENDIF}

interface

uses
  SysUtils;

const
{$IFDEF MSWINDOWS}
  {$IFDEF WIN64}
  LtcLibrary = 'ltcgrouper64.dll';
  {$ELSE}
  LtcLibrary = 'ltcgrouper.dll';
  {$ENDIF}
{$ELSE}
  {$IFDEF FPC}
  LtcLibrary = 'ltcgrouper';
  {$ELSE}
  LtcLibrary = 'libltcgrouper.so';
  {$ENDIF}
{$ENDIF}

  LTC_CODE_SIZE = 3;            { out_code: exactly 3 bytes are written, no NUL }
  LTC_MESSAGE_SIZE = 135;       { out_error: the longest message + NUL }
  LTC_MAX_LINE = 600;           { bytes of the line looked at, at most }
  LTC_MESSAGE_UTF8_SIZE = 208;
  LTC_FIELD_NAME_SIZE = 48;
  LTC_FIELD_RAW_SIZE = 256;
  LTC_MAX_FINDINGS = 64;
  LTC_FIELD_LABEL_SIZE = 128;
  LTC_RULE_ID_SIZE = 24;
  LTC_FORM_VERSION_TEXT_SIZE = 128;
  LTC_RULE_TEXT_SIZE = 1024;
  LTC_HINT_SIZE = 1024;         { room for ltc_rule_hint's text: always enough }

  LTC_RULE_INTAKE = 1;
  LTC_RULE_VALIDATION = 2;
  LTC_RULE_CLASSIFICATION = 3;

  LTC_EXPLAIN_ALL_FINDINGS = 1;

  LTC_STAGE_PARSING = 0;
  LTC_STAGE_VALIDATION = 1;
  LTC_STAGE_CLASSIFIED = 2;

type
  { One failing rule: its message and the form item it names. }
  TLtcFinding = record
    message_cp949: array[0..LTC_MESSAGE_SIZE - 1] of AnsiChar;
    message_utf8: array[0..LTC_MESSAGE_UTF8_SIZE - 1] of AnsiChar;
    field_name: array[0..LTC_FIELD_NAME_SIZE - 1] of AnsiChar;
    field_position: Int32;
    field_width: Int32;
  end;
  PLtcFinding = ^TLtcFinding;

  { Set size to SizeOf(TLtcExplanation) before the call. }
  TLtcExplanation = record
    size: UInt32;
    result: Int32;
    stage: Int32;
    group_code: array[0..LTC_CODE_SIZE] of AnsiChar;
    layout: array[0..3] of AnsiChar;
    line_length: Int32;
    failure: TLtcFinding;
    rule_set: Int32;
    adl_score: Int32;
    ulcer_total: Int32;
    skin_care_count: Int32;
    tube_feeding_indicator: Int32;
    parenteral_nutrition_indicator: Int32;
    category_met: array[0..5] of Int32;
    subgroup_code: array[0..5, 0..2] of AnsiChar;
    major_category: array[0..1] of AnsiChar;
    category1_tier_count: Int32;
    finding_count: Int32;
    more_findings: Int32;
    findings: array[0..LTC_MAX_FINDINGS - 1] of TLtcFinding;
    failure_label_utf8: array[0..LTC_FIELD_LABEL_SIZE - 1] of AnsiChar;
    finding_labels_utf8: array[0..LTC_MAX_FINDINGS - 1, 0..LTC_FIELD_LABEL_SIZE - 1] of AnsiChar;
    failure_rule: array[0..LTC_RULE_ID_SIZE - 1] of AnsiChar;
    finding_rules: array[0..LTC_MAX_FINDINGS - 1, 0..LTC_RULE_ID_SIZE - 1] of AnsiChar;
    category_rules: array[0..5, 0..LTC_RULE_ID_SIZE - 1] of AnsiChar;
  end;
  PLtcExplanation = ^TLtcExplanation;

  { Set size to SizeOf(TLtcField) before the call. }
  TLtcField = record
    size: UInt32;
    name: array[0..LTC_FIELD_NAME_SIZE - 1] of AnsiChar;
    position: Int32;
    width: Int32;
    present: Int32;
    raw: array[0..LTC_FIELD_RAW_SIZE - 1] of AnsiChar;
    label_utf8: array[0..LTC_FIELD_LABEL_SIZE - 1] of AnsiChar;
    label_cp949: array[0..LTC_FIELD_LABEL_SIZE - 1] of AnsiChar;
  end;
  PLtcField = ^TLtcField;

  { One form version the library reads.  Set size to
    SizeOf(TLtcFormVersionInfo) before the call. }
  TLtcFormVersionInfo = record
    size: UInt32;
    code: array[0..3] of AnsiChar;
    label_: array[0..3] of AnsiChar;
    layout: array[0..3] of AnsiChar;
    rule_set: Int32;
    bit: UInt32;
    fields_start: Int32;
    required_length: Int32;
    maximum_length: Int32;
    exact_length: Int32;
    signature_length: Int32;
    label_utf8: array[0..31] of AnsiChar;
    label_en: array[0..31] of AnsiChar;
    rule_set_utf8: array[0..LTC_FORM_VERSION_TEXT_SIZE - 1] of AnsiChar;
    rule_set_en: array[0..LTC_FORM_VERSION_TEXT_SIZE - 1] of AnsiChar;
  end;
  PLtcFormVersionInfo = ^TLtcFormVersionInfo;

  { One rule of the catalogue.  Set size to SizeOf(TLtcRule) before the
    call.  Texts are UTF-8, but message_cp949 (CP949) and the ASCII id,
    versions and items. }
  TLtcRule = record
    size: UInt32;
    id: array[0..LTC_RULE_ID_SIZE - 1] of AnsiChar;
    kind: Int32;
    section_utf8: array[0..63] of AnsiChar;
    versions: array[0..63] of AnsiChar;
    items: array[0..LTC_RULE_TEXT_SIZE - 1] of AnsiChar;
    condition_utf8: array[0..LTC_RULE_TEXT_SIZE - 1] of AnsiChar;
    accepts_utf8: array[0..LTC_RULE_TEXT_SIZE - 1] of AnsiChar;
    message_utf8: array[0..LTC_MESSAGE_UTF8_SIZE - 1] of AnsiChar;
    message_cp949: array[0..LTC_MESSAGE_SIZE - 1] of AnsiChar;
    leads_to_utf8: array[0..127] of AnsiChar;
    note_utf8: array[0..LTC_RULE_TEXT_SIZE - 1] of AnsiChar;
  end;
  PLtcRule = ^TLtcRule;

  { One item a rule reads (C: struct ltc_rule_item).  Set size to
    SizeOf(TLtcRuleItem) before the call. }
  TLtcRuleItem = record
    size: UInt32;
    name: array[0..LTC_FIELD_NAME_SIZE - 1] of AnsiChar;
    label_utf8: array[0..LTC_FIELD_LABEL_SIZE - 1] of AnsiChar;
    position: Int32;           { 0-based, -1 when the form has no such item }
    width: Int32;
  end;
  PLtcRuleItem = ^TLtcRuleItem;

{ Groups one line: 1 accepted (3 code bytes in out_code, three NUL bytes
  when no group applies), -1 rejected (the CP949 message and a NUL in
  out_error) or an invalid call (out_code or out_error nil).  out_code needs
  3 bytes, out_error 135. }
function kx_cf_getcode12(input_line: PAnsiChar; out_code: PAnsiChar; out_error: PAnsiChar): Int32;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external LtcLibrary;

{ 'ltcgrouper X.Y.Z ...': a static ASCII text, not to be freed. }
function ltc_version: PAnsiChar;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external LtcLibrary;

{ Groups the line as kx_cf_getcode12 does and explains the result: 1 or -1,
  or 0 when out is nil or out^.size is not a size the library knows. }
function ltc_explain(input_line: PAnsiChar; options: UInt32; out_: PLtcExplanation): Int32;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external LtcLibrary;

{ Field number index (from 0) of the line's layout: 1, 0 past the last
  field, -1 when out is nil or out^.size is wrong.  Loop while it returns 1. }
function ltc_layout_field(input_line: PAnsiChar; index: Int32; out_: PLtcField): Int32;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external LtcLibrary;

{ The number of form versions, the unversioned line included. }
function ltc_form_version_count: Int32;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external LtcLibrary;

{ Form version number index (from 0): 1, 0 past the last, -1 when out is nil
  or out^.size is too small. }
function ltc_form_version_get(index: Int32; out_: PLtcFormVersionInfo): Int32;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external LtcLibrary;

{ The loaded library's version as a number: major * 10000 + minor * 100 +
  patch. }
function ltc_version_number: Int32;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external LtcLibrary;

{ The number of rules in the catalogue. }
function ltc_rule_count: Int32;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external LtcLibrary;

{ Rule number index (from 0): 1, 0 past the last, -1 when out is nil or
  out^.size is too small. }
function ltc_rule_get(index: Int32; out_: PLtcRule): Int32;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external LtcLibrary;

{ The rule with this id (ASCII, NUL-terminated): 1, 0 when no rule has it,
  -1 when out is nil or too small. }
function ltc_rule_find(id: PAnsiChar; out_: PLtcRule): Int32;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external LtcLibrary;

{ Item number item (from 0) of rule number index, with its place on a line
  of form_version (a version's label: '089', 'U'): 1, 0 past the rule's
  last item, -1 for a wrong call. }
function ltc_rule_item(index: Int32; item: Int32; form_version: PAnsiChar; out_: PLtcRuleItem): Int32;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external LtcLibrary;

{ The hint beside the message of rule rule_id for input_line, as UTF-8 and a
  NUL in out_utf8 (out_size bytes at most): the bytes written without the
  NUL, 0 when the rule has none, -1 when out_utf8 is nil or out_size < 1. }
function ltc_rule_hint(rule_id: PAnsiChar; input_line: PAnsiChar; out_utf8: PAnsiChar; out_size: Int32): Int32;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external LtcLibrary;

{ The converters (C: size_t is NativeUInt): the bytes written, -1 when a
  byte cannot be converted (its offset in bad_offset^), -2 when out is too
  small. }
function ltc_utf8_to_cp949(in_: PAnsiChar; in_size: NativeUInt; out_: PAnsiChar; out_size: NativeUInt;
  bad_offset: PNativeUInt): Int64;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external LtcLibrary;
function ltc_cp949_to_utf8(in_: PAnsiChar; in_size: NativeUInt; out_: PAnsiChar; out_size: NativeUInt;
  bad_offset: PNativeUInt): Int64;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external LtcLibrary;

{ The same with bytes (TBytes: a line as the file holds it, without its line
  end; the NUL is added here). }

{ kx_cf_getcode12 on Line: 1 with the group code in Code ('' when no group
  applies), or -1 with the message's CP949 bytes in Message. }
function LtcGroup(const Line: TBytes; out Code: AnsiString; out Message: TBytes): Int32;

{ The hint of rule RuleId for Line as UTF-8 bytes, empty when the rule has
  none. }
function LtcRuleHint(const RuleId: AnsiString; const Line: TBytes): TBytes;

{ Text converted whole: the bytes written (in Converted) or -1 (BadOffset:
  the offset of the first byte that does not convert). }
function LtcUtf8ToCp949(const Text: TBytes; out Converted: TBytes; out BadOffset: NativeUInt): Int64;
function LtcCp949ToUtf8(const Text: TBytes; out Converted: TBytes; out BadOffset: NativeUInt): Int64;

{ Prints the records' layout as ltc_struct_layout prints the library's:
  'STRUCT.MEMBER OFFSET SIZE' per member, then 'STRUCT SIZE'. }
procedure LtcPrintLayout;

implementation

{ The bytes with a NUL after them. }
function WithNul(const Bytes: TBytes): TBytes;
begin
  Result := nil;
  SetLength(Result, Length(Bytes) + 1);
  if Length(Bytes) > 0 then
    Move(Bytes[0], Result[0], Length(Bytes));
  Result[Length(Bytes)] := 0;
end;

function LtcGroup(const Line: TBytes; out Code: AnsiString; out Message: TBytes): Int32;
var
  Text: TBytes;
  CodeBuf: array[0..LTC_CODE_SIZE - 1] of AnsiChar;
  ErrorBuf: array[0..LTC_MESSAGE_SIZE - 1] of AnsiChar;
  N: Integer;
begin
  Text := WithNul(Line);
  FillChar(CodeBuf, SizeOf(CodeBuf), 0);
  FillChar(ErrorBuf, SizeOf(ErrorBuf), 0);
  Result := kx_cf_getcode12(PAnsiChar(@Text[0]), @CodeBuf[0], @ErrorBuf[0]);
  Code := '';
  SetLength(Message, 0);
  if Result = 1 then
  begin
    if CodeBuf[0] <> #0 then
    begin
      SetLength(Code, LTC_CODE_SIZE);
      Move(CodeBuf[0], Code[1], LTC_CODE_SIZE);
    end;
  end
  else
  begin
    N := 0;
    while (N < LTC_MESSAGE_SIZE) and (ErrorBuf[N] <> #0) do
      Inc(N);
    SetLength(Message, N);
    if N > 0 then
      Move(ErrorBuf[0], Message[0], N);
  end;
end;

function LtcRuleHint(const RuleId: AnsiString; const Line: TBytes): TBytes;
var
  Text: TBytes;
  Room: array[0..LTC_HINT_SIZE - 1] of AnsiChar;
  N: Int32;
begin
  Text := WithNul(Line);
  N := ltc_rule_hint(PAnsiChar(RuleId), PAnsiChar(@Text[0]), @Room[0], SizeOf(Room));
  if N < 0 then
    N := 0;
  Result := nil;
  SetLength(Result, N);
  if N > 0 then
    Move(Room[0], Result[0], N);
end;

function Convert(const Text: TBytes; ToCp949: Boolean; out Converted: TBytes; out BadOffset: NativeUInt): Int64;
var
  Input: TBytes;
  Room: NativeUInt;
begin
  Input := WithNul(Text);
  if ToCp949 then
    Room := 2 * NativeUInt(Length(Text)) + 1
  else
    Room := 3 * NativeUInt(Length(Text)) div 2 + 1;
  SetLength(Converted, Room);
  BadOffset := 0;
  if ToCp949 then
    Result := ltc_utf8_to_cp949(PAnsiChar(@Input[0]), Length(Text), PAnsiChar(@Converted[0]), Room, @BadOffset)
  else
    Result := ltc_cp949_to_utf8(PAnsiChar(@Input[0]), Length(Text), PAnsiChar(@Converted[0]), Room, @BadOffset);
  if Result >= 0 then
    SetLength(Converted, Result)
  else
    SetLength(Converted, 0);
end;

function LtcUtf8ToCp949(const Text: TBytes; out Converted: TBytes; out BadOffset: NativeUInt): Int64;
begin
  Result := Convert(Text, True, Converted, BadOffset);
end;

function LtcCp949ToUtf8(const Text: TBytes; out Converted: TBytes; out BadOffset: NativeUInt): Int64;
begin
  Result := Convert(Text, False, Converted, BadOffset);
end;

procedure Member(const Name: string; Base, Address: Pointer; Size: NativeInt);
begin
  WriteLn(Name, ' ', NativeUInt(Address) - NativeUInt(Base), ' ', Size);
end;

procedure LtcPrintLayout;
var
  f: TLtcFinding;
  e: TLtcExplanation;
  l: TLtcField;
  v: TLtcFormVersionInfo;
  r: TLtcRule;
  i: TLtcRuleItem;
begin
  Member('ltc_finding.message_cp949', @f, @f.message_cp949, SizeOf(f.message_cp949));
  Member('ltc_finding.message_utf8', @f, @f.message_utf8, SizeOf(f.message_utf8));
  Member('ltc_finding.field_name', @f, @f.field_name, SizeOf(f.field_name));
  Member('ltc_finding.field_position', @f, @f.field_position, SizeOf(f.field_position));
  Member('ltc_finding.field_width', @f, @f.field_width, SizeOf(f.field_width));
  WriteLn('ltc_finding ', SizeOf(TLtcFinding));

  Member('ltc_explanation.size', @e, @e.size, SizeOf(e.size));
  Member('ltc_explanation.result', @e, @e.result, SizeOf(e.result));
  Member('ltc_explanation.stage', @e, @e.stage, SizeOf(e.stage));
  Member('ltc_explanation.group_code', @e, @e.group_code, SizeOf(e.group_code));
  Member('ltc_explanation.layout', @e, @e.layout, SizeOf(e.layout));
  Member('ltc_explanation.line_length', @e, @e.line_length, SizeOf(e.line_length));
  Member('ltc_explanation.failure', @e, @e.failure, SizeOf(e.failure));
  Member('ltc_explanation.rule_set', @e, @e.rule_set, SizeOf(e.rule_set));
  Member('ltc_explanation.adl_score', @e, @e.adl_score, SizeOf(e.adl_score));
  Member('ltc_explanation.ulcer_total', @e, @e.ulcer_total, SizeOf(e.ulcer_total));
  Member('ltc_explanation.skin_care_count', @e, @e.skin_care_count, SizeOf(e.skin_care_count));
  Member('ltc_explanation.tube_feeding_indicator', @e, @e.tube_feeding_indicator, SizeOf(e.tube_feeding_indicator));
  Member('ltc_explanation.parenteral_nutrition_indicator', @e, @e.parenteral_nutrition_indicator,
    SizeOf(e.parenteral_nutrition_indicator));
  Member('ltc_explanation.category_met', @e, @e.category_met, SizeOf(e.category_met));
  Member('ltc_explanation.subgroup_code', @e, @e.subgroup_code, SizeOf(e.subgroup_code));
  Member('ltc_explanation.major_category', @e, @e.major_category, SizeOf(e.major_category));
  Member('ltc_explanation.category1_tier_count', @e, @e.category1_tier_count, SizeOf(e.category1_tier_count));
  Member('ltc_explanation.finding_count', @e, @e.finding_count, SizeOf(e.finding_count));
  Member('ltc_explanation.more_findings', @e, @e.more_findings, SizeOf(e.more_findings));
  Member('ltc_explanation.findings', @e, @e.findings, SizeOf(e.findings));
  Member('ltc_explanation.failure_label_utf8', @e, @e.failure_label_utf8, SizeOf(e.failure_label_utf8));
  Member('ltc_explanation.finding_labels_utf8', @e, @e.finding_labels_utf8, SizeOf(e.finding_labels_utf8));
  Member('ltc_explanation.failure_rule', @e, @e.failure_rule, SizeOf(e.failure_rule));
  Member('ltc_explanation.finding_rules', @e, @e.finding_rules, SizeOf(e.finding_rules));
  Member('ltc_explanation.category_rules', @e, @e.category_rules, SizeOf(e.category_rules));
  WriteLn('ltc_explanation ', SizeOf(TLtcExplanation));

  Member('ltc_field.size', @l, @l.size, SizeOf(l.size));
  Member('ltc_field.name', @l, @l.name, SizeOf(l.name));
  Member('ltc_field.position', @l, @l.position, SizeOf(l.position));
  Member('ltc_field.width', @l, @l.width, SizeOf(l.width));
  Member('ltc_field.present', @l, @l.present, SizeOf(l.present));
  Member('ltc_field.raw', @l, @l.raw, SizeOf(l.raw));
  Member('ltc_field.label_utf8', @l, @l.label_utf8, SizeOf(l.label_utf8));
  Member('ltc_field.label_cp949', @l, @l.label_cp949, SizeOf(l.label_cp949));
  WriteLn('ltc_field ', SizeOf(TLtcField));
  Member('ltc_form_version_info.size', @v, @v.size, SizeOf(v.size));
  Member('ltc_form_version_info.code', @v, @v.code, SizeOf(v.code));
  Member('ltc_form_version_info.label', @v, @v.label_, SizeOf(v.label_));
  Member('ltc_form_version_info.layout', @v, @v.layout, SizeOf(v.layout));
  Member('ltc_form_version_info.rule_set', @v, @v.rule_set, SizeOf(v.rule_set));
  Member('ltc_form_version_info.bit', @v, @v.bit, SizeOf(v.bit));
  Member('ltc_form_version_info.fields_start', @v, @v.fields_start, SizeOf(v.fields_start));
  Member('ltc_form_version_info.required_length', @v, @v.required_length, SizeOf(v.required_length));
  Member('ltc_form_version_info.maximum_length', @v, @v.maximum_length, SizeOf(v.maximum_length));
  Member('ltc_form_version_info.exact_length', @v, @v.exact_length, SizeOf(v.exact_length));
  Member('ltc_form_version_info.signature_length', @v, @v.signature_length, SizeOf(v.signature_length));
  Member('ltc_form_version_info.label_utf8', @v, @v.label_utf8, SizeOf(v.label_utf8));
  Member('ltc_form_version_info.label_en', @v, @v.label_en, SizeOf(v.label_en));
  Member('ltc_form_version_info.rule_set_utf8', @v, @v.rule_set_utf8, SizeOf(v.rule_set_utf8));
  Member('ltc_form_version_info.rule_set_en', @v, @v.rule_set_en, SizeOf(v.rule_set_en));
  WriteLn('ltc_form_version_info ', SizeOf(TLtcFormVersionInfo));

  Member('ltc_rule.size', @r, @r.size, SizeOf(r.size));
  Member('ltc_rule.id', @r, @r.id, SizeOf(r.id));
  Member('ltc_rule.kind', @r, @r.kind, SizeOf(r.kind));
  Member('ltc_rule.section_utf8', @r, @r.section_utf8, SizeOf(r.section_utf8));
  Member('ltc_rule.versions', @r, @r.versions, SizeOf(r.versions));
  Member('ltc_rule.items', @r, @r.items, SizeOf(r.items));
  Member('ltc_rule.condition_utf8', @r, @r.condition_utf8, SizeOf(r.condition_utf8));
  Member('ltc_rule.accepts_utf8', @r, @r.accepts_utf8, SizeOf(r.accepts_utf8));
  Member('ltc_rule.message_utf8', @r, @r.message_utf8, SizeOf(r.message_utf8));
  Member('ltc_rule.message_cp949', @r, @r.message_cp949, SizeOf(r.message_cp949));
  Member('ltc_rule.leads_to_utf8', @r, @r.leads_to_utf8, SizeOf(r.leads_to_utf8));
  Member('ltc_rule.note_utf8', @r, @r.note_utf8, SizeOf(r.note_utf8));
  WriteLn('ltc_rule ', SizeOf(TLtcRule));

  Member('ltc_rule_item.size', @i, @i.size, SizeOf(i.size));
  Member('ltc_rule_item.name', @i, @i.name, SizeOf(i.name));
  Member('ltc_rule_item.label_utf8', @i, @i.label_utf8, SizeOf(i.label_utf8));
  Member('ltc_rule_item.position', @i, @i.position, SizeOf(i.position));
  Member('ltc_rule_item.width', @i, @i.width, SizeOf(i.width));
  WriteLn('ltc_rule_item ', SizeOf(TLtcRuleItem));
end;

end.
