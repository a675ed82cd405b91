#pragma once
// The engine's one operation with the OpenSSL library context made explicit,
// so a caller (a test) can run it against a context without the cipher.

#include <openssl/types.h>

#include "engine/engine.h"

namespace parcelock {

int EncryptFileInLibraryContext(OSSL_LIB_CTX* libraryContext, const std::string& sourcePath,
                                const std::string& destinationPath,
                                const std::string& certificatePath, std::string& message,
                                const std::string& discoveryDirectory,
                                const EncryptOptions& options);

} // namespace parcelock
