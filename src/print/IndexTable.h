#pragma once

#include <QtGlobal>
#include <vector>

namespace print {

// A hash set of indexes into a table of values kept elsewhere, so that each value is kept only
// once: open addressing, eight bytes a slot, at most three quarters full.
class IndexTable {
public:
    // The index of the value hashed to `hash` for which `same(index)` holds; when there is none,
    // `add()` stores the value and returns its index, which is recorded.
    template <typename Same, typename Add>
    quint32 findOrAdd(quint32 hash, Same same, Add add) {
        if ((used_ + 1) * 4 > slots_.size() * 3) {
            grow();
        }
        const size_t mask = slots_.size() - 1;
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            Slot& slot = slots_[at];
            if (slot.index == 0) {
                const quint32 index = add();
                slot = Slot{hash, index + 1};
                ++used_;
                return index;
            }
            if (slot.hash == hash && same(slot.index - 1)) {
                return slot.index - 1;
            }
        }
    }

private:
    struct Slot {
        quint32 hash = 0;
        quint32 index = 0;  // the value's index + 1; 0 for a free slot
    };
    void grow();

    std::vector<Slot> slots_;
    size_t used_ = 0;
};

}  // namespace print
