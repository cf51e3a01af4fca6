// Moving items to the places a sort gave them without a second copy.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace library {

// Puts the item at order[i] at i, one cycle of the order at a time, within
// the vector the items are in (a second vector would hold them twice);
// `order` is used up.
template <typename Item> void reorderInPlace(std::vector<Item>& items, std::vector<std::size_t>& order)
{
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (order[start] == start)
            continue;
        Item held = std::move(items[start]);
        std::size_t place = start;
        while (order[place] != start) {
            const std::size_t from = order[place];
            items[place] = std::move(items[from]);
            order[place] = place;
            place = from;
        }
        items[place] = std::move(held);
        order[place] = place;
    }
}

} // namespace library
