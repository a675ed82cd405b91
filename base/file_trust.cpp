/*
 * Judges ownership and write permission from stat data and returns the objection as text, where an
 * empty string means none. FolderTrustProblem fetches the status, TrustProblem picks the rule for
 * the keeper, and both rules test the owner before sharing WriteBitsProblem.
 */
#include "base/file_trust.h"

#include <cerrno>
#include <cstdio>

#include <unistd.h>

#include "base/file_io.h"

namespace parcelock {
namespace {

std::string ModeText(mode_t mode)
{
    char text[16] = {};
    // The mask drops the file type bits, so 0100664 shows as 0664.
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

std::string WriteBitsProblem(mode_t mode)
{
    // Others come before the group, so mode 0777 is reported as writable by others.
    if ((mode & S_IWOTH) != 0) {
        return "writable by others (mode " + ModeText(mode) + ")";
    }
    if ((mode & S_IWGRP) != 0) {
        return "writable by its group (mode " + ModeText(mode) + ")";
    }
    return {};
}

} // namespace

std::string OpenToOthers(uid_t owner, mode_t mode, uid_t user)
{
    if (owner != user && owner != 0) {
        return "owned by another user (uid " + std::to_string(owner) + ")";
    }
    return WriteBitsProblem(mode);
}

std::string NotTheAdministrators(uid_t owner, mode_t mode)
{
    if (owner != 0) {
        return "owned by uid " + std::to_string(owner) + ", not by root";
    }
    return WriteBitsProblem(mode);
}

std::string TrustProblem(const struct stat& status, Keeper keeper)
{
    // The effective user counts, so under a set-user-ID program it is not the caller's uid.
    return keeper == Keeper::Administrator
               ? NotTheAdministrators(status.st_uid, status.st_mode)
               : OpenToOthers(status.st_uid, status.st_mode, ::geteuid());
}

std::string FolderTrustProblem(const std::string& folder, Keeper keeper)
{
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        return SystemText(errno);
    }
    return TrustProblem(status, keeper);
}

} // namespace parcelock
