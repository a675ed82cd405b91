#pragma once
// The numbered string table: every user-interface text with a fixed number.

#include <string_view>

namespace parcelock {

// Numbers of the texts; the values are fixed.
enum StringId : unsigned {
    IDS_OLE_INIT_FAILED = 100,
    IDS_ABOUTBOX = 101,
    IDS_NO_SOURCE = 1000,
    IDS_NO_TARGET = 1001,
    IDS_SOURCE_NOT_FOUND = 1003,
    IDS_TARGET_EXISTS = 1004,
    IDS_OPEN_SOURCE_TITLE = 1014,
    IDS_SAVE_TARGET_TITLE = 1015,
    IDS_NO_LOG = 1018,
    IDS_SOURCE_FILTER = 1019,
    IDS_TARGET_FILTER = 1020,
    IDS_LOG_FILTER = 1021,
    IDS_RUN_STARTED = 1027,
    IDS_RUN_DONE = 1028,
    IDS_RUN_ABORTED = 1029,
    IDS_ENCRYPTING = 1037,
    IDS_LOG_FULL_1 = 1058,
    IDS_LOG_FULL_2 = 1059,
    IDS_SAVE_LOG_TITLE = 1066,
    IDS_SAME_FILE = 1067,
    IDS_RUN_CANCELLED = 1068,
    IDS_CLOSE_DURING_RUN = 1069,
    IDS_COPY = 1070,
    IDS_CANCEL_RUN = 1071,
    IDS_APP_TITLE = 57344,
    IDS_TOO_MANY_CHARS = 61716,
};

// The text of a number, UTF-8; empty when the table has no such number.
std::string_view LoadResourceString(unsigned id);

} // namespace parcelock
