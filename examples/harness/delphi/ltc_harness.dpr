{ ltc_harness: runs a conformance deck through the library and writes a
  results file that `ltcgroup verify EXPECTED RESULTS` compares with the
  expected results.  A complete example of calling the library from Delphi
  or Free Pascal (fpc -Mdelphi ltc_harness.dpr).

    ltc_harness DECK RESULTS   group every line of DECK, write RESULTS
    ltc_harness --layout       print the layout of the records in
                               ltcgrouper.pas (compare it with
                               ltc_struct_layout's)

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
  Explanation: TLtcExplanation;   { 34 KB: global rather than on the stack }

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
  if ParamCount <> 2 then
  begin
    WriteLn(ErrOutput, 'usage: ltc_harness DECK RESULTS');
    WriteLn(ErrOutput, '       ltc_harness --layout');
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
