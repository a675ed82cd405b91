#pragma once
// The file that a user agreed to have replaced, held open from the question
// (or a batch's start) to the commit, so that the commit can tell it from
// any other. Its device and inode number alone do not do: exfat-fuse and
// fusefat give a file a new inode number once the kernel forgets it (memory
// pressure, drop_caches), and an open file is never forgotten.
//
// Held by an O_PATH descriptor: no right to read the file is needed, a FIFO
// never blocks, and FUSE sees no open file (which would make it hide a
// replaced file as .fuse_hidden* instead of removing it).

#include <string>

#include "base/temporary_files.h"
#include "base/unique_fd.h"

namespace parcelock {

class AgreedTarget {
public:
    // Which file a symbolic link at the name stands for.
    enum class Link {
        Followed, // the file it leads to (a dangling link: the link itself)
        Itself,   // the link
    };

    AgreedTarget() = default;
    explicit AgreedTarget(const std::string& path, Link link = Link::Followed);

    // False when nothing was there, or the file could not be held (no
    // descriptor left); id() is then what stat said, or {} for nothing.
    bool held() const { return static_cast<bool>(m_fd); }
    const FileId& id() const { return m_id; }

private:
    UniqueFd m_fd;
    FileId m_id;
};

} // namespace parcelock
