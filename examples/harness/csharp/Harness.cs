// Runs an assessment file through ltcgrouper and writes a results file.
//
//   Harness DECK RESULTS   groups every line of DECK and writes RESULTS:
//                          a CSV with the header line,result,group,message
//                          (message in UTF-8), one row per line of DECK.
//   Harness --layout       prints the offset and size of every member of the
//                          explanation structs as this program declares them.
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
using System;
using System.Collections.Generic;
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
            return 0;
        }
        if (args.Length != 2 || args[0].StartsWith("-"))
        {
            Console.Error.WriteLine("usage: Harness DECK RESULTS | Harness --layout");
            return 2;
        }
        try
        {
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
    static List<byte[]> SplitLines(byte[] data)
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
