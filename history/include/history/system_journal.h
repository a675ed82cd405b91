#pragma once
// Each run's outcome in the system log as well, so that the administrator's
// log forwarding (journald, rsyslog) collects every desktop's record in one
// place. One datagram per run on the local syslog socket, ident "parcelock",
// facility user; never a reason for a run to wait or fail.

#include <string>

#include "history/run_record.h"

namespace parcelock {

inline constexpr char kSystemLogSocket[] = "/dev/log";

} // namespace parcelock

// A test point (base/test_point.h): the socket HistoryPlaceAt names while the
// settings leave the journal on. A test program points it at a socket of its
// own, or at "" for none, before any program setup is opened, so that no test
// writes the machine's log; the shipped programs never change it.
namespace parcelock::test_point {
inline const char* systemLogSocket = kSystemLogSocket;
} // namespace parcelock::test_point

namespace parcelock {

// The message's text after "parcelock[pid]: ": the history line's fields as
// key=value pairs (the English reason and, as reason_nb, the Norwegian one;
// the key transport when known; every recipient when there are several),
// every text value quoted and escaped as a JSON string, so a file name
// cannot start a line or a field of its own.
std::string FormatJournalText(const RunRecord& record);

// The whole datagram: "<PRI>Mmm dd hh:mm:ss parcelock[pid]: " and the text.
// Severity info for a run that went well, notice for a cancelled one,
// warning for a failure.
std::string FormatJournalDatagram(const RunRecord& record, std::time_t when, long pid);

// Sends record to the syslog socket at socketPath without waiting: a socket
// that is missing, full or refuses is skipped. False when nothing was sent.
bool SendToJournal(const RunRecord& record, const std::string& socketPath);

} // namespace parcelock
