#include "background_encryption.h"

#include "engine/engine.h"
#include "history/run_record_of_engine.h"

#include <QEventLoop>
#include <QMetaObject>

#include <thread>

namespace parcelock {

RecordedEncryption
EncryptInBackground(const EncryptionRequest& request,
                    const std::function<void(std::uint64_t, std::uint64_t)>& progress)
{
    QEventLoop loop;
    RecordedEncryption run;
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
            run = RecordedEncryption{Encrypt(SourceFile{request.source},
                                             TargetFile{request.destination}, *request.recipient,
                                             options),
                                     *request.recipient};
        else
            run = EncryptForRecord(
                SourceFile{request.source}, TargetFile{request.destination},
                RecipientSource{request.certificate, request.discoveryDirectory, false}, options);
        // Queued after every progress report, so the loop sees them all first.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    return run;
}

} // namespace parcelock
