#pragma once

#include <cstdint>

namespace parcelock {

// Which file a name or descriptor stands for.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
};

} // namespace parcelock
