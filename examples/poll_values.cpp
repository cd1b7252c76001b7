// Cyclic polling from C++: define items, start the channel, read typed values as the
// worker brings them in, and hand over a value to write.
// Usage: poll_values HOST PORT (try it against: quenda-sim --port 5020 --static).
#include <quenda.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

constexpr int16_t Channel = 0, Slave = 1, Page = 1;
constexpr int32_t StateValid = 1;

// Waits (bounded) until the predicate holds; polling is asynchronous.
template <typename F> bool WaitFor(F predicate) {
    for (int i = 0; i < 200; ++i) {
        if (predicate()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

bool AllValid(int16_t count) {
    for (int16_t i = 0; i < count; ++i)
        if (QUENDA_GetItemState(Channel, i) != StateValid) return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s HOST PORT\n", argv[0]);
        return 2;
    }
    QUENDA_SetParam(Channel, QUENDA_TRANSPORT_TCP, argv[1], std::atoi(argv[2]), 1000, 20, 3);
    // Items first (the table is locked while the channel is open): a float in holding
    // registers 11-12, a double in 13-16, a plain register 50 and coil 9.
    for (int16_t address = 11; address <= 16; ++address)
        QUENDA_AddItem(Channel, Page, Slave, QUENDA_AREA_HOLDING_REGISTERS, address,
                       QUENDA_ACCESS_CYCLIC);
    int16_t reg50 = static_cast<int16_t>(QUENDA_AddItem(
        Channel, Page, Slave, QUENDA_AREA_HOLDING_REGISTERS, 50, QUENDA_ACCESS_CYCLIC));
    int16_t coil9 = static_cast<int16_t>(
        QUENDA_AddItem(Channel, Page, Slave, QUENDA_AREA_COILS, 9, QUENDA_ACCESS_CYCLIC));
    QUENDA_SetActivePage(Channel, Page);
    if (!QUENDA_OpenComm(Channel) || !WaitFor([] { return QUENDA_IsOpened(Channel) != 0; })) {
        std::printf("no connection, error %d\n", QUENDA_ErrorCode(Channel));
        return 1;
    }
    QUENDA_StartComm(Channel);
    WaitFor([] { return AllValid(8); });

    float f = 0;
    double d = 0;
    uint16_t value = 0;
    uint8_t bit = 0;
    QUENDA_GetFloatValue(Channel, 0, &f);
    QUENDA_GetDoubleValue(Channel, 2, &d);
    QUENDA_GetDecimalValue(Channel, reg50, &value);
    QUENDA_GetBooleanValue(Channel, coil9, &bit);
    std::printf("float at 11: %.5f\ndouble at 13: %.10f\nregister 50: %u\ncoil 9: %u\n", f, d,
                value, bit);

    // A setter marks the item pending; the write pass sends it, the next read brings it back.
    QUENDA_SetDecimalValue(Channel, reg50, 4242);
    WaitFor([&] { return QUENDA_GetItemState(Channel, reg50) == StateValid; });
    QUENDA_GetDecimalValue(Channel, reg50, &value);
    std::printf("register 50 after writing 4242: %u\n", value);
    std::printf("on-line: %u, errors: %d\n", QUENDA_IsOnLine(Channel), QUENDA_ErrorCount(Channel));

    QUENDA_StopComm(Channel);
    QUENDA_CloseComm(Channel);
    return 0;
}
