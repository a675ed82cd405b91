#pragma once
// A small blocking queue between the reading thread and the encrypting thread.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace parcelock {

template <typename T>
class WorkQueue {
public:
    void Push(T item)
    {
        {
            std::lock_guard lock(m_mutex);
            m_items.push_back(std::move(item));
        }
        m_ready.notify_one();
    }

    // Waits for an item; nothing once the queue is closed.
    std::optional<T> Pop()
    {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [this] { return !m_items.empty() || m_closed; });
        if (m_closed) {
            return std::nullopt;
        }
        T item = std::move(m_items.front());
        m_items.pop_front();
        return item;
    }

    // Wakes every waiter; what is still queued is dropped.
    void Close()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_ready.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<T> m_items;
    bool m_closed = false;
};

} // namespace parcelock
