#pragma once

#include <cstddef>
#include <iterator>
#include <vector>

#include "history/ThermalHistoryBucket.hpp"

namespace kelvane::history_lists {

// Drops the oldest buckets of an ascending list beyond `limit`.
inline void keepNewest(std::vector<ThermalHistoryBucket>& list, std::size_t limit) {
    if (list.size() > limit) list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(limit));
}

// Moves the oldest buckets of an ascending list beyond `limit` to the end of
// `overflow`, in their order.
inline void moveOldestBeyond(std::vector<ThermalHistoryBucket>& list, std::size_t limit,
                             std::vector<ThermalHistoryBucket>& overflow) {
    if (list.size() <= limit) return;
    const auto surplus = list.begin() + static_cast<std::ptrdiff_t>(list.size() - limit);
    overflow.insert(overflow.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(surplus));
    list.erase(list.begin(), surplus);
}

}  // namespace kelvane::history_lists
