// Which of the library's 255 channel numbers a Channel object of this process holds, and
// the trace delegates the library may call.
using System;

namespace Quenda {

static class ChannelNumbers {
    public const int Count = 255;
    static readonly object guard = new object();
    static readonly bool[] held = new bool[Count];
    // Rooted here, not only in the Channel: a Channel dropped while its worker runs is
    // collected before its finalizer stops the worker, and the delegate must outlive that.
    static readonly QUENDA_TraceCallback[] traces = new QUENDA_TraceCallback[Count];

    /// <summary>Takes number, or the lowest free one for null.</summary>
    public static short Claim(int? number) {
        lock (guard) {
            if (number == null) {
                int free = Array.IndexOf(held, false);
                if (free < 0)
                    throw new InvalidOperationException(
                        "all 255 channels are held by Channel objects; dispose one first");
                number = free;
            } else if (number < 0 || number >= Count) {
                throw new ArgumentOutOfRangeException("channel", number, "channels are 0..254");
            } else if (held[number.Value]) {
                throw new InvalidOperationException(
                    "channel " + number + " is held by another Channel object; dispose it " +
                    "first, or leave the number out to take a free one");
            }
            held[number.Value] = true;
            return (short)number.Value;
        }
    }

    public static void Release(short number) {
        lock (guard) {
            held[number] = false;
            traces[number] = null;
        }
    }

    public static void KeepTrace(short number, QUENDA_TraceCallback callback) {
        lock (guard) traces[number] = callback;
    }
}

}
