/*
 * The WAL's event-handler table (see wal_event_handler.h).
 */
#include "wal/wal_event_handler.h"
#include "wal/wal_event_handler_testing.h"

namespace {

struct slot {
    uint32_t kind;
    wal_event_handler_fn fn;
    void *arg;
};
slot g_slots[WAL_EVENT_HANDLER_SLOTS];

}  // namespace

int32_t wal_event_handler_register(uint32_t kind, wal_event_handler_fn handler, void *arg)
{
    if (handler == nullptr)
        return -1;
    int32_t free_slot = -1;
    for (uint32_t i = 0; i < WAL_EVENT_HANDLER_SLOTS; i++) {
        const slot &s = g_slots[i];
        if (s.fn == handler && s.kind == kind && s.arg == arg)
            return (int32_t)i;
        if (s.fn == nullptr && free_slot < 0)
            free_slot = (int32_t)i;
    }
    if (free_slot >= 0)
        g_slots[free_slot] = {kind, handler, arg};
    return free_slot;
}

int32_t wal_event_handler_unregister(uint32_t kind, wal_event_handler_fn handler, void *arg)
{
    for (slot &s : g_slots)
        if (s.fn != nullptr && s.fn == handler && s.kind == kind && s.arg == arg) {
            s = {};
            return 0;
        }
    return -1;
}

uint32_t wal_event_handler_count(uint32_t kind)
{
    uint32_t n = 0;
    for (const slot &s : g_slots)
        n += s.fn != nullptr && s.kind == kind;
    return n;
}

int64_t wal_event_handler_ask(uint32_t kind)
{
    for (const slot &s : g_slots)
        if (s.fn != nullptr && s.kind == kind)
            return s.fn(s.arg, nullptr);
    return -1;
}

int64_t wal_event_quiet_start_us(void)
{
    int64_t best = -1;
    for (const slot &s : g_slots) {
        if (s.fn == nullptr || s.kind != WAL_EVENT_KIND_QUIET_START)
            continue;
        const int64_t v = s.fn(s.arg, nullptr);
        if (v >= 0 && (best < 0 || v < best))
            best = v;
    }
    return best;
}

void wal_event_handler_reset(void)
{
    for (slot &s : g_slots)
        s = {};
}
