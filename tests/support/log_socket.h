#pragma once
// A datagram socket bound in a folder of the test's own, standing in for the
// system log (/dev/log) that the journal writes to.

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <gtest/gtest.h>

#include "base/unique_fd.h"

namespace parcelock::test {

class LogSocket {
public:
    explicit LogSocket(std::string path)
        : m_path(std::move(path)), m_fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, m_path.c_str(), sizeof address.sun_path - 1);
        m_bound = m_fd && ::bind(m_fd.get(), reinterpret_cast<const sockaddr*>(&address),
                                 sizeof address) == 0;
    }
    bool bound() const { return m_bound; }
    const std::string& path() const { return m_path; }
    // The next datagram, or empty when none is waiting.
    std::string Take() const
    {
        std::vector<char> buffer(65536);
        const ssize_t got = ::recv(m_fd.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
        return got > 0 ? std::string(buffer.data(), static_cast<std::size_t>(got)) : std::string();
    }
    // Every datagram waiting, oldest first.
    std::vector<std::string> TakeAll() const
    {
        std::vector<std::string> datagrams;
        for (std::string one = Take(); !one.empty(); one = Take()) {
            datagrams.push_back(std::move(one));
        }
        return datagrams;
    }
    // Fills the socket's queue until a sender would have to wait.
    void Fill() const
    {
        const UniqueFd sender(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, m_path.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(
            ::connect(sender.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address),
            0);
        const std::string filler(1024, 'x');
        while (::send(sender.get(), filler.data(), filler.size(), MSG_DONTWAIT) > 0) {
        }
        ASSERT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << std::strerror(errno);
    }

private:
    std::string m_path;
    UniqueFd m_fd;
    bool m_bound = false;
};

} // namespace parcelock::test
