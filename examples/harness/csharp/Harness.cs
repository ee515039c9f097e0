// Runs an assessment file through ltcgrouper and writes a results file.
//
//   Harness DECK RESULTS   groups every line of DECK and writes RESULTS:
//                          a CSV with the header line,result,group,message
//                          (message in UTF-8), one row per line of DECK.
//   Harness --layout       prints the offset and size of every member of the
//                          library's structs as this program declares them.
//   Harness --calls DECK OUT
//                          calls every one-line function of the library and
//                          writes what each gives to OUT, the same bytes as
//                          the C harness's `ltc_harness --calls DECK OUT`
//                          (see ltc_harness.c): a wrong declaration shows
//                          as a difference.
//
// Each line is grouped twice, by kx_cf_getcode12 and by ltc_explain, and its
// layout fields are walked with ltc_layout_field; any difference between the
// two results, or a field whose bytes are not the line's, is reported, and
// the exit status is then 1.  Compare RESULTS with the expected results:
//     ltcgroup verify expected.csv RESULTS
//
// Build (Windows, .NET Framework's compiler, or Mono's mcs):
//     csc /out:Harness.exe Harness.cs Ltcgrouper.cs
//     mcs -out:Harness.exe Harness.cs Ltcgrouper.cs
// On Linux, Mono finds the library through Harness.exe.config (the top of
// Ltcgrouper.cs shows it): mono Harness.exe deck.txt results.csv
using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text;
using Ltcgrouper;

static class Harness
{
    static int Main(string[] args)
    {
        if (args.Length == 1 && args[0] == "--layout")
        {
            PrintLayout(typeof(ltc_finding));
            PrintLayout(typeof(ltc_explanation));
            PrintLayout(typeof(ltc_field));
            PrintLayout(typeof(ltc_form_version_info));
            PrintLayout(typeof(ltc_rule));
            PrintLayout(typeof(ltc_rule_item));
            return 0;
        }
        bool calls = args.Length == 3 && args[0] == "--calls";
        if (!calls && (args.Length != 2 || args[0].StartsWith("-")))
        {
            Console.Error.WriteLine("usage: Harness DECK RESULTS | Harness --layout | Harness --calls DECK OUT");
            return 2;
        }
        try
        {
            if (calls)
            {
                Calls.Write(SplitLines(File.ReadAllBytes(args[1])), args[2]);
                return 0;
            }
            return Run(args[0], args[1]);
        }
        catch (Exception e)
        {
            // Unreadable deck, unwritable results, a missing library or code page.
            Console.Error.WriteLine("Harness: " + e.Message);
            return 2;
        }
    }

    static int Run(string deckPath, string resultsPath)
    {
        Console.Error.WriteLine(Grouper.Version());
        List<byte[]> lines = SplitLines(File.ReadAllBytes(deckPath));
        var csv = new StringBuilder("line,result,group,message\r\n");
        var explanation = new ltc_explanation();
        var field = new ltc_field();
        int differences = 0;

        for (int i = 0; i < lines.Count; i++)
        {
            byte[] line = lines[i];
            int number = i + 1;
            string code;
            byte[] messageBytes;
            int result = Grouper.Group(line, out code, out messageBytes);
            string message = Grouper.Cp949Text(messageBytes);
            csv.Append(number).Append(',').Append(result).Append(',')
               .Append(code).Append(',').Append(Quote(message)).Append("\r\n");

            foreach (string problem in CompareExplanation(line, result, code, messageBytes, message, ref explanation)
                         .Concat(CheckFields(line, ref field)))
            {
                if (++differences <= 100) Console.Error.WriteLine("line " + number + ": " + problem);
            }
        }

        File.WriteAllBytes(resultsPath, new UTF8Encoding(false).GetBytes(csv.ToString()));
        Console.Error.WriteLine(lines.Count + " lines, " + differences + " differences");
        return differences == 0 ? 0 : 1;
    }

    // The deck's lines as bytes: split on LF, a CR before the LF dropped.  A
    // last line without LF counts; nothing after a final LF does.
    internal static List<byte[]> SplitLines(byte[] data)
    {
        var lines = new List<byte[]>();
        int start = 0;
        while (start < data.Length)
        {
            int lf = Array.IndexOf(data, (byte)'\n', start);
            int end = lf < 0 ? data.Length : lf;
            int cut = lf >= 0 && end > start && data[end - 1] == '\r' ? end - 1 : end;
            var line = new byte[cut - start];
            Array.Copy(data, start, line, 0, line.Length);
            lines.Add(line);
            start = lf < 0 ? data.Length : lf + 1;
        }
        return lines;
    }

    // ltc_explain must say what kx_cf_getcode12 said: result, code and
    // message bytes; the UTF-8 message must read as the CP949 one.
    static IEnumerable<string> CompareExplanation(byte[] line, int result, string code, byte[] messageBytes,
                                                  string message, ref ltc_explanation e)
    {
        var problems = new List<string>();
        int explained = Grouper.Explain(line, 0, ref e);
        if (explained != result || e.result != result)
            problems.Add("ltc_explain returned " + explained + " (result member " + e.result +
                         "), kx_cf_getcode12 " + result);
        string group = Encoding.ASCII.GetString(Grouper.Prefix(e.group_code));
        if (group != code)
            problems.Add("ltc_explain group \"" + group + "\", kx_cf_getcode12 \"" + code + "\"");
        byte[] failure = Grouper.Prefix(e.failure.message_cp949);
        if (!failure.SequenceEqual(messageBytes))
            problems.Add("ltc_explain message " + Hex(failure) + ", kx_cf_getcode12 " + Hex(messageBytes));
        string utf8 = Grouper.Utf8Text(e.failure.message_utf8);
        if (utf8 != message)
            problems.Add("ltc_explain UTF-8 message \"" + utf8 + "\", CP949 message \"" + message + "\"");
        return problems;
    }

    // Walks the line's layout fields: each field's bytes are the line's at
    // its position, and the walk ends with 0 (a -1 would mean a wrong size).
    static IEnumerable<string> CheckFields(byte[] line, ref ltc_field f)
    {
        var problems = new List<string>();
        int lookedAt = Math.Min(line.Length, Sizes.MAX_LINE);
        int index = 0, status;
        while ((status = Grouper.LayoutField(line, index, ref f)) == 1)
        {
            string name = Encoding.ASCII.GetString(Grouper.Prefix(f.name));
            byte[] raw = Grouper.Prefix(f.raw);
            // A field past the end of a short line holds nothing.
            bool fits = f.present >= 0 && f.present <= f.width && f.position >= 0 &&
                        (f.present == 0 || f.position + f.present <= lookedAt);
            if (!fits)
                problems.Add("field " + index + " " + name + ": position " + f.position + ", width " + f.width +
                             ", present " + f.present + " do not fit a line of " + line.Length + " bytes");
            else if (raw.Length > f.present || !raw.SequenceEqual(line.Skip(f.position).Take(raw.Length)) ||
                     (raw.Length < f.present && line[f.position + raw.Length] != 0))
                problems.Add("field " + index + " " + name + ": raw bytes " + Hex(raw) + " are not the line's");
            if (++index > 10000)
            {
                problems.Add("ltc_layout_field does not end");
                return problems;
            }
        }
        if (status != 0)
            problems.Add("ltc_layout_field returned " + status + " for field " + index);
        else if (index == 0)
            problems.Add("ltc_layout_field gave no field");
        return problems;
    }

    // RFC 4180: a field with a comma, a quote or a line end goes in quotes,
    // its quotes doubled.
    static string Quote(string field)
    {
        if (field.IndexOfAny(new[] { ',', '"', '\r', '\n' }) < 0) return field;
        return "\"" + field.Replace("\"", "\"\"") + "\"";
    }

    static string Hex(byte[] bytes)
    {
        return bytes.Length == 0 ? "(none)" : BitConverter.ToString(bytes).Replace('-', ' ');
    }

    // STRUCT.MEMBER OFFSET SIZE for each member in declaration order, then
    // STRUCT SIZEOF: offsets and sizes as the marshaler lays the struct out
    // for the library.
    static void PrintLayout(Type type)
    {
        var members = type.GetFields(BindingFlags.Public | BindingFlags.Instance)
                          .OrderBy(member => member.MetadataToken);
        foreach (FieldInfo member in members)
            Console.Write(type.Name + "." + member.Name + " " + Marshal.OffsetOf(type, member.Name) + " " +
                          MemberSize(member) + "\n");
        Console.Write(type.Name + " " + Marshal.SizeOf(type) + "\n");
    }

    // A member's size: a fixed array's length (its MarshalAs SizeConst)
    // times its element's size, else the size of its type.
    static int MemberSize(FieldInfo member)
    {
        Type t = member.FieldType;
        if (!t.IsArray) return Marshal.SizeOf(t);
        var marshalAs = (MarshalAsAttribute)member.GetCustomAttributes(typeof(MarshalAsAttribute), false)
                                                  .FirstOrDefault();
        if (marshalAs == null || marshalAs.Value != UnmanagedType.ByValArray)
            throw new InvalidOperationException(member.Name + " is an array without a fixed length");
        return marshalAs.SizeConst * Marshal.SizeOf(t.GetElementType());
    }
}

// --calls: every one-line function once, written as ltc_harness.c writes it
// (one line per call, fields separated by a TAB, texts as the library's
// bytes, CP949 as hexadecimal).
static class Calls
{
    static MemoryStream output;

    public static void Write(List<byte[]> lines, string path)
    {
        output = new MemoryStream();
        Put("version\t" + Grouper.Version() + "\n");
        Put("version_number\t" + N(Grouper.VersionNumber()) + "\n");
        FormVersions();
        Rules();
        for (int i = 0; i < lines.Count; i++)
            Line(i + 1, lines[i]);
        ConverterFailures();
        File.WriteAllBytes(path, output.ToArray());
    }

    static void FormVersions()
    {
        int count = Grouper.FormVersionCount();
        Put("form_version_count\t" + N(count) + "\n");
        for (int i = -1; i <= count; i++)
        {
            var v = new ltc_form_version_info();
            int r = Grouper.FormVersion(i, ref v);
            Put("form_version\t" + N(i) + "\t" + N(r));
            if (r == 1)
            {
                Tab(v.code); Tab(v.label); Tab(v.layout);
                Put("\t" + N(v.rule_set) + "\t" + N(v.bit) + "\t" + N(v.fields_start) + "\t" +
                    N(v.required_length) + "\t" + N(v.maximum_length) + "\t" + N(v.exact_length) + "\t" +
                    N(v.signature_length));
                Tab(v.label_utf8); Tab(v.label_en); Tab(v.rule_set_utf8); Tab(v.rule_set_en);
            }
            Put("\n");
        }
    }

    static void Rules()
    {
        int count = Grouper.RuleCount();
        Put("rule_count\t" + N(count) + "\n");
        var rule = new ltc_rule();
        for (int i = 0; i <= count; i++)
        {
            int r = Grouper.Rule(i, ref rule);
            Put("rule\t" + N(i) + "\t" + N(r));
            if (r == 1) Tab(rule.id); else Put("\t");
            Put("\n");
        }
        if (count < 1) return;
        int[] whole = { 0, count / 2, count - 1 };
        var ids = new List<byte[]>();
        foreach (int i in whole)
        {
            if (Grouper.Rule(i, ref rule) != 1) continue;
            ids.Add(Grouper.Prefix(rule.id));
            Put("rule_whole\t" + N(i));
            Tab(rule.id);
            Put("\t" + N(rule.kind));
            Tab(rule.section_utf8); Tab(rule.versions); Tab(rule.items); Tab(rule.condition_utf8);
            Tab(rule.accepts_utf8); Tab(rule.message_utf8);
            Put("\t" + Hex(Grouper.Prefix(rule.message_cp949)));
            Tab(rule.leads_to_utf8); Tab(rule.note_utf8);
            Put("\n");
        }
        ids.Add(Encoding.ASCII.GetBytes("no:such-rule"));
        foreach (byte[] id in ids)
        {
            var found = new ltc_rule();
            int r = Grouper.FindRule(id, ref found);
            Put("rule_find");
            Tab(id);
            Put("\t" + N(r));
            if (r == 1) Tab(found.id); else Put("\t");
            Put("\n");
        }
        var item = new ltc_rule_item();
        foreach (int i in Enumerable.Range(0, count))
        {
            foreach (string version in new[] { "092", "U" })
            {
                for (int k = 0; ; k++)
                {
                    int r = Grouper.RuleItem(i, k, version, ref item);
                    Put("rule_item\t" + N(i) + "\t" + version + "\t" + N(k) + "\t" + N(r));
                    if (r == 1)
                    {
                        Tab(item.name); Tab(item.label_utf8);
                        Put("\t" + N(item.position) + "\t" + N(item.width));
                    }
                    Put("\n");
                    if (r != 1) break;
                }
            }
        }
    }

    static void Line(int number, byte[] line)
    {
        string code;
        byte[] message;
        int grouped = Grouper.Group(line, out code, out message);
        Put("group\t" + N(number) + "\t" + N(grouped) + "\t" + code + "\t" + (grouped == 1 ? "" : Hex(message)) + "\n");

        var e = new ltc_explanation();
        int result = Grouper.Explain(line, 0, ref e);
        if (result == 1)
        {
            Put("line\t" + N(number) + "\t1");
            Tab(e.group_code);
            Put("\n");
        }
        else
        {
            byte[] hint;
            byte[] rule = Grouper.Prefix(e.failure_rule);
            int r = Grouper.RuleHint(rule, line, out hint);
            Put("line\t" + N(number) + "\t" + N(result));
            Tab(rule);
            Put("\t" + N(r));
            Tab(hint);
            Put("\n");
        }

        byte[] text = Grouper.Prefix(line);
        byte[] utf8 = new byte[text.Length * 3 / 2 + 1];
        long bad;
        long toUtf8 = Grouper.Cp949ToUtf8(text, text.Length, utf8, out bad);
        if (toUtf8 < 0)
        {
            Put("convert\t" + N(number) + "\t" + N(toUtf8) + "\t" + N(bad) + "\n");
            return;
        }
        byte[] back = new byte[text.Length * 2 + 1];
        long badBack;
        long toCp949 = Grouper.Utf8ToCp949(utf8, (int)toUtf8, back, out badBack);
        bool same = toCp949 == text.Length && back.Take(text.Length).SequenceEqual(text);
        Put("convert\t" + N(number) + "\t" + N(toUtf8) + "\t" + N(toCp949) + "\t" + (same ? "1" : "0") + "\n");
    }

    static void ConverterFailures()
    {
        byte[] room = new byte[8];
        long bad;
        long r = Grouper.Utf8ToCp949(new byte[] { 0x61, 0x62, 0xC3, 0x28 }, 4, room, out bad);
        Put("convert_bad\t" + N(r) + "\t" + N(bad) + "\n");
        byte[] hangul = { 0xC7, 0xD1, 0xB1, 0xDB };
        r = Grouper.Cp949ToUtf8(hangul, 4, new byte[3], out bad);
        Put("convert_small\t" + N(r) + "\n");
        r = Grouper.Cp949ToUtf8(hangul, 4, room, out bad);
        Put("convert_hangul\t" + N(r) + "\t" + (r > 0 ? Hex(room.Take((int)r).ToArray()) : "") + "\n");
    }

    static string N(long value)
    {
        return value.ToString(CultureInfo.InvariantCulture);
    }

    static string Hex(byte[] bytes)
    {
        return BitConverter.ToString(bytes).Replace("-", "");
    }

    // ASCII text of this program.
    static void Put(string text)
    {
        byte[] bytes = Encoding.ASCII.GetBytes(text);
        output.Write(bytes, 0, bytes.Length);
    }

    // A TAB and a NUL-terminated member's bytes as they stand.
    static void Tab(byte[] member)
    {
        output.WriteByte((byte)'\t');
        byte[] text = Grouper.Prefix(member);
        output.Write(text, 0, text.Length);
    }
}
