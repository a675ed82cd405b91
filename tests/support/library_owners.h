#pragma once
// Owners of the library objects the test support makes and reads, shared by its files.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>
#include <string>

namespace parcelock::test {

struct X509Free {
    void operator()(X509* p) const { X509_free(p); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct FileClose {
    void operator()(FILE* p) const { std::fclose(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using CertificatePtr = std::unique_ptr<X509, X509Free>;

// Runs a shell command; throws with its output when it fails.
void MustRun(const std::string& command);

} // namespace parcelock::test
