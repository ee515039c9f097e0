// ltcgrouper for C#: the library's functions and result structs, declared as
// ltcgrouper.h declares them.  Works with .NET Framework, .NET (Core) and Mono.
//
// Pass a line as BYTES: the bytes of one line of the assessment file, as the
// file holds them, without its line end.  Read the file with
// File.ReadAllBytes, split it on LF and drop a CR before the LF (Harness.cs
// does).  Do not read it with File.ReadAllLines or a StreamReader and
// convert the strings back: a line with bytes that are not valid CP949 (a
// cut Hangul character, a stray byte) is changed by the decoder, two bytes
// become one '?' or U+FFFD, and the library then groups a different line
// from the one in the file.
//
// Which DLL: a 32-bit process loads ltcgrouper.dll, a 64-bit process
// ltcgrouper64.dll; Grouper picks one by Environment.Is64BitProcess, so a
// program built for "Any CPU" works either way.  A program built for x86
// only needs Dll32, one built for x64 only Dll64.
//
// Calling convention: the header's LTC_CALL is __stdcall on Windows.  The
// 32-bit DLL's functions are stdcall, so Dll32 says StdCall (a Cdecl
// declaration seems to work but leaves the stack unbalanced after each
// call).  On x64 there is one convention and the runtime ignores the
// setting; Dll64 says Cdecl, which is also what the library uses on Linux.
//
// Linux with Mono: compile with mcs and tell Mono where the library is with a
// <dllmap> in a file named after the program plus ".config" beside it
// (Harness.exe.config for Harness.exe):
//     <configuration>
//       <dllmap dll="ltcgrouper.dll" target="/usr/lib/x86_64-linux-gnu/libltcgrouper.so.1"/>
//       <dllmap dll="ltcgrouper64.dll" target="/usr/lib/x86_64-linux-gnu/libltcgrouper.so.1"/>
//     </configuration>
// then run `mono Harness.exe deck.txt results.csv` (the developer guide,
// docs/ko/developers.md, says it step by step).
//
// Texts coming back (the message, the explanation's texts) are CP949 bytes
// or UTF-8 bytes as the member's name says; Cp949Text and Utf8Text turn them
// into strings.  On .NET (Core) and .NET 5 or later, register the code
// pages once before the first conversion:
//     Encoding.RegisterProvider(CodePagesEncodingProvider.Instance);
// (.NET Framework on Windows has them; Mono needs its I18N.CJK assembly,
// Debian's libmono-i18n-cjk4.0-cil.)
using System;
using System.Runtime.InteropServices;
using System.Text;

namespace Ltcgrouper
{
    // Byte counts of ltcgrouper.h.
    public static class Sizes
    {
        public const int CODE = 3;             // LTC_CODE_SIZE: out_code, no NUL
        public const int MESSAGE = 135;        // LTC_MESSAGE_SIZE: out_error, 134 bytes + NUL
        public const int MAX_LINE = 600;       // LTC_MAX_LINE: bytes of a line looked at
        public const int MESSAGE_UTF8 = 208;   // LTC_MESSAGE_UTF8_SIZE
        public const int FIELD_NAME = 48;      // LTC_FIELD_NAME_SIZE
        public const int FIELD_RAW = 256;      // LTC_FIELD_RAW_SIZE
        public const int MAX_FINDINGS = 64;    // LTC_MAX_FINDINGS
        public const int FIELD_LABEL = 128;    // LTC_FIELD_LABEL_SIZE
        public const int RULE_ID = 24;         // LTC_RULE_ID_SIZE
        public const int FORM_VERSION_TEXT = 128;  // LTC_FORM_VERSION_TEXT_SIZE
        public const int RULE_TEXT = 1024;     // LTC_RULE_TEXT_SIZE
        public const int HINT = 1024;          // room for ltc_rule_hint's text: always enough
        public const uint EXPLAIN_ALL_FINDINGS = 1;  // LTC_EXPLAIN_ALL_FINDINGS
    }

    // The structs, member for member as in the header (same names, same
    // order, same sizes): char arrays are byte arrays of fixed length,
    // char x[6][3] is one byte array of 18.  The marshaler copies them to and
    // from the library's layout; `--layout` of the harness prints the
    // offsets and sizes it uses, and a test compares them with the C
    // compiler's.

    // One failing rule: its message and the form item it names.
    [StructLayout(LayoutKind.Sequential)]
    public struct ltc_finding
    {
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = Sizes.MESSAGE)]
        public byte[] message_cp949;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = Sizes.MESSAGE_UTF8)]
        public byte[] message_utf8;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = Sizes.FIELD_NAME)]
        public byte[] field_name;
        public int field_position;   // 0-based byte position on the line, -1 if none
        public int field_width;      // bytes on the line, 0 if none
    }

    // What ltc_explain reports.  Tens of kilobytes: keep one per thread and
    // reuse it rather than making one per line.
    [StructLayout(LayoutKind.Sequential)]
    public struct ltc_explanation
    {
        public uint size;            // set before the call: Marshal.SizeOf(typeof(ltc_explanation))
        public int result;           // 1 accepted, -1 rejected
        public int stage;            // 0 parsing, 1 validation, 2 classified
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = Sizes.CODE + 1)]
        public byte[] group_code;    // 3 code bytes and a NUL; "" when rejected or no group applies
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 4)]
        public byte[] layout;        // "089", "090", "091", "092" or "U"
        public int line_length;
        public ltc_finding failure;  // the first failure; empty when accepted
        public int rule_set;
        public int adl_score;
        public int ulcer_total;
        public int skin_care_count;
        public int tube_feeding_indicator;
        public int parenteral_nutrition_indicator;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 6)]
        public int[] category_met;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 6 * 3)]
        public byte[] subgroup_code; // char[6][3]: category i's label at i * 3
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 2)]
        public byte[] major_category;
        public int category1_tier_count;
        public int finding_count;
        public int more_findings;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = Sizes.MAX_FINDINGS)]
        public ltc_finding[] findings;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = Sizes.FIELD_LABEL)]
        public byte[] failure_label_utf8;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = Sizes.MAX_FINDINGS * Sizes.FIELD_LABEL)]
        public byte[] finding_labels_utf8;  // char[64][128]: finding i's label at i * 128
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = Sizes.RULE_ID)]
        public byte[] failure_rule;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = Sizes.MAX_FINDINGS * Sizes.RULE_ID)]
        public byte[] finding_rules;        // char[64][24]: finding i's rule id at i * 24
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 6 * Sizes.RULE_ID)]
        public byte[] category_rules;       // char[6][24]: category i's rule id at i * 24
    }

    // One field of a line's layout.
    [StructLayout(LayoutKind.Sequential)]
    public struct ltc_field
    {
        public uint size;            // set before the call: Marshal.SizeOf(typeof(ltc_field))
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = Sizes.FIELD_NAME)]
        public byte[] name;
        public int position;
        public int width;
        public int present;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = Sizes.FIELD_RAW)]
        public byte[] raw;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = Sizes.FIELD_LABEL)]
        public byte[] label_utf8;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = Sizes.FIELD_LABEL)]
        public byte[] label_cp949;
    }

    // One form version the library reads (ltc_form_version_get).
    [StructLayout(LayoutKind.Sequential)]
    public struct ltc_form_version_info
    {
        public uint size;            // set before the call: Marshal.SizeOf(typeof(ltc_form_version_info))
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 4)]
        public byte[] code;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 4)]
        public byte[] label;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 4)]
        public byte[] layout;
        public int rule_set;
        public uint bit;
        public int fields_start;
        public int required_length;
        public int maximum_length;
        public int exact_length;
        public int signature_length;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 32)]
        public byte[] label_utf8;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 32)]
        public byte[] label_en;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = Sizes.FORM_VERSION_TEXT)]
        public byte[] rule_set_utf8;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = Sizes.FORM_VERSION_TEXT)]
        public byte[] rule_set_en;
    }

    // One rule of the library's catalogue (ltc_rule_get, ltc_rule_find).
    // Texts are UTF-8 bytes, but message_cp949 (CP949) and the ASCII id,
    // versions and items.
    [StructLayout(LayoutKind.Sequential)]
    public struct ltc_rule
    {
        public uint size;            // set before the call: Marshal.SizeOf(typeof(ltc_rule))
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = Sizes.RULE_ID)]
        public byte[] id;            // "A.7:range"
        public int kind;             // 1 reading the line, 2 a rule of the form, 3 classification
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 64)]
        public byte[] section_utf8;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 64)]
        public byte[] versions;      // "089 010 ... U", space separated
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = Sizes.RULE_TEXT)]
        public byte[] items;         // record field names, space separated
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = Sizes.RULE_TEXT)]
        public byte[] condition_utf8;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = Sizes.RULE_TEXT)]
        public byte[] accepts_utf8;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = Sizes.MESSAGE_UTF8)]
        public byte[] message_utf8;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = Sizes.MESSAGE)]
        public byte[] message_cp949;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = 128)]
        public byte[] leads_to_utf8;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = Sizes.RULE_TEXT)]
        public byte[] note_utf8;
    }

    // One item a rule reads, with its place on a form version's line
    // (ltc_rule_item; in C `struct ltc_rule_item`).
    [StructLayout(LayoutKind.Sequential)]
    public struct ltc_rule_item
    {
        public uint size;            // set before the call: Marshal.SizeOf(typeof(ltc_rule_item))
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = Sizes.FIELD_NAME)]
        public byte[] name;
        [MarshalAs(UnmanagedType.ByValArray, SizeConst = Sizes.FIELD_LABEL)]
        public byte[] label_utf8;
        public int position;         // 0-based byte position, -1 when that form has no such item
        public int width;            // bytes, 0 when that form has no such item
    }

    // 32-bit process: ltcgrouper.dll, stdcall.
    public static class Dll32
    {
        const string Name = "ltcgrouper.dll";

        [DllImport(Name, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern int kx_cf_getcode12(byte[] input_line, byte[] out_code, byte[] out_error);

        [DllImport(Name, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern IntPtr ltc_version();

        [DllImport(Name, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern int ltc_explain(byte[] input_line, uint options, ref ltc_explanation out_explanation);

        [DllImport(Name, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern int ltc_layout_field(byte[] input_line, int index, ref ltc_field out_field);

        [DllImport(Name, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern int ltc_form_version_count();

        [DllImport(Name, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern int ltc_form_version_get(int index, ref ltc_form_version_info out_info);

        [DllImport(Name, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern int ltc_version_number();

        [DllImport(Name, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern int ltc_rule_count();

        [DllImport(Name, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern int ltc_rule_get(int index, ref ltc_rule out_rule);

        [DllImport(Name, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern int ltc_rule_find(byte[] id, ref ltc_rule out_rule);

        [DllImport(Name, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern int ltc_rule_item(int index, int item, byte[] form_version, ref ltc_rule_item out_item);

        [DllImport(Name, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern int ltc_rule_hint(byte[] rule_id, byte[] input_line, byte[] out_utf8, int out_size);

        // size_t is UIntPtr (4 bytes in a 32-bit process, 8 in a 64-bit one).
        [DllImport(Name, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern long ltc_utf8_to_cp949(byte[] input, UIntPtr in_size, byte[] output, UIntPtr out_size,
                                                    out UIntPtr bad_offset);

        [DllImport(Name, CallingConvention = CallingConvention.StdCall, ExactSpelling = true)]
        public static extern long ltc_cp949_to_utf8(byte[] input, UIntPtr in_size, byte[] output, UIntPtr out_size,
                                                    out UIntPtr bad_offset);
    }

    // 64-bit process: ltcgrouper64.dll (on Linux, libltcgrouper.so by a dllmap).
    public static class Dll64
    {
        const string Name = "ltcgrouper64.dll";

        [DllImport(Name, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int kx_cf_getcode12(byte[] input_line, byte[] out_code, byte[] out_error);

        [DllImport(Name, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern IntPtr ltc_version();

        [DllImport(Name, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int ltc_explain(byte[] input_line, uint options, ref ltc_explanation out_explanation);

        [DllImport(Name, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int ltc_layout_field(byte[] input_line, int index, ref ltc_field out_field);

        [DllImport(Name, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int ltc_form_version_count();

        [DllImport(Name, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int ltc_form_version_get(int index, ref ltc_form_version_info out_info);

        [DllImport(Name, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int ltc_version_number();

        [DllImport(Name, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int ltc_rule_count();

        [DllImport(Name, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int ltc_rule_get(int index, ref ltc_rule out_rule);

        [DllImport(Name, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int ltc_rule_find(byte[] id, ref ltc_rule out_rule);

        [DllImport(Name, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int ltc_rule_item(int index, int item, byte[] form_version, ref ltc_rule_item out_item);

        [DllImport(Name, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern int ltc_rule_hint(byte[] rule_id, byte[] input_line, byte[] out_utf8, int out_size);

        // size_t is UIntPtr (4 bytes in a 32-bit process, 8 in a 64-bit one).
        [DllImport(Name, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern long ltc_utf8_to_cp949(byte[] input, UIntPtr in_size, byte[] output, UIntPtr out_size,
                                                    out UIntPtr bad_offset);

        [DllImport(Name, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        public static extern long ltc_cp949_to_utf8(byte[] input, UIntPtr in_size, byte[] output, UIntPtr out_size,
                                                    out UIntPtr bad_offset);
    }

    // The calls, on the DLL that fits the process.
    public static class Grouper
    {
        static readonly bool Is64 = Environment.Is64BitProcess;

        // "ltcgrouper X.Y.Z (forms ...; rule sets ...)".  The text is the
        // library's own: it is read, never freed, hence IntPtr and not string.
        public static string Version()
        {
            return Marshal.PtrToStringAnsi(Is64 ? Dll64.ltc_version() : Dll32.ltc_version());
        }

        // Groups one line given as its bytes (without the line end; a NUL at
        // the end is allowed).  Returns 1 with the group code in `code` (""
        // when no group applies: the line is valid, yet no group's conditions
        // are met; the three code bytes are NUL then) or -1 with the message's
        // CP949 bytes, without their NUL, in `message`.
        public static int Group(byte[] line, out string code, out byte[] message)
        {
            byte[] text = WithNul(line);
            byte[] codeBytes = new byte[Sizes.CODE];
            byte[] errorBytes = new byte[Sizes.MESSAGE];
            int result = Is64 ? Dll64.kx_cf_getcode12(text, codeBytes, errorBytes)
                              : Dll32.kx_cf_getcode12(text, codeBytes, errorBytes);
            code = result == 1 ? Encoding.ASCII.GetString(codeBytes, 0, CLength(codeBytes)) : "";
            message = result == 1 ? new byte[0] : Prefix(errorBytes);
            return result;
        }

        // The same with the message as a string (CP949 decoded).
        public static int Group(byte[] line, out string code, out string message)
        {
            byte[] bytes;
            int result = Group(line, out code, out bytes);
            message = Cp949Text(bytes);
            return result;
        }

        // A line given as a string: safe ONLY when the string was decoded
        // from valid CP949 (typed in, or from a database column that holds
        // Korean text).  A string read from the assessment file with code
        // page 949 may already differ from the file's bytes: the decoder
        // merges or replaces bytes that are not valid CP949, and encoding
        // the string again cannot bring them back.  Read files as bytes and
        // use the byte[] overload.
        public static int Group(string line, out string code, out string message)
        {
            return Group(Cp949.GetBytes(line), out code, out message);
        }

        // Groups the line and explains the result into `explanation`, which
        // may be reused from call to call.  options: 0 or
        // Sizes.EXPLAIN_ALL_FINDINGS.  Returns 1 or -1 as Group does, 0 when
        // the struct's size is not one the library knows.
        public static int Explain(byte[] line, uint options, ref ltc_explanation explanation)
        {
            explanation.size = (uint)Marshal.SizeOf(typeof(ltc_explanation));
            byte[] text = WithNul(line);
            return Is64 ? Dll64.ltc_explain(text, options, ref explanation)
                        : Dll32.ltc_explain(text, options, ref explanation);
        }

        // Field `index` (from 0) of the line's layout: 1 filled, 0 past the
        // last field, -1 on a wrong struct size.  Walk while it returns 1;
        // a loop "until 0" never ends on -1.
        public static int LayoutField(byte[] line, int index, ref ltc_field field)
        {
            field.size = (uint)Marshal.SizeOf(typeof(ltc_field));
            byte[] text = WithNul(line);
            return Is64 ? Dll64.ltc_layout_field(text, index, ref field)
                        : Dll32.ltc_layout_field(text, index, ref field);
        }

        // The number of form versions the library reads, the unversioned
        // line included.
        public static int FormVersionCount()
        {
            return Is64 ? Dll64.ltc_form_version_count() : Dll32.ltc_form_version_count();
        }

        // Form version `index` (from 0): 1 filled, 0 past the last, -1 on a
        // wrong struct size.
        public static int FormVersion(int index, ref ltc_form_version_info info)
        {
            info.size = (uint)Marshal.SizeOf(typeof(ltc_form_version_info));
            return Is64 ? Dll64.ltc_form_version_get(index, ref info) : Dll32.ltc_form_version_get(index, ref info);
        }

        // The loaded library's version as a number: major * 10000 + minor *
        // 100 + patch (10000 for 1.0.0).  Compare it with the version the
        // program was written for.
        public static int VersionNumber()
        {
            return Is64 ? Dll64.ltc_version_number() : Dll32.ltc_version_number();
        }

        // The number of rules in the catalogue.
        public static int RuleCount()
        {
            return Is64 ? Dll64.ltc_rule_count() : Dll32.ltc_rule_count();
        }

        // Rule number `index` (from 0): 1 filled, 0 past the last, -1 on a
        // wrong struct size.
        public static int Rule(int index, ref ltc_rule rule)
        {
            rule.size = (uint)Marshal.SizeOf(typeof(ltc_rule));
            return Is64 ? Dll64.ltc_rule_get(index, ref rule) : Dll32.ltc_rule_get(index, ref rule);
        }

        // The rule with this id (its ASCII bytes, as a row's rule column
        // gives it): 1 found, 0 no such rule, -1 on a wrong struct size.
        public static int FindRule(byte[] id, ref ltc_rule rule)
        {
            rule.size = (uint)Marshal.SizeOf(typeof(ltc_rule));
            byte[] text = WithNul(id);
            return Is64 ? Dll64.ltc_rule_find(text, ref rule) : Dll32.ltc_rule_find(text, ref rule);
        }

        // The same with the id as a string (ids are ASCII).
        public static int FindRule(string id, ref ltc_rule rule)
        {
            return FindRule(Encoding.ASCII.GetBytes(id), ref rule);
        }

        // Item `item` (from 0) of rule number `index`, with its place on a
        // line of formVersion (a version's label: "089", "U" for the
        // unversioned line): 1 filled, 0 past the rule's last item, -1 on a
        // wrong call.
        public static int RuleItem(int index, int item, byte[] formVersion, ref ltc_rule_item ruleItem)
        {
            ruleItem.size = (uint)Marshal.SizeOf(typeof(ltc_rule_item));
            byte[] text = WithNul(formVersion);
            return Is64 ? Dll64.ltc_rule_item(index, item, text, ref ruleItem)
                        : Dll32.ltc_rule_item(index, item, text, ref ruleItem);
        }

        public static int RuleItem(int index, int item, string formVersion, ref ltc_rule_item ruleItem)
        {
            return RuleItem(index, item, Encoding.ASCII.GetBytes(formVersion), ref ruleItem);
        }

        // The hint beside a rule's message for this line (the line's bytes,
        // as for Group): its UTF-8 bytes in `hint`, empty when the rule has
        // none.  Returns the bytes of the hint, 0 when there is none.
        public static int RuleHint(byte[] ruleId, byte[] line, out byte[] hint)
        {
            byte[] id = WithNul(ruleId);
            byte[] text = WithNul(line);
            byte[] room = new byte[Sizes.HINT];
            int n = Is64 ? Dll64.ltc_rule_hint(id, text, room, room.Length)
                         : Dll32.ltc_rule_hint(id, text, room, room.Length);
            hint = Prefix(room);
            return n;
        }

        // The same as a string ("" when the rule has no hint).
        public static string RuleHint(string ruleId, byte[] line)
        {
            byte[] hint;
            RuleHint(Encoding.ASCII.GetBytes(ruleId), line, out hint);
            return Encoding.UTF8.GetString(hint);
        }

        // The library's converters, on the first `length` bytes of input:
        // the bytes written to output, or -1 when a byte cannot be
        // converted (badOffset is then its offset), or -2 when output is too
        // small (2 * length bytes always suffice for CP949, 3 * length / 2 + 1
        // for UTF-8).  Nothing is replaced: text that does not convert fails.
        public static long Utf8ToCp949(byte[] input, int length, byte[] output, out long badOffset)
        {
            UIntPtr bad;
            long n = Is64 ? Dll64.ltc_utf8_to_cp949(input, (UIntPtr)length, output, (UIntPtr)output.Length, out bad)
                          : Dll32.ltc_utf8_to_cp949(input, (UIntPtr)length, output, (UIntPtr)output.Length, out bad);
            badOffset = n == -1 ? (long)bad.ToUInt64() : -1;
            return n;
        }

        public static long Cp949ToUtf8(byte[] input, int length, byte[] output, out long badOffset)
        {
            UIntPtr bad;
            long n = Is64 ? Dll64.ltc_cp949_to_utf8(input, (UIntPtr)length, output, (UIntPtr)output.Length, out bad)
                          : Dll32.ltc_cp949_to_utf8(input, (UIntPtr)length, output, (UIntPtr)output.Length, out bad);
            badOffset = n == -1 ? (long)bad.ToUInt64() : -1;
            return n;
        }

        // A whole text converted, or ArgumentException naming the offset of
        // the first byte that does not convert.
        public static byte[] Utf8ToCp949(byte[] utf8)
        {
            return Converted(utf8, 2 * utf8.Length + 1, true);
        }

        public static byte[] Cp949ToUtf8(byte[] cp949)
        {
            return Converted(cp949, 3 * cp949.Length / 2 + 1, false);
        }

        static byte[] Converted(byte[] input, int room, bool toCp949)
        {
            byte[] output = new byte[room];
            long bad;
            long n = toCp949 ? Utf8ToCp949(input, input.Length, output, out bad)
                             : Cp949ToUtf8(input, input.Length, output, out bad);
            if (n < 0)
                throw new ArgumentException((toCp949 ? "not UTF-8 that CP949 can hold" : "not CP949") +
                                            " at byte " + bad);
            byte[] text = new byte[n];
            Array.Copy(output, text, n);
            return text;
        }

        // Code page 949, looked up on first use (see the top of this file).
        public static Encoding Cp949
        {
            get
            {
                if (cp949 != null) return cp949;
                try
                {
                    cp949 = Encoding.GetEncoding(949);
                }
                catch (Exception e)
                {
                    if (!(e is ArgumentException || e is NotSupportedException)) throw;
                    throw new NotSupportedException(
                        "code page 949 is not available: on .NET (Core) call Encoding.RegisterProvider(" +
                        "CodePagesEncodingProvider.Instance) first; Mono needs I18N.CJK", e);
                }
                return cp949;
            }
        }
        static Encoding cp949;

        // A NUL-terminated CP949 member (or the whole array) as a string.
        public static string Cp949Text(byte[] bytes)
        {
            return Cp949.GetString(bytes, 0, CLength(bytes));
        }

        // A NUL-terminated UTF-8 member as a string.
        public static string Utf8Text(byte[] bytes)
        {
            return Encoding.UTF8.GetString(bytes, 0, CLength(bytes));
        }

        // The bytes before the first NUL.
        public static byte[] Prefix(byte[] bytes)
        {
            byte[] text = new byte[CLength(bytes)];
            Array.Copy(bytes, text, text.Length);
            return text;
        }

        static int CLength(byte[] bytes)
        {
            int n = Array.IndexOf(bytes, (byte)0);
            return n < 0 ? bytes.Length : n;
        }

        // The line with the NUL the library needs after it.
        static byte[] WithNul(byte[] line)
        {
            if (line.Length > 0 && line[line.Length - 1] == 0) return line;
            byte[] text = new byte[line.Length + 1];
            Array.Copy(line, text, line.Length);
            return text;
        }
    }
}
