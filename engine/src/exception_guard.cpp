/*
 * Rethrows the exception being handled to sort it by type and turn it into a failed Result.
 */
#include "exception_guard.h"

#include <openssl/err.h>

#include <cerrno>
#include <exception>
#include <new>
#include <system_error>

#include "base/file_io.h"
#include "messages.h"

namespace parcelock {

Result ResultForCurrentException()
{
    ERR_clear_error();
    std::string reason;
    try {
        // Works only while an exception is being handled; with none active, this throw would call
        // std::terminate.
        throw;
    } catch (const std::bad_alloc&) {
        return Failure(Status::OutOfMemory, Text::OutOfMemory, {SystemText(ENOMEM)}, ENOMEM);
    } catch (const std::system_error& error) {
        reason = error.code().message();
    } catch (const std::exception& error) {
        reason = error.what();
    } catch (...) {
        reason = FormatText(Text::UnknownError);
    }
    return Failure(Status::Internal, Text::EncryptFailed, {reason});
}

} // namespace parcelock
