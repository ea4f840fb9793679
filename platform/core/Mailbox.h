#pragma once
// Hand-over of records from a worker thread to the GUI thread. Neither side
// ever waits for the other longer than one copy under the lock.
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace platform {

// Periodic data: only the newest record matters, older ones are replaced.
template <typename T>
class LatestValue
{
public:
    void put(T value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_value = std::move(value);
    }
    // The newest record since the last take, or nothing when none arrived.
    std::optional<T> take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::optional<T> value;
        value.swap(m_value);
        return value;
    }
    // The newest record, left in place for the next reader.
    std::optional<T> peek() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_value;
    }

private:
    mutable std::mutex m_mutex;
    std::optional<T> m_value;
};

// Ordered events: every record is delivered once, in the order pushed.
template <typename T>
class EventFifo
{
public:
    void push(T value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_items.push_back(std::move(value));
    }
    std::optional<T> pop()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_items.empty())
            return std::nullopt;
        T value = std::move(m_items.front());
        m_items.pop_front();
        return value;
    }
    // Everything queued so far, oldest first, in one step.
    std::deque<T> takeAll()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::deque<T> items;
        items.swap(m_items);
        return items;
    }
    size_t size() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_items.size();
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_items.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::deque<T> m_items;
};

} // namespace platform
