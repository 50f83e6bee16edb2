/*
 * The plain alternative of the inter-chip IPC ring benchmarks: a ring of
 * the IPC ring's geometry in ordinary memory, an entry copied in and out
 * with no doorbell and no chip model.
 */
#pragma once

#include <cstdint>
#include <cstring>

#include "hw/hw_mlo_ipc.h"

namespace bench_ipc {

struct plain_ring {
    static constexpr uint32_t ENTRIES = hw_mlo_ipc::ENTRIES, ENTRY_BYTES = hw_mlo_ipc::ENTRY_BYTES;
    uint32_t head = 0, tail = 0;
    uint8_t entries[ENTRIES][ENTRY_BYTES];
    bool post(const uint8_t *e)
    {
        const uint32_t next = (head + 1) % ENTRIES;
        if (next == tail)
            return false;
        memcpy(entries[head], e, ENTRY_BYTES);
        head = next;
        return true;
    }
    bool take(uint8_t *out)
    {
        if (head == tail)
            return false;
        memcpy(out, entries[tail], ENTRY_BYTES);
        tail = (tail + 1) % ENTRIES;
        return true;
    }
};

}  // namespace bench_ipc
