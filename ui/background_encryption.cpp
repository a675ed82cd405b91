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
    int result = 0;
    std::string workerMessage;
    std::thread worker([&] {
        EncryptOptions options;
        options.cancel = request.cancel;
        if (progress) {
            options.progress = [&loop, &progress](std::uint64_t done, std::uint64_t total) {
                QMetaObject::invokeMethod(
                    &loop, [&progress, done, total] { progress(done, total); },
                    Qt::QueuedConnection);
            };
        }
        result = EncryptFileForRecipient(request.source, request.destination, request.certificate,
                                         workerMessage, request.discoveryDirectory, options);
        // Queued after every progress report, so the loop sees them all first.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    message = workerMessage;
    if (result == 1)
        return RunOutcome::Encrypted;
    return workerMessage == kCancelledMessage ? RunOutcome::Cancelled : RunOutcome::Failed;
}

} // namespace parcelock
