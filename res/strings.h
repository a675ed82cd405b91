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
    // The recipient certificate in the main window.
    IDS_CHOOSE_RECIPIENT = 1200,
    IDS_USE_START_FOLDER_CERTIFICATE = 1201,
    IDS_CHOOSE_RECIPIENT_TITLE = 1202,
    IDS_CERTIFICATE_FILTER = 1203,
    IDS_RECIPIENT = 1204,
    IDS_RECIPIENT_EXPIRED = 1205,
    IDS_RECIPIENT_NOT_YET_VALID = 1206,
    IDS_FROM_SETTINGS = 1207,
    IDS_FROM_START_FOLDER = 1208,
    IDS_FIRST_OF_SEVERAL = 1209,
    IDS_NO_CERTIFICATE_IN_START_FOLDER = 1210,
    IDS_SEVERAL_CERTIFICATES_IN_START_FOLDER = 1211,
    IDS_CERTIFICATE_FILE_MISSING = 1212,
    IDS_CERTIFICATE_UNREADABLE = 1213,
    IDS_CERTIFICATE_NOT_RSA = 1214,
    IDS_CERTIFICATE_FILE_TIP = 1215,
    IDS_ASK_EXPIRED = 1216,
    IDS_ASK_NOT_YET_VALID = 1217,
    IDS_BROWSE_SOURCE_TIP = 1218,
    IDS_BROWSE_TARGET_TIP = 1219,
    IDS_ABOUT_F1 = 1220,
    IDS_NO_NAME = 1221,
    IDS_APP_TITLE = 57344,
    IDS_TOO_MANY_CHARS = 61716,
};

// The text of a number, UTF-8; empty when the table has no such number.
std::string_view LoadResourceString(unsigned id);

} // namespace parcelock
