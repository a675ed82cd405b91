#pragma once
// The numbered sentences that say what went wrong in a run and what to do.

#include <string_view>

namespace parcelock {

// Numbers of the texts; the values are fixed.
enum StringId : unsigned {
    // What went wrong in a run and what to do, by kind of failure.
    IDS_HELP_DONE = 1430,
    IDS_HELP_CANCELLED = 1431,
    IDS_HELP_START_FOLDER_UNREADABLE = 1432,
    IDS_HELP_NO_CERTIFICATE_IN_START_FOLDER = 1433,
    IDS_HELP_CERTIFICATE_FILE_MISSING = 1434,
    IDS_HELP_SEVERAL_CERTIFICATES = 1435,
    IDS_HELP_CERTIFICATE_UNREADABLE = 1436,
    IDS_HELP_NOT_A_CERTIFICATE = 1437,
    IDS_HELP_CERTIFICATE_NOT_RSA = 1438,
    IDS_HELP_SOURCE_NOT_FOUND = 1439,
    IDS_HELP_SOURCE_UNREADABLE = 1440,
    IDS_HELP_SOURCE_CHANGED = 1441,
    IDS_HELP_SAME_FILE = 1442,
    IDS_HELP_TARGET_FOLDER_MISSING = 1443,
    IDS_HELP_TARGET_ACCESS_DENIED = 1444,
    IDS_HELP_TARGET_NOT_REGULAR = 1445,
    IDS_HELP_TARGET_TAKEN = 1446,
    IDS_HELP_TARGET_CHANGED = 1447,
    IDS_HELP_DISK_FULL = 1448,
    IDS_HELP_WRITE_FAILED = 1449,
    IDS_HELP_OUT_OF_MEMORY = 1450,
    IDS_HELP_CIPHER_UNAVAILABLE = 1451,
    IDS_HELP_UNEXPECTED = 1452,
    IDS_HELP_CERTIFICATE_NOT_FOR_ENCRYPTION = 1453,
    IDS_HELP_CERTIFICATE_CURVE_UNSUPPORTED = 1454,
};

// The text of a number, UTF-8; empty when the table has no such number.
std::string_view LoadResourceString(unsigned id);

} // namespace parcelock
