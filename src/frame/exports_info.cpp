// What a host may ask without a channel: the words of a code, the library's version.
#include <algorithm>
#include <cstring>

#include "frame/error_text.h"
#include "quenda.h"

extern "C" {

int32_t QUENDA_CALL QUENDA_ErrorText(int32_t code, char* text, int32_t size) {
    try {
        const std::string words = ErrorWords(code);
        if (text != nullptr && size > 0) {
            const size_t count = std::min(words.size(), static_cast<size_t>(size - 1));
            std::memcpy(text, words.data(), count);
            text[count] = '\0';
        }
        return static_cast<int32_t>(words.size());
    } catch (...) {
        if (text != nullptr && size > 0) text[0] = '\0';
        return 0;
    }
}

int32_t QUENDA_CALL QUENDA_GetVersion(void) {
    return QUENDA_VERSION_NUMBER;
}

} // extern "C"
