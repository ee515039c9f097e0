{ ltcgrouper.pas: the library's functions and structs for Delphi and Free
  Pascal (compile Free Pascal in Delphi mode: fpc -Mdelphi).

  Windows: ltcgrouper.dll (32-bit, stdcall) or ltcgrouper64.dll (64-bit,
  where there is one calling convention), beside the program or on PATH.
  Linux: libltcgrouper.so (cdecl).

  Strings go to the library and come back as bytes: pass the assessment
  line as the CP949 bytes it is (a PAnsiChar to a byte buffer ending in a
  NUL), never through a Unicode string, which alters bytes that are not
  valid CP949.  The records are laid out as a C compiler lays out the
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

{ Prints the records' layout as ltc_struct_layout prints the library's:
  'STRUCT.MEMBER OFFSET SIZE' per member, then 'STRUCT SIZE'. }
procedure LtcPrintLayout;

implementation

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
end;

end.
