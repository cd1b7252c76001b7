// A result code of the library other than 0, with the library's own words for it.
using System;
using System.Text;

namespace Quenda {

/// <summary>The library answered Code (e.g. 4120) to Operation (e.g.
/// "ReadHoldingRegisters"); Words is what QUENDA_ErrorText says of the code. When the
/// slave answered with an exception (request code 140), Function and ExceptionCode are its
/// function code and Modbus exception code, else 0.</summary>
public class QuendaException : Exception {
    public int Code { get; private set; }
    public string Words { get; private set; }
    public string Operation { get; private set; }
    public int Function { get; private set; }
    public int ExceptionCode { get; private set; }

    /// <summary>lastException: QUENDA_GetLastException's function * 256 + exception code,
    /// taken only for a code that says the slave answered with an exception.</summary>
    public QuendaException(int code, string operation, int lastException = 0)
        : base(operation + ": " + code + ": " + WordsOf(code) + Answered(code, lastException)) {
        Code = code;
        Words = WordsOf(code);
        Operation = operation;
        if (Answered(code, lastException) != "") {
            Function = lastException / 256;
            ExceptionCode = lastException % 256;
        }
    }

    static string Answered(int code, int lastException) {
        if (code % 1000 != 140 || lastException <= 0) return "";
        return " (function " + lastException / 256 + ", exception " + lastException % 256 + ")";
    }

    /// <summary>The library's words for any result or error code.</summary>
    public static string WordsOf(int code) {
        // Asked with size 0 first: the words may be of any length.
        int length = Native.QUENDA_ErrorText(code, null, 0);
        var text = new byte[length + 1];
        Native.QUENDA_ErrorText(code, text, text.Length);
        return Encoding.UTF8.GetString(text, 0, length);
    }
}

}
