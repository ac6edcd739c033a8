/*
 * Answers status lookups from a hash table filled on demand. Find probes from the slot that Slot
 * computes; on a miss it takes a record from NewRecord, asks the driver and stores the result,
 * failures included.
 */
#include "driver/status_cache.h"

namespace arvenza {

size_t StatusCache::Slot(DeviceId id) const {
    // Fibonacci hashing spreads the handles' regular patterns over the table.
    return (size_t(uint32_t(id) * 2654435769u)) & (table_.size() - 1);
}

StatusCache::Record& StatusCache::NewRecord() {
    if (records_ % kBlockRecords == 0) blocks_.push_back(std::make_unique<Record[]>(kBlockRecords));
    return blocks_.back()[records_++ % kBlockRecords];
}

// Only the index is rebuilt; records stay in their blocks, so pointers Find returned earlier
// remain valid.
void StatusCache::Grow() {
    std::vector<Record*> old;
    old.swap(table_);
    table_.assign(old.empty() ? kFirstTableSize : old.size() * 2, nullptr);
    for (Record* record : old) {
        if (!record) continue;
        size_t slot = Slot(record->id);
        while (table_[slot]) slot = (slot + 1) & (table_.size() - 1);
        table_[slot] = record;
    }
}

const DeviceStatus* StatusCache::Find(DeviceId id) {
    // Grows before probing, which guarantees a free slot to end the loop. With 1024 slots and 512
    // records, 2 * 513 exceeds 1024 and the table doubles.
    if (2 * (records_ + 1) > table_.size()) Grow();
    size_t slot = Slot(id);
    while (Record* record = table_[slot]) {
        if (record->id == id) return record->readable ? &record->status : nullptr;
        slot = (slot + 1) & (table_.size() - 1);
    }
    Record& record = NewRecord();
    record.id = id;
    record.status = DeviceStatus{};
    record.readable = driver_->DiskArray_GetStatus(id, &record.status) != 0;
    table_[slot] = &record;
    return record.readable ? &record.status : nullptr;
}

}  // namespace arvenza
