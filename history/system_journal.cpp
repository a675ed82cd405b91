/*
 * Formats a run's record as a syslog datagram and sends it to a local socket. SendToJournal checks
 * the path, connects, and then has FormatJournalDatagram put the priority, time and process number
 * in front of the key=value text. A step that fails ends in false, and nothing is retried.
 */
#include "history/system_journal.h"

#include <array>
#include <cstring>
#include <ctime>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "base/unique_fd.h"

namespace parcelock {
namespace {

constexpr int kFacilityUser = 1;
constexpr int kSeverityWarning = 4;
constexpr int kSeverityNotice = 5;
constexpr int kSeverityInfo = 6;

int Severity(RunResult result)
{
    switch (result) {
    case RunResult::Ok:
        return kSeverityInfo;
    case RunResult::Cancelled:
        return kSeverityNotice;
    case RunResult::Failed:
        break;
    }
    return kSeverityWarning;
}

// "Dec 18 02:45:07": the syslog time stamp, in English whatever the locale.
std::string SyslogTime(std::time_t when)
{
    static constexpr std::array<const char*, 12> kMonths = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
    localtime_r(&when, &local);
    std::array<char, 32> text{};
    // %2d pads a one-digit day with a space, as is usual in a syslog stamp: "Jan  3", not "Jan
    // 03".
    std::snprintf(text.data(), text.size(), "%s %2d %02d:%02d:%02d",
                  kMonths.at(static_cast<std::size_t>(local.tm_mon)), local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec);
    return text.data();
}

// value goes in as it stands, so text that may hold spaces or quotes must come through JsonString
// first.
void AddField(std::string& text, const char* key, const std::string& value)
{
    if (!text.empty()) {
        text += ' ';
    }
    text += key;
    text += '=';
    text += value;
}

} // namespace

// Missing bare values such as the size or serial are written as "-", while missing quoted ones
// appear as "". The key transport and the recipient list are left out when empty.
std::string FormatJournalText(const RunRecord& record)
{
    std::string text;
    AddField(text, "time", record.time);
    AddField(text, "result", JsonStatusWord(record.result));
    AddField(text, "program", record.program);
    AddField(text, "source", JsonString(record.source));
    AddField(text, "target", JsonString(record.target));
    AddField(text, "size", record.sourceSize ? std::to_string(*record.sourceSize) : "-");
    AddField(text, "recipient", JsonString(record.recipientName));
    AddField(text, "serial", record.recipientSerial.empty() ? "-" : record.recipientSerial);
    AddField(text, "fingerprint",
             record.recipientFingerprint.empty() ? "-" : record.recipientFingerprint);
    AddField(text, "sha256", record.targetSha256.empty() ? "-" : record.targetSha256);
    AddField(text, "reason", JsonString(record.message));
    AddField(text, "reason_nb", JsonString(record.reason));
    if (!record.keyTransport.empty()) {
        AddField(text, "key_transport", record.keyTransport);
    }
    if (!record.recipients.empty()) {
        AddField(text, "recipients", JsonString(RecipientsText(record)));
    }
    return text;
}

std::string FormatJournalDatagram(const RunRecord& record, std::time_t when, long pid)
{
    // The priority is facility times 8 plus severity: 14 for a run that went well, 13 for a
    // cancelled one and 12 for a failure.
    std::string datagram = "<" + std::to_string(kFacilityUser * 8 + Severity(record.result)) + ">";
    datagram += SyslogTime(when);
    datagram += " parcelock[";
    datagram += std::to_string(pid);
    datagram += "]: ";
    datagram += FormatJournalText(record);
    return datagram;
}

bool SendToJournal(const RunRecord& record, const std::string& socketPath)
{
    sockaddr_un address{};
    // An empty path means no journal. The >= leaves room for a terminating zero, which the zeroed
    // address supplies after the copy.
    if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.data(), socketPath.size());
    // Connecting a datagram socket only sets its receiver, so it fails at once when nobody has
    // that socket open; the non-blocking mode makes send return an error instead of waiting when
    // the receiver's queue is full.
    const UniqueFd socketFd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socketFd || ::connect(socketFd.get(), reinterpret_cast<const sockaddr*>(&address),
                               sizeof address) != 0) {
        return false;
    }
    const std::string datagram = FormatJournalDatagram(record, std::time(nullptr), ::getpid());
    return ::send(socketFd.get(), datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL) ==
           static_cast<ssize_t>(datagram.size());
}

} // namespace parcelock
