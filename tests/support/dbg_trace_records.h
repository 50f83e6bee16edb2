/*
 * The event trace ring's records written since a write count, read as the
 * crash dump reads them: word 0 the recorder's module word (bits 0-12),
 * word 1 the event id, then up to ten data words.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/debug/wlan_dbg_trace.h"

namespace dbg_trace_test {

struct rec {
    uint32_t module; /* bits 0-12 of the recorder's module word */
    uint32_t event_id;
    uint32_t data[WLAN_DBG_TRACE_DATA_MAX / 4];
};

/* The ring's write count now (a test's starting point). */
inline uint32_t written() { return wlan_dbg_trace_ctl_get()->wr_cnt; }

/* Every record written since cnt, oldest first (at most one lap). */
inline std::vector<rec> since(uint32_t cnt)
{
    const wlan_dbg_trace_ctl *c = wlan_dbg_trace_ctl_get();
    std::vector<rec> out;
    if (c->recs == nullptr)
        return out;
    for (uint32_t i = cnt; i < c->wr_cnt; i++) {
        const uint8_t *r = c->recs + (i % c->num_recs) * c->rec_size;
        rec x{};
        memcpy(&x.module, r, 4);
        x.module &= WLAN_DBG_TRACE_W0_MODULE_MASK;
        memcpy(&x.event_id, r + 4, 4);
        memcpy(x.data, r + 8, sizeof(x.data));
        out.push_back(x);
    }
    return out;
}

}  // namespace dbg_trace_test
