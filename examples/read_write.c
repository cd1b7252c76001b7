/* Direct requests from C: write three holding registers and a coil of slave 1, read them
   back. Usage: read_write HOST PORT (try it against: quenda-sim --port 5020). */
#include <quenda.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static int wait_for_connection(int16_t channel) {
    /* OpenComm only starts a TCP connection; it is there once IsOpened says so. */
    for (int i = 0; i < 100; ++i) {
        if (QUENDA_IsOpened(channel)) return 1;
        if (QUENDA_ErrorCode(channel) != 0) break;
        usleep(50000);
    }
    printf("no connection, error %d\n", QUENDA_ErrorCode(channel));
    return 0;
}

int main(int argc, char** argv) {
    const int16_t channel = 0, slave = 1;
    if (argc != 3) {
        fprintf(stderr, "usage: %s HOST PORT\n", argv[0]);
        return 2;
    }
    /* time-out 500 ms, 50 ms between attempts, 2 attempts */
    QUENDA_SetParam(channel, QUENDA_TRANSPORT_TCP, argv[1], atoi(argv[2]), 500, 50, 2);
    if (!QUENDA_OpenComm(channel) || !wait_for_connection(channel)) return 1;

    uint16_t written[3] = {10, 20, 30};
    int32_t rc = QUENDA_WriteHoldingRegisters(channel, slave, 100, 3, written, sizeof written);
    printf("write registers 100..102: %d\n", rc);

    uint16_t read[3] = {0};
    rc = QUENDA_ReadHoldingRegisters(channel, slave, 100, 3, read, sizeof read);
    printf("read registers 100..102: %d -> %u %u %u\n", rc, read[0], read[1], read[2]);

    uint8_t on = 1, coil = 0;
    rc = QUENDA_WriteCoilStatus(channel, slave, 5, 1, &on, 1);
    printf("write coil 5: %d\n", rc);
    rc = QUENDA_ReadCoilStatus(channel, slave, 5, 1, &coil, 1);
    printf("read coil 5: %d -> %u\n", rc, coil);

    /* No slave 2 on this line: the request times out after its attempts. */
    rc = QUENDA_ReadHoldingRegisters(channel, 2, 1, 1, read, sizeof read);
    char words[200];
    QUENDA_ErrorText(rc, words, sizeof words);
    printf("read from slave 2: %d (%s)\n", rc, words);

    QUENDA_CloseComm(channel);
    return 0;
}
