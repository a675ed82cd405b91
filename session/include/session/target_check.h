#pragma once
// What a run's target may be: checked before a run starts, so that nothing
// starts in vain, and named alike when the engine's commit finds the same.

#include <string>

#include "engine/engine.h"
#include "session/program_setup.h"

namespace parcelock::session {

// Why a target is not written, found before the run or by the engine's commit.
enum class TargetCheck {
    Free,
    Taken,      // the name is taken, and --force was not given
    Folder,     // the name leads to a folder
    NotRegular, // ... to a device, a FIFO or the like
    SameFile,   // the target is the source itself
    Appeared,   // with --force, the name was taken after the batch began
    Changed,    // with --force, the file there at the start was swapped meanwhile
};

// Whether a run may write target from source: SameFile when target is the
// source's own directory entry (any spelling; a symbolic link to the source or
// a second hard link may go, since the plain file survives); Folder or
// NotRegular when the name leads to a folder, or to a device, a FIFO or the
// like, which nothing replaces; Taken when something else is there and force
// is off; otherwise Free (a dangling link counts as nothing only with force).
TargetCheck CheckTarget(const std::string& source, const std::string& target, bool force);
// True when path names the file source names (after resolving both) by its
// own directory entry, or by its only one.
bool IsSourceItself(const std::string& source, const std::string& path);
// The one line for a target that CheckTarget refused.
std::string TargetRefusedText(const std::string& source, const std::string& target,
                              TargetCheck check);
// The same as program words it: the window offers no --force and runs no
// batch, so its lines say what happened in the engine's own words.
std::string TargetRefusedText(Program program, const std::string& source, const std::string& target,
                              TargetCheck check);
// The engine's status for a refusal, and back (Free for any status that is no
// refusal of the target's name).
Status StatusOf(TargetCheck check);
TargetCheck TargetCheckOf(Status status);

} // namespace parcelock::session
