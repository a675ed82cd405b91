#include "exception_guard.h"

#include <openssl/err.h>

#include <cerrno>
#include <exception>
#include <new>
#include <system_error>

#include "engine/engine.h"

namespace parcelock {

std::string MessageForCurrentException()
{
    ERR_clear_error();
    std::string reason;
    try {
        throw;
    } catch (const std::bad_alloc&) {
        FormatSystemError(reason, ENOMEM);
        return "Error. " + reason + ". Could not allocate memory for the source data.\n";
    } catch (const std::system_error& error) {
        reason = error.code().message();
    } catch (const std::exception& error) {
        reason = error.what();
    } catch (...) {
        reason = "Unknown error";
    }
    return "Error in CryptEncryptMessage. " + reason + ". Could not encrypt the data.\n";
}

} // namespace parcelock
