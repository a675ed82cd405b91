#pragma once
// Names in the settings file. Every key lives in one section.

#include <string>

namespace parcelock {

inline constexpr char kSettingsSection[] = "System";
inline constexpr char kKeyCertificateFile[] = "CertificateFile";
// A second recipient of every run, in both programs: a copy the sender's own
// organisation can open.
inline constexpr char kKeyArchiveCertificate[] = "ArchiveCertificate";
inline constexpr char kKeyDontShowAddExtension[] = "DontShowAddExtension";
inline constexpr char kKeySaveLogAs[] = "SaveLogAs";
// 0 switches the history of runs off, in both programs.
inline constexpr char kKeyHistory[] = "History";
// 0 stops sending each run's outcome to the system log, in both programs.
inline constexpr char kKeyJournal[] = "Journal";
// The content cipher: "DES-EDE3-CBC" (the default), "AES-256-CBC" or "AES-256-GCM".
inline constexpr char kKeyContentCipher[] = "ContentCipher";
// The key transport: "RSAES-PKCS1-v1_5" (the default) or "RSAES-OAEP".
inline constexpr char kKeyKeyTransport[] = "KeyTransport";
// The administrator's pin of the one recipient certificate, read only from files of defaults
// (trust/recipient_trust.h).
inline constexpr char kKeyRecipientFingerprint[] = "RecipientFingerprint";
// Recent files: the prefix followed by 1 (the most recent) to 10.
inline constexpr char kKeyRecentSourcePrefix[] = "InFile";
inline constexpr char kKeyRecentTargetPrefix[] = "OutFile";
inline constexpr int kRecentPathCount = 10;
// The main window's place, "x,y,width,height", and the history viewer's size,
// "width,height"; read from the user's own file alone.
inline constexpr char kKeyWindowGeometry[] = "WindowGeometry";
inline constexpr char kKeyHistorySize[] = "HistorySize";

inline std::string RecentPathKey(const char* prefix, int number)
{
    return prefix + std::to_string(number);
}

} // namespace parcelock
