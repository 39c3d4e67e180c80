#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <utility>

// A first-in first-out queue of fixed room, for values the audio thread hands to a thread
// that may allocate (the GUI). Pushing never allocates: a value that finds no room is
// refused. Values are moved in and out, so a slot keeps nothing the audio thread would
// have to free when it is written again. Not synchronised: every side holds the same lock
// (engineMutex where the block pushes).
template <typename T, std::size_t Capacity>
class FixedQueue {
public:
    // False when the queue is full; the value is then dropped.
    bool push(T&& value)
    {
        if (count == Capacity)
            return false;
        cells[(first + count) % Capacity] = std::move(value);
        ++count;
        return true;
    }
    bool push(const T& value) { return push(T(value)); }

    // The oldest value, taken out; none when empty.
    std::optional<T> pop()
    {
        if (count == 0)
            return std::nullopt;
        std::optional<T> value(std::move(cells[first]));
        cells[first] = T();
        first = (first + 1) % Capacity;
        --count;
        return value;
    }

    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    static constexpr std::size_t capacity() { return Capacity; }

private:
    std::array<T, Capacity> cells{};
    std::size_t first = 0;
    std::size_t count = 0;
};
