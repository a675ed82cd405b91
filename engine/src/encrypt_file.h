#pragma once
// The engine's encryption with the OpenSSL library context made explicit, so
// a caller (a test) can run it against a context without the cipher.

#include <openssl/types.h>

#include "engine/engine.h"

namespace parcelock {

EncryptResult EncryptInLibraryContext(OSSL_LIB_CTX* libraryContext, const SourceFile& source,
                                      const TargetFile& target,
                                      std::span<const Recipient> recipients,
                                      const EncryptOptions& options);

} // namespace parcelock
