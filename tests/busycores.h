#pragma once

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

// A busy loop on every core of the machine while it lives, at normal priority, as a loaded
// CI machine or a stage computer running other programs has.
class BusyCores {
public:
    BusyCores()
    {
        for (unsigned core = 0; core < std::max(1u, std::thread::hardware_concurrency()); ++core)
            loops.emplace_back([this] {
                while (!stop.load(std::memory_order_relaxed)) {
                }
            });
    }
    ~BusyCores()
    {
        stop = true;
        for (std::thread& loop : loops)
            loop.join();
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    std::atomic<bool> stop{false};
    std::vector<std::thread> loops;
};
