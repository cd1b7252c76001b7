/* Links libquenda.so from an installed tree and calls a few exports. */
#include <quenda.h>
#include <stdio.h>

int main(void) {
    int index = QUENDA_AddItem(0, 0, 1, 3, 1, 2);
    printf("items %d, index %d, error code of channel 255 %d\n", QUENDA_ItemsCount(0), index,
           QUENDA_ErrorCode(255));
    return QUENDA_ItemsCount(0) == 1 && QUENDA_ErrorCode(255) == -1 ? 0 : 1;
}
