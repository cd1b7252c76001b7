// Prints the declarations of Quenda.cs as the runtime sees them (after compilation), one
// line each, for declarations_test.py to hold against the header.
using System;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;
using Quenda;

static class Signatures {
    static readonly Type[] Keywords = { typeof(void),   typeof(byte),  typeof(short),
                                        typeof(ushort), typeof(int),   typeof(uint),
                                        typeof(long),   typeof(ulong), typeof(float),
                                        typeof(double), typeof(bool),  typeof(string) };
    static readonly string[] KeywordNames = { "void",  "byte",   "short", "ushort",
                                              "int",   "uint",   "long",  "ulong",
                                              "float", "double", "bool",  "string" };

    static string TypeName(Type type) {
        if (type.IsArray) return TypeName(type.GetElementType()) + "[]";
        int keyword = Array.IndexOf(Keywords, type);
        return keyword >= 0 ? KeywordNames[keyword] : type.Name;
    }

    static string Marshalling(ParameterInfo parameter) {
        var marshal = parameter.GetCustomAttributes(typeof(MarshalAsAttribute), false)
                          .Cast<MarshalAsAttribute>()
                          .FirstOrDefault();
        return marshal == null ? "" : ":" + marshal.Value;
    }

    // e.g. "out bool:U1 value", "[Out] ushort[] values", "string:LPStr host"
    static string Parameter(ParameterInfo parameter) {
        Type type = parameter.ParameterType;
        string text =
            TypeName(type.IsByRef ? type.GetElementType() : type) + Marshalling(parameter);
        if (type.IsByRef)
            text = (parameter.IsOut && !parameter.IsIn ? "out " : "ref ") + text;
        else if (type.IsArray)
            text = (parameter.IsIn ? "[In]" : "") + (parameter.IsOut ? "[Out]" : "") + " " + text;
        return text.Trim() + " " + parameter.Name;
    }

    static string Arguments(MethodInfo method) {
        return string.Join(";", method.GetParameters().Select(Parameter));
    }

    static void Exports() {
        foreach (MethodInfo method in typeof(Native).GetMethods(
                     BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static)) {
            var import =
                (DllImportAttribute)method.GetCustomAttributes(typeof(DllImportAttribute), false)
                    .FirstOrDefault();
            if (import == null) continue;
            Console.WriteLine("export {0} entry={1} library={2} call={3} result={4}{5} ({6})",
                              method.Name, import.EntryPoint ?? method.Name, import.Value,
                              import.CallingConvention, TypeName(method.ReturnType),
                              Marshalling(method.ReturnParameter), Arguments(method));
        }
    }

    static void Callback() {
        Type type = typeof(QUENDA_TraceCallback);
        var pointer = (UnmanagedFunctionPointerAttribute)type
                          .GetCustomAttributes(typeof(UnmanagedFunctionPointerAttribute), false)
                          .FirstOrDefault();
        MethodInfo invoke = type.GetMethod("Invoke");
        Console.WriteLine("callback {0} call={1} result={2} ({3})", type.Name,
                          pointer == null ? "none" : pointer.CallingConvention.ToString(),
                          TypeName(invoke.ReturnType), Arguments(invoke));
    }

    static void Record() {
        Type type = typeof(tagMBusItemDef);
        var fields = type.GetFields(BindingFlags.Public | BindingFlags.Instance)
                         .Select(f => TypeName(f.FieldType) + " " + f.Name + "@" +
                                      Marshal.OffsetOf(type, f.Name));
        Console.WriteLine("record {0} layout={1} size={2} ({3})", type.Name,
                          type.StructLayoutAttribute.Value, Marshal.SizeOf(type),
                          string.Join(";", fields));
    }

    static void Constants() {
        foreach (FieldInfo field in typeof(Native).GetFields(BindingFlags.Public |
                                                             BindingFlags.Static)) {
            if (field.IsLiteral)
                Console.WriteLine("constant {0} {1}", field.Name, field.GetRawConstantValue());
        }
    }

    static void Main() {
        Exports();
        Callback();
        Record();
        Constants();
    }
}
