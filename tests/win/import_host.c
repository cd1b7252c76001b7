/* A C host linked against QUENDA.dll's import library, compiled with quenda.h as a C
   compiler compiles it (stdcall, decorated names): each call below must link and reach
   the export of the same name. Exits 0 when every check holds. */
#include <stdio.h>
#include <string.h>

#include "quenda.h"

/* Takes one channel, 40, from an empty item list through editing, a failed open, start and stop,
   and then the extensions, in a single straight run. A failed check is printed and counted but
   does not end the run, so one run shows all failures. The order matters: later checks rely on the
   items, settings and stopped state that earlier ones leave. */
static int failures = 0;

/* The condition is expanded once as code and once as text, so a call inside it runs a single time.
   Where conditions are joined by &&, a failed first call skips the ones after it. */
#define CHECK(cond)                                                                                \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond);                             \
            ++failures;                                                                            \
        }                                                                                          \
    } while (0)

static int traced = 0;

static void QUENDA_CALLBACK Trace(void* context, int32_t direction, const uint8_t* bytes,
                                  int32_t length, int64_t timeUs) {
    (void)direction, (void)bytes, (void)length, (void)timeUs;
    if (context == &traced) ++traced;
}

int main(void) {
    const int16_t c = 40;
    tagMBusItemDef def = {5, 6, 3, 77, 1};
    tagMBusItemDef back;
    uint16_t words[2] = {0, 0};
    /* Starts nonzero so that reading 0 later proves the call wrote it. */
    uint8_t flag = 9;

    CHECK(QUENDA_ItemsCount(c) == 0);
    CHECK(QUENDA_IsOpened(c) == 0 && QUENDA_IsStarted(c) == 0 && QUENDA_IsOnLine(c) == 0);
    CHECK(QUENDA_AddItem(c, 0, 1, 3, 1, 2) == 0);
    /* Inserting at index 0 returns 0 and moves the first item to index 1, which SetItem then
       overwrites. */
    CHECK(QUENDA_InsertItem(c, 0, 0, 1, 3, 2, 2) == 0);
    CHECK(QUENDA_ItemsCount(c) == 2);
    /* The record goes by value: five 32-bit slots, seven with channel and index. */
    CHECK(QUENDA_SetItem(c, 1, def) == 1);
    memset(&back, 0, sizeof back);
    CHECK(QUENDA_GetItem(c, 1, &back) == 1);
    CHECK(memcmp(&back, &def, sizeof def) == 0);
    CHECK(QUENDA_SetActivePage(c, 5) == 1 && QUENDA_GetActivePage(c) == 5);
    CHECK(QUENDA_SetDoubleValue(c, 0, 1.0) == 0); /* not four holding registers */
    CHECK(QUENDA_GetBooleanValue(c, 0, &flag) == 1 && flag == 0);
    CHECK(QUENDA_DeleteItem(c, 0) == 1 && QUENDA_ItemsCount(c) == 1);
    CHECK(QUENDA_ClearItems(c) == 1 && QUENDA_ItemsCount(c) == 0);
    CHECK(QUENDA_SetComm(c, 99, 1, 19200, 2, 7, 2, 0) == 1);
    CHECK(QUENDA_SetParam(c, 1, NULL, 502, 100, 10, 1) == 1);
    CHECK(QUENDA_OpenComm(c) == 0); /* COM99 does not exist */
    CHECK(QUENDA_ErrorCode(c) == 0 && QUENDA_ErrorCount(c) == 0);
    /* Starting succeeds although the open before it failed. */
    CHECK(QUENDA_StartComm(c) == 1 && QUENDA_IsStarted(c) == 1);
    CHECK(QUENDA_AddItem(c, 0, 1, 3, 1, 2) == -1); /* refused while started */
    CHECK(QUENDA_StopComm(c) == 1 && QUENDA_IsStarted(c) == 0);
    CHECK(QUENDA_CloseComm(c) == 1);
    QUENDA_ClearError(c);
    CHECK(QUENDA_ElapsedTime(c) >= 0);
    /* The channel is closed here, so the direct read must report a failure. */
    CHECK(QUENDA_ReadHoldingRegisters(c, 1, 1, 1, words, sizeof words) != 0);
    /* The extensions, through the same import library. */
    CHECK(QUENDA_SetCommDevice(c, "COM98") == 1 && QUENDA_OpenComm(c) == 0);
    CHECK(QUENDA_SetCommDevice(c, NULL) == 1);
    CHECK(QUENDA_AddItem(c, 0, 1, 3, 1, 2) == 0 && QUENDA_GetItemState(c, 0) == 2);
    CHECK(QUENDA_GetItemState(c, 1) == -1 && QUENDA_ClearItems(c) == 1);
    CHECK(QUENDA_SetTrace(c, Trace, &traced) == 1 && QUENDA_SetTrace(c, NULL, NULL) == 1);
    CHECK(QUENDA_SetOption(c, QUENDA_OPTION_IDLE_PAUSE, 250) == 1);
    CHECK(QUENDA_GetOption(c, QUENDA_OPTION_IDLE_PAUSE) == 250);
    CHECK(QUENDA_SetOption(c, QUENDA_OPTION_IDLE_PAUSE, 1) == 1);
    CHECK(QUENDA_GetLastException(c) == 0 && QUENDA_GetLastException(255) == -1);
    /* Channels run from 0 to 254, so 255 and -1 lie just past either end. */
    CHECK(QUENDA_ErrorCode(255) == -1 && QUENDA_ErrorCount(-1) == -1);
    CHECK(QUENDA_ReadCoilStatus(255, 1, 1, 1, &flag, 1) == -1);
    if (failures == 0) printf("import host: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
