/*
 * Enlarges the slot array, from 1024 by doubling, and reseats used slots by their stored hashes;
 * power-of-two sizes let a mask replace the remainder.
 */
#include "print/IndexTable.h"

namespace print {

void IndexTable::grow() {
    std::vector<Slot> old(std::max<size_t>(1024, slots_.size() * 2));
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.index == 0) {
            continue;
        }
        size_t at = slot.hash & mask;
        while (slots_[at].index != 0) {
            at = (at + 1) & mask;
        }
        slots_[at] = slot;
    }
}

}  // namespace print
