// The engine's whole run on one file, for the bench only: what
// parcelock-encrypt does, without its command line, with the content cipher
// named. "one-thread" keeps the whole run on one thread, as a batch that fills
// the cores does, so the bench can set the second thread against it.
//
// usage: engine_encrypt des|aes256 CERTIFICATE SOURCE TARGET [one-thread]   (the target is replaced)

#include <cstdio>
#include <cstring>

#include "engine/engine.h"

int main(int argc, char** argv)
{
    const bool oneThread = argc == 6 && std::strcmp(argv[5], "one-thread") == 0;
    if ((argc != 5 && !oneThread) ||
        (std::strcmp(argv[1], "des") != 0 && std::strcmp(argv[1], "aes256") != 0)) {
        std::fprintf(stderr,
                     "usage: engine_encrypt des|aes256 CERTIFICATE SOURCE TARGET [one-thread]\n");
        return 2;
    }
    parcelock::EncryptOptions options;
    options.replace = parcelock::Replace::Always();
    options.cipher = std::strcmp(argv[1], "aes256") == 0
                         ? parcelock::ContentCipherKind::Aes256Cbc
                         : parcelock::ContentCipherKind::TripleDesCbc;
    if (oneThread) {
        options.secondCore = parcelock::SecondCore::Leave;
    }
    const parcelock::EncryptResult result = parcelock::EncryptFileForRecipient(
        parcelock::SourceFile{argv[3]}, parcelock::TargetFile{argv[4]},
        parcelock::RecipientSource{argv[2], ""}, options);
    if (!result.ok()) {
        std::fputs(result.message.c_str(), stderr);
        return 1;
    }
    return 0;
}
