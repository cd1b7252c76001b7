// The serial line's settings as the library numbers them.
namespace Quenda {

public enum SerialFraming { Ascii = Native.QUENDA_SERIAL_ASCII, Rtu = Native.QUENDA_SERIAL_RTU }

public enum Parity {
    None = Native.QUENDA_PARITY_NONE,
    Odd = Native.QUENDA_PARITY_ODD,
    Even = Native.QUENDA_PARITY_EVEN,
    Mark = Native.QUENDA_PARITY_MARK,
    Space = Native.QUENDA_PARITY_SPACE
}

public enum StopBits {
    One = Native.QUENDA_STOP_BITS_ONE,
    OneAndHalf = Native.QUENDA_STOP_BITS_ONE_AND_HALF,
    Two = Native.QUENDA_STOP_BITS_TWO
}

public enum FlowControl {
    None = Native.QUENDA_FLOW_NONE,
    Hardware = Native.QUENDA_FLOW_HARDWARE,
    XonXoff = Native.QUENDA_FLOW_XON_XOFF
}

}
