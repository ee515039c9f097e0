{ ltc_harness: runs a conformance deck through the library and writes a
  results file that `ltcgroup verify EXPECTED RESULTS` compares with the
  expected results.  A complete example of calling the library from Delphi
  or Free Pascal (fpc -Mdelphi ltc_harness.dpr).

    ltc_harness DECK RESULTS   group every line of DECK, write RESULTS
    ltc_harness --layout       print the layout of the records in
                               ltcgrouper.pas (compare it with
                               ltc_struct_layout's)
    ltc_harness --calls DECK OUT
                               call every one-line function and write what
                               each gives to OUT: the same bytes as the C
                               harness's (ltc_harness.c says what they are),
                               so a wrong declaration shows as a difference

  The deck is read as bytes and split at LF (a CR before the LF is
  dropped); each line goes to the library as the bytes it is, never through
  a string type.  Every line is grouped twice, by kx_cf_getcode12 and by
  ltc_explain, and the two must agree.

  RESULTS is CSV (RFC 4180, CR LF): a header row 'line,result,group,message',
  then per line of the deck its number (from 1), the result (1 or -1), the
  group code (empty when no group applies: result 1 with three NUL code
  bytes) and the message of a rejection in UTF-8, as ltc_explain gives it.

  Exit code: 0 done; 1 the two calls disagreed on a line; 2 usage or I/O
  error. }
program ltc_harness;

{$IFDEF FPC}
  {$MODE DELPHI}
{$ENDIF}
{$IFDEF MSWINDOWS}
  {$APPTYPE CONSOLE}
{$ENDIF}

uses
  SysUtils,
  ltcgrouper;

var
  Results: file;
  Explanation: TLtcExplanation;   { tens of KB: global rather than on the stack }

{ The whole file, with one NUL byte after it. }
function ReadDeck(const Path: string; out Deck: TBytes): Boolean;
var
  F: file;
  Size: Int64;
begin
  AssignFile(F, Path);
  FileMode := 0;
  {$I-} Reset(F, 1); {$I+}
  if IOResult <> 0 then
    Exit(False);
  Size := FileSize(F);
  SetLength(Deck, Size + 1);
  if Size > 0 then
    BlockRead(F, Deck[0], Size);
  CloseFile(F);
  Deck[Size] := 0;
  Result := True;
end;

procedure Put(const Text: AnsiString);
begin
  if Length(Text) > 0 then
    BlockWrite(Results, Text[1], Length(Text));
end;

{ A NUL-terminated text as a CSV field: quoted when it holds a comma, a
  quote or a line end. }
procedure PutField(Text: PAnsiChar);
var
  P: PAnsiChar;
  Quote: Boolean;
begin
  Quote := False;
  P := Text;
  while P^ <> #0 do
  begin
    if P^ in [',', '"', #13, #10] then
      Quote := True;
    Inc(P);
  end;
  if not Quote then
  begin
    if P > Text then
      BlockWrite(Results, Text^, P - Text);
    Exit;
  end;
  Put('"');
  P := Text;
  while P^ <> #0 do
  begin
    if P^ = '"' then
      Put('"');
    BlockWrite(Results, P^, 1);
    Inc(P);
  end;
  Put('"');
end;

{ Compares two NUL-terminated byte strings. }
function SameBytes(A, B: PAnsiChar): Boolean;
begin
  while (A^ <> #0) and (A^ = B^) do
  begin
    Inc(A);
    Inc(B);
  end;
  Result := A^ = B^;
end;

{ ---- --calls: every one-line function once, as ltc_harness.c writes it --- }

var
  Rule: TLtcRule;
  RuleItem: TLtcRuleItem;

procedure PutText(P: PAnsiChar);
var
  N: NativeInt;
begin
  N := 0;
  while P[N] <> #0 do
    Inc(N);
  if N > 0 then
    BlockWrite(Results, P^, N);
end;

procedure PutTab(P: PAnsiChar);
begin
  Put(#9);
  PutText(P);
end;

function N(Value: Int64): AnsiString;
begin
  Result := AnsiString(IntToStr(Value));
end;

function HexOf(P: PAnsiChar; Count: NativeInt): AnsiString;
var
  I: NativeInt;
begin
  Result := '';
  for I := 0 to Count - 1 do
    Result := Result + AnsiString(IntToHex(Ord(P[I]), 2));
end;

procedure PutFormVersions;
var
  Count, I, R: Int32;
  V: TLtcFormVersionInfo;
begin
  Count := ltc_form_version_count;
  Put('form_version_count'#9 + N(Count) + #10);
  for I := -1 to Count do
  begin
    FillChar(V, SizeOf(V), 0);
    V.size := SizeOf(V);
    R := ltc_form_version_get(I, @V);
    Put('form_version'#9 + N(I) + #9 + N(R));
    if R = 1 then
    begin
      PutTab(V.code); PutTab(V.label_); PutTab(V.layout);
      Put(#9 + N(V.rule_set) + #9 + N(V.bit) + #9 + N(V.fields_start) + #9 + N(V.required_length) + #9 +
        N(V.maximum_length) + #9 + N(V.exact_length) + #9 + N(V.signature_length));
      PutTab(V.label_utf8); PutTab(V.label_en); PutTab(V.rule_set_utf8); PutTab(V.rule_set_en);
    end;
    Put(#10);
  end;
end;

procedure PutRuleFind(Id: PAnsiChar);
var
  R: Int32;
begin
  FillChar(Rule, SizeOf(Rule), 0);
  Rule.size := SizeOf(Rule);
  R := ltc_rule_find(Id, @Rule);
  Put('rule_find');
  PutTab(Id);
  Put(#9 + N(R) + #9);
  if R = 1 then
    PutText(Rule.id);
  Put(#10);
end;

procedure PutRules;
const
  Versions: array[0..1] of AnsiString = ('092', 'U');
var
  Count, I, K, R, W: Int32;
  Whole: array[0..2] of Int32;
  Ids: array[0..2] of array[0..LTC_RULE_ID_SIZE - 1] of AnsiChar;
  Found: array[0..2] of Boolean;
  V: Integer;
begin
  Count := ltc_rule_count;
  Put('rule_count'#9 + N(Count) + #10);
  for I := 0 to Count do
  begin
    FillChar(Rule, SizeOf(Rule), 0);
    Rule.size := SizeOf(Rule);
    R := ltc_rule_get(I, @Rule);
    Put('rule'#9 + N(I) + #9 + N(R) + #9);
    if R = 1 then
      PutText(Rule.id);
    Put(#10);
  end;
  if Count < 1 then
    Exit;
  Whole[0] := 0;
  Whole[1] := Count div 2;
  Whole[2] := Count - 1;
  for W := 0 to 2 do
  begin
    FillChar(Rule, SizeOf(Rule), 0);
    Rule.size := SizeOf(Rule);
    Found[W] := ltc_rule_get(Whole[W], @Rule) = 1;
    if not Found[W] then
      Continue;
    Move(Rule.id, Ids[W], SizeOf(Rule.id));
    Put('rule_whole'#9 + N(Whole[W]));
    PutTab(Rule.id);
    Put(#9 + N(Rule.kind));
    PutTab(Rule.section_utf8); PutTab(Rule.versions); PutTab(Rule.items); PutTab(Rule.condition_utf8);
    PutTab(Rule.accepts_utf8); PutTab(Rule.message_utf8);
    Put(#9 + HexOf(Rule.message_cp949, StrLen(PAnsiChar(@Rule.message_cp949[0]))));
    PutTab(Rule.leads_to_utf8); PutTab(Rule.note_utf8);
    Put(#10);
  end;
  for W := 0 to 2 do
    if Found[W] then
      PutRuleFind(Ids[W]);
  PutRuleFind('no:such-rule');
  for I := 0 to Count - 1 do
    for V := 0 to 1 do
    begin
      K := 0;
      repeat
        FillChar(RuleItem, SizeOf(RuleItem), 0);
        RuleItem.size := SizeOf(RuleItem);
        R := ltc_rule_item(I, K, PAnsiChar(Versions[V]), @RuleItem);
        Put('rule_item'#9 + N(I) + #9 + Versions[V] + #9 + N(K) + #9 + N(R));
        if R = 1 then
        begin
          PutTab(RuleItem.name); PutTab(RuleItem.label_utf8);
          Put(#9 + N(RuleItem.position) + #9 + N(RuleItem.width));
        end;
        Put(#10);
        Inc(K);
      until R <> 1;
    end;
end;

{ One line of the deck (NUL-terminated): its group or message, its first
  failure's rule and hint, and the line converted to UTF-8 and back, with
  the TBytes functions. }
procedure PutLineCalls(Number: Integer; Line: PAnsiChar);
var
  Explained, R: Int32;
  Hint: TBytes;
  Text, Utf8, Back: TBytes;
  Bad: NativeUInt;
  ToUtf8, ToCp949: Int64;
  Len: NativeInt;
  Same: Boolean;
  Code: AnsiString;
  Message: TBytes;
begin
  Len := StrLen(Line);
  SetLength(Text, Len);
  if Len > 0 then
    Move(Line^, Text[0], Len);
  R := LtcGroup(Text, Code, Message);
  Put('group'#9 + N(Number) + #9 + N(R) + #9 + Code + #9);
  if (R <> 1) and (Length(Message) > 0) then
    Put(HexOf(PAnsiChar(@Message[0]), Length(Message)));
  Put(#10);
  FillChar(Explanation, SizeOf(Explanation), 0);
  Explanation.size := SizeOf(Explanation);
  Explained := ltc_explain(Line, 0, @Explanation);
  if Explained = 1 then
  begin
    Put('line'#9 + N(Number) + #9'1');
    PutTab(Explanation.group_code);
  end
  else
  begin
    Hint := LtcRuleHint(AnsiString(PAnsiChar(@Explanation.failure_rule[0])), Text);
    R := Length(Hint);
    Put('line'#9 + N(Number) + #9 + N(Explained));
    PutTab(Explanation.failure_rule);
    Put(#9 + N(R) + #9);
    if R > 0 then
      BlockWrite(Results, Hint[0], R);
  end;
  Put(#10);

  ToUtf8 := LtcCp949ToUtf8(Text, Utf8, Bad);
  if ToUtf8 < 0 then
  begin
    Put('convert'#9 + N(Number) + #9 + N(ToUtf8) + #9 + N(Bad) + #10);
    Exit;
  end;
  ToCp949 := LtcUtf8ToCp949(Utf8, Back, Bad);
  Same := (ToCp949 = Len) and ((Len = 0) or CompareMem(@Back[0], @Text[0], Len));
  Put('convert'#9 + N(Number) + #9 + N(ToUtf8) + #9 + N(ToCp949) + #9 + N(Ord(Same)) + #10);
end;

{ The converters' two failures: a byte that is no UTF-8, room too small. }
procedure PutConverterFailures;
var
  Room: array[0..7] of AnsiChar;
  Bad: NativeUInt;
  R: Int64;
begin
  Bad := 0;
  R := ltc_utf8_to_cp949('ab'#$C3'(', 4, @Room[0], SizeOf(Room), @Bad);
  Put('convert_bad'#9 + N(R) + #9 + N(Bad) + #10);
  R := ltc_cp949_to_utf8(#$C7#$D1#$B1#$DB, 4, @Room[0], 3, @Bad);
  Put('convert_small'#9 + N(R) + #10);
  R := ltc_cp949_to_utf8(#$C7#$D1#$B1#$DB, 4, @Room[0], SizeOf(Room), @Bad);
  Put('convert_hangul'#9 + N(R) + #9);
  if R > 0 then
    Put(HexOf(@Room[0], R));
  Put(#10);
end;

{ Writes OUT for --calls; False when it cannot be written. }
function WriteCalls(var Deck: TBytes; const OutPath: string): Boolean;
var
  Size, Start, Stop: NativeInt;
  Number: Integer;
begin
  AssignFile(Results, OutPath);
  {$I-} Rewrite(Results, 1); {$I+}
  if IOResult <> 0 then
    Exit(False);
  Put('version'#9);
  PutText(ltc_version);
  Put(#10'version_number'#9 + N(ltc_version_number) + #10);
  PutFormVersions;
  PutRules;
  Size := Length(Deck) - 1;
  Start := 0;
  Number := 0;
  while Start < Size do
  begin
    Stop := Start;
    while (Stop < Size) and (Deck[Stop] <> 10) do
      Inc(Stop);
    if (Stop < Size) and (Stop > Start) and (Deck[Stop - 1] = 13) then
      Deck[Stop - 1] := 0;
    Deck[Stop] := 0;
    Inc(Number);
    PutLineCalls(Number, PAnsiChar(@Deck[Start]));
    Start := Stop + 1;
  end;
  PutConverterFailures;
  {$I-} CloseFile(Results); {$I+}
  Result := IOResult = 0;
end;

var
  Deck: TBytes;
  Size, Start, Stop: NativeInt;
  Line: PAnsiChar;
  Number, Differences: Integer;
  Code: array[0..LTC_CODE_SIZE - 1] of AnsiChar;
  Message: array[0..LTC_MESSAGE_SIZE - 1] of AnsiChar;
  Group: array[0..LTC_CODE_SIZE] of AnsiChar;
  Grouped, Explained: Int32;
  Same: Boolean;
begin
  if (ParamCount = 1) and (ParamStr(1) = '--layout') then
  begin
    LtcPrintLayout;
    Halt(0);
  end;
  if (ParamCount = 3) and (ParamStr(1) = '--calls') then
  begin
    if not ReadDeck(ParamStr(2), Deck) then
    begin
      WriteLn(ErrOutput, 'ltc_harness: cannot read ', ParamStr(2));
      Halt(2);
    end;
    if not WriteCalls(Deck, ParamStr(3)) then
    begin
      WriteLn(ErrOutput, 'ltc_harness: cannot write ', ParamStr(3));
      Halt(2);
    end;
    Halt(0);
  end;
  if ParamCount <> 2 then
  begin
    WriteLn(ErrOutput, 'usage: ltc_harness DECK RESULTS');
    WriteLn(ErrOutput, '       ltc_harness --layout');
    WriteLn(ErrOutput, '       ltc_harness --calls DECK OUT');
    Halt(2);
  end;
  if not ReadDeck(ParamStr(1), Deck) then
  begin
    WriteLn(ErrOutput, 'ltc_harness: cannot read ', ParamStr(1));
    Halt(2);
  end;
  AssignFile(Results, ParamStr(2));
  {$I-} Rewrite(Results, 1); {$I+}
  if IOResult <> 0 then
  begin
    WriteLn(ErrOutput, 'ltc_harness: cannot write ', ParamStr(2));
    Halt(2);
  end;
  Put('line,result,group,message'#13#10);

  Size := Length(Deck) - 1;
  Start := 0;
  Number := 0;
  Differences := 0;
  while Start < Size do
  begin
    { The line: up to its LF (or the end of the file), without the CR before
      the LF.  A NUL byte among its bytes ends the text the library reads. }
    Stop := Start;
    while (Stop < Size) and (Deck[Stop] <> 10) do
      Inc(Stop);
    Line := PAnsiChar(@Deck[Start]);
    if (Stop < Size) and (Stop > Start) and (Deck[Stop - 1] = 13) then
      Deck[Stop - 1] := 0;
    Start := Stop + 1;
    Deck[Stop] := 0;
    Inc(Number);

    Grouped := kx_cf_getcode12(Line, @Code[0], @Message[0]);

    FillChar(Explanation, SizeOf(Explanation), 0);
    Explanation.size := SizeOf(Explanation);
    Explained := ltc_explain(Line, 0, @Explanation);
    if Explained = 0 then
    begin
      WriteLn(ErrOutput, 'ltc_harness: ltc_explain refuses the record size ', SizeOf(Explanation),
        ': the declarations do not match the library');
      CloseFile(Results);
      Halt(2);
    end;

    { The group: the 3 code bytes; three NUL bytes when no group applies. }
    FillChar(Group, SizeOf(Group), 0);
    if (Grouped = 1) and (Code[0] <> #0) then
      Move(Code, Group, LTC_CODE_SIZE);
    Same := Explained = Grouped;
    if Same and (Grouped = 1) then
      Same := SameBytes(@Group[0], @Explanation.group_code[0]) and
        ((Code[0] <> #0) or ((Code[1] = #0) and (Code[2] = #0)))
    else if Same then
      Same := SameBytes(@Message[0], @Explanation.failure.message_cp949[0]);
    if not Same then
    begin
      Inc(Differences);
      WriteLn(ErrOutput, 'ltc_harness: line ', Number, ': kx_cf_getcode12 gives ', Grouped,
        ', ltc_explain gives ', Explained);
    end;

    Put(AnsiString(IntToStr(Number)) + ',' + AnsiString(IntToStr(Grouped)) + ',');
    PutField(@Group[0]);
    Put(',');
    if Grouped <> 1 then
      PutField(@Explanation.failure.message_utf8[0]);
    Put(#13#10);
  end;
  {$I-} CloseFile(Results); {$I+}
  if IOResult <> 0 then
  begin
    WriteLn(ErrOutput, 'ltc_harness: cannot write ', ParamStr(2));
    Halt(2);
  end;
  WriteLn(ErrOutput, 'ltc_harness: ', Number, ' lines, ', Differences,
    ' differences between kx_cf_getcode12 and ltc_explain');
  if Differences > 0 then
    Halt(1);
end.
