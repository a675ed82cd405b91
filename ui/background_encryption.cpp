#include "ui/background_encryption.h"

#include "engine/engine.h"

#include <QEventLoop>
#include <QMetaObject>

#include <thread>

namespace parcelock {

RunOutcome EncryptInBackground(const EncryptionRequest& request, std::string& message,
                               const std::function<void(std::uint64_t, std::uint64_t)>& progress)
{
    QEventLoop loop;
    EncryptResult result;
    std::thread worker([&] {
        EncryptOptions options;
        options.cancel = request.cancel;
        options.replace = request.replace;
        options.expectedDevice = request.expectedDevice;
        options.expectedInode = request.expectedInode;
        if (progress) {
            options.progress = [&loop, &progress](std::uint64_t done, std::uint64_t total) {
                QMetaObject::invokeMethod(
                    &loop, [&progress, done, total] { progress(done, total); },
                    Qt::QueuedConnection);
            };
        }
        // A pipe is refused, as in the recipient line: a read that never ends
        // could not be cancelled.
        if (request.recipient != nullptr)
            result = Encrypt(SourceFile{request.source}, TargetFile{request.destination},
                             *request.recipient, options);
        else
            result = EncryptFileForRecipient(
                SourceFile{request.source}, TargetFile{request.destination},
                RecipientSource{request.certificate, request.discoveryDirectory, false}, options);
        // Queued after every progress report, so the loop sees them all first.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    message = result.message;
    switch (result.status) {
    case Status::Ok:
        return RunOutcome::Encrypted;
    case Status::Cancelled:
        return RunOutcome::Cancelled;
    default:
        return RunOutcome::Failed;
    }
}

} // namespace parcelock
