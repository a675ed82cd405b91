/*
 * Reduces OpenSSL's error queue to one string, falling back to the library's generic error format
 * when a code has no reason text.
 */
#include "openssl_util.h"

#include <openssl/err.h>

namespace parcelock::ossl {

std::string TakeErrorText()
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) {
        return {};
    }
    if (const char* reason = ERR_reason_error_string(code)) {
        return reason;
    }
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    return buffer;
}

} // namespace parcelock::ossl
