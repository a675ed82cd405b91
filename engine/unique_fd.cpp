/*
 * Closes the held descriptor, if not negative, before taking over another.
 */
#include "engine/unique_fd.h"

#include <unistd.h>

namespace parcelock {

void UniqueFd::reset(int fd)
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = fd;
}

} // namespace parcelock
