#pragma once
// The one trust rule for every folder and file the programs read settings,
// pins, known recipients, history or a discovered certificate from: what
// another user can change must not steer the programs. The administrator's
// files belong to root and no one else may write them; a user's files belong
// to the user (or root) and no one else may write them.

#include <string>

#include <sys/stat.h>
#include <sys/types.h>

namespace parcelock {

// Why a user other than user (root aside) could change a file or folder of
// owner and mode: "owned by another user (uid 1001)", "writable by its group
// (mode 0775)", "writable by others (mode 1777)"; empty when none can. A
// sticky bit does not help: it still lets anyone add a file.
std::string OpenToOthers(uid_t owner, mode_t mode, uid_t user);

// Why a file or folder of owner and mode is not the administrator's: it must
// belong to root, and neither its group nor others may write it. Empty when
// it is.
std::string NotTheAdministrators(uid_t owner, mode_t mode);

// Whose a file must be.
enum class Keeper {
    User,          // the effective user's own (or root's)
    Administrator, // root's alone
};

// The rule for keeper applied to status (from stat or fstat); empty when it holds.
std::string TrustProblem(const struct stat& status, Keeper keeper);

// The rule applied to the folder at path (a link to one followed); empty when
// it holds. A folder that cannot be looked at gives the system's reason.
std::string FolderTrustProblem(const std::string& folder, Keeper keeper);

} // namespace parcelock
