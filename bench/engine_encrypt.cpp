// The engine's whole run on one file, for the bench only: what
// parcelock-encrypt does, without its command line, with the content cipher
// named. The bench uses it for AES where the program has no way to ask for it.
//
// usage: engine_encrypt des|aes256 CERTIFICATE SOURCE TARGET   (the target is replaced)

#include <cstdio>
#include <cstring>

#include "engine/engine.h"

int main(int argc, char** argv)
{
    if (argc != 5 || (std::strcmp(argv[1], "des") != 0 && std::strcmp(argv[1], "aes256") != 0)) {
        std::fprintf(stderr, "usage: engine_encrypt des|aes256 CERTIFICATE SOURCE TARGET\n");
        return 2;
    }
    parcelock::EncryptOptions options;
    options.replace = parcelock::ReplacePolicy::Always;
    options.cipher = std::strcmp(argv[1], "aes256") == 0
                         ? parcelock::ContentCipherKind::Aes256Cbc
                         : parcelock::ContentCipherKind::TripleDesCbc;
    const parcelock::EncryptResult result = parcelock::EncryptFileForRecipient(
        parcelock::SourceFile{argv[3]}, parcelock::TargetFile{argv[4]},
        parcelock::RecipientSource{argv[2], ""}, options);
    if (!result.ok()) {
        std::fputs(result.message.c_str(), stderr);
        return 1;
    }
    return 0;
}
