// Polled items: what Channel.AddItem returns, with typed access to the value the worker
// last read and a setter that has it written in the worker's next cycle.
using System;
using System.Runtime.CompilerServices;

namespace Quenda {

public enum Area {
    Coils = Native.QUENDA_AREA_COILS,
    DiscreteInputs = Native.QUENDA_AREA_DISCRETE_INPUTS,
    HoldingRegisters = Native.QUENDA_AREA_HOLDING_REGISTERS,
    InputRegisters = Native.QUENDA_AREA_INPUT_REGISTERS
}

/// <summary>When the worker reads an item: never, once after each definition or write, or
/// in every cycle.</summary>
public enum Access {
    None = Native.QUENDA_ACCESS_NONE,
    Refresh = Native.QUENDA_ACCESS_REFRESH,
    Cyclic = Native.QUENDA_ACCESS_CYCLIC
}

public enum ItemState { Failed = 0, Valid = 1, Unread = 2, WritePending = 3 }

public enum ItemType { Bool, UInt16, Int16, Float, Double, Int32, UInt32, Int64, UInt64, Text }

/// <summary>One value of a channel's poll table: a coil or input, or Span neighbouring
/// registers from table index Index on, in the channel's word order.</summary>
public sealed class Item {
    readonly Channel channel;
    public int Index { get; private set; }
    public ItemType Type { get; private set; }
    public int Span { get; private set; }
    public int Address { get; private set; }
    public Area Area { get; private set; }

    internal Item(Channel channel, int index, ItemType type, int span, int address, Area area) {
        this.channel = channel;
        Index = index;
        Type = type;
        Span = span;
        Address = address;
        Area = area;
    }

    internal static int SpanOf(ItemType type, int registers) {
        switch (type) {
        case ItemType.Float:
        case ItemType.Int32:
        case ItemType.UInt32:
            return 2;
        case ItemType.Double:
        case ItemType.Int64:
        case ItemType.UInt64:
            return 4;
        case ItemType.Text:
            if (registers < 1 || registers > short.MaxValue)
                throw new ArgumentOutOfRangeException("registers", registers,
                                                      "a text item needs 1..32767 registers");
            return registers;
        default:
            return 1;
        }
    }

    /// <summary>The state of its registers together: failed, else write pending, else
    /// unread when any of them is; valid when all are.</summary>
    public ItemState State {
        get {
            var seen = new bool[4];
            for (int offset = 0; offset < Span; offset++) {
                int state = Native.QUENDA_GetItemState(Number, (short)(Index + offset));
                if (state < 0) return ItemState.Failed;
                seen[state] = true;
            }
            foreach (var state in new[] { ItemState.Failed, ItemState.WritePending,
                                          ItemState.Unread })
                if (seen[(int)state]) return state;
            return ItemState.Valid;
        }
    }

    public bool Valid {
        get { return State == ItemState.Valid; }
    }

    short Number {
        get { return channel.Number; }
    }

    short At {
        get { return (short)Index; }
    }

    /// <summary>The value as Type (bool, ushort, short, float, double, int, uint, long,
    /// ulong or string).</summary>
    public object Value {
        get {
            switch (Type) {
            case ItemType.Bool:
                return Boolean;
            case ItemType.UInt16:
                return UInt16;
            case ItemType.Int16:
                return Int16;
            case ItemType.Float:
                return Float;
            case ItemType.Double:
                return Double;
            case ItemType.Int32:
                return Int32;
            case ItemType.UInt32:
                return UInt32;
            case ItemType.Int64:
                return Int64;
            case ItemType.UInt64:
                return UInt64;
            default:
                return Text;
            }
        }
        set {
            switch (Type) {
            case ItemType.Bool:
                Boolean = Convert.ToBoolean(value);
                break;
            case ItemType.UInt16:
                UInt16 = Convert.ToUInt16(value);
                break;
            case ItemType.Int16:
                Int16 = Convert.ToInt16(value);
                break;
            case ItemType.Float:
                Float = Convert.ToSingle(value);
                break;
            case ItemType.Double:
                Double = Convert.ToDouble(value);
                break;
            case ItemType.Int32:
                Int32 = Convert.ToInt32(value);
                break;
            case ItemType.UInt32:
                UInt32 = Convert.ToUInt32(value);
                break;
            case ItemType.Int64:
                Int64 = Convert.ToInt64(value);
                break;
            case ItemType.UInt64:
                UInt64 = Convert.ToUInt64(value);
                break;
            default:
                Text = Convert.ToString(value);
                break;
            }
        }
    }

    // Each property below reads or writes the item as that type, whatever Type says; the
    // library refuses what its area and span do not allow.
    public bool Boolean {
        get { return Get<bool>(Native.QUENDA_GetBooleanValue); }
        set { Set(Native.QUENDA_SetBooleanValue(Number, At, value)); }
    }
    public ushort UInt16 {
        get { return Get<ushort>(Native.QUENDA_GetDecimalValue); }
        set { Set(Native.QUENDA_SetDecimalValue(Number, At, value)); }
    }
    public short Int16 {
        get { return Get<short>(Native.QUENDA_GetIntegerValue); }
        set { Set(Native.QUENDA_SetIntegerValue(Number, At, value)); }
    }
    public float Float {
        get { return Get<float>(Native.QUENDA_GetFloatValue); }
        set { Set(Native.QUENDA_SetFloatValue(Number, At, value)); }
    }
    public double Double {
        get { return Get<double>(Native.QUENDA_GetDoubleValue); }
        set { Set(Native.QUENDA_SetDoubleValue(Number, At, value)); }
    }
    public int Int32 {
        get { return Get<int>(Native.QUENDA_GetInt32Value); }
        set { Set(Native.QUENDA_SetInt32Value(Number, At, value)); }
    }
    public uint UInt32 {
        get { return Get<uint>(Native.QUENDA_GetUInt32Value); }
        set { Set(Native.QUENDA_SetUInt32Value(Number, At, value)); }
    }
    public long Int64 {
        get { return Get<long>(Native.QUENDA_GetInt64Value); }
        set { Set(Native.QUENDA_SetInt64Value(Number, At, value)); }
    }
    public ulong UInt64 {
        get { return Get<ulong>(Native.QUENDA_GetUInt64Value); }
        set { Set(Native.QUENDA_SetUInt64Value(Number, At, value)); }
    }

    /// <summary>The text of its Span registers, one byte a character (Latin-1), up to the
    /// first zero character.</summary>
    public string Text {
        get {
            var bytes = new byte[Span * 2 + 1];
            Set(Native.QUENDA_GetStringValue(Number, At, (short)Span, bytes, bytes.Length), "read");
            int length = Array.IndexOf(bytes, (byte)0);
            var text = new char[length];
            for (int i = 0; i < length; i++)
                text[i] = (char)bytes[i];
            return new string(text);
        }
        set {
            if (value == null) throw new ArgumentNullException("value");
            var bytes = new byte[value.Length + 1];
            for (int i = 0; i < value.Length; i++) {
                if (value[i] > 0xFF)
                    throw new ArgumentException("a device's text holds Latin-1 characters " +
                                                "only, not " + value[i]);
                bytes[i] = (byte)value[i];
            }
            Set(Native.QUENDA_SetStringValue(Number, At, (short)Span, bytes));
        }
    }

    delegate bool Getter<T>(short channel, short index, out T value);

    T Get<T>(Getter<T> getter, [CallerMemberName] string type = "") {
        T value;
        if (!getter(Number, At, out value)) throw Refused("read", type);
        return value;
    }

    void Set(bool done, string verb = "write", [CallerMemberName] string type = "") {
        if (!done) throw Refused(verb, type);
    }

    Exception Refused(string verb, string type) {
        return new InvalidOperationException(
            "item " + Index + " (" + Area + " " + Address + "): the library cannot " + verb +
            " it as " + type + " (its area or neighbouring registers do not allow it" +
            (type == "Text" ? ", or the text is longer than two characters a register" : "") + ")");
    }

    public override string ToString() {
        return "Item " + Area + " " + Address + " " + Type + " (index " + Index + ")";
    }
}

}
