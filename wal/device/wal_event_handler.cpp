/*
 * The WAL's event-handler table (see wal_event_handler.h).
 */
#include "wal/wal_event_handler.h"

#include "wal/wal_event_handler_testing.h"
#include "wal/wal_peer.h"

#define WAL_EVENT_SLOT_KIND 1u
#define WAL_EVENT_SLOT_TIME 2u

/* Frame-control bytes with a default time. */
#define WAL_EVENT_FC_NULL 0x48u
#define WAL_EVENT_FC_QOS_NULL 0xC8u
#define WAL_EVENT_FC_CTS 0xC4u
#define WAL_EVENT_FC_CF_END 0xE4u
#define WAL_EVENT_FC_ACTION 0xD0u
#define WAL_EVENT_NULL_US 50000u
#define WAL_EVENT_CTRL_US 30000u
#define WAL_EVENT_ACTION_US 50000u
/* An action frame's category and action bytes follow its 24-byte header. */
#define WAL_EVENT_ACTION_CAT_OFS 24u
#define WAL_EVENT_CAT_VHT 21u
#define WAL_EVENT_ACT_VHT_OPMODE 2u
#define WAL_EVENT_CAT_HT 7u
#define WAL_EVENT_ACT_HT_SMPS 1u

namespace {

struct slot {
    uint8_t in_use; /* 0, or the form: WAL_EVENT_SLOT_* */
    uint32_t id;    /* the kind or the module id */
    wal_event_handler_fn fn;
    void *arg;
    wal_event_time_fn cb;
    wal_vdev *vdev;
    wal_peer *peer;
    uint16_t frame_kind;
};
slot g_slots[WAL_EVENT_HANDLER_SLOTS];
uint32_t g_high_water;

bool live(const slot &s, uint32_t form) { return s.in_use == form; }

/* Fills a free slot; the in-use byte last, so that a query never sees a
 * half-written record. */
int32_t take(const slot &rec)
{
    for (uint32_t i = 0; i < WAL_EVENT_HANDLER_SLOTS; i++) {
        slot &s = g_slots[i];
        if (s.in_use != 0)
            continue;
        const uint8_t form = rec.in_use;
        s = rec;
        s.in_use = 0;
        __atomic_store_n(&s.in_use, form, __ATOMIC_RELEASE);
        if (i > g_high_water)
            g_high_water = i;
        return (int32_t)i;
    }
    return -1;
}

void release(uint32_t i)
{
    g_slots[i] = slot{};
    if (i != g_high_water)
        return;
    uint32_t top = 0;
    for (uint32_t j = i; j-- > 0;)
        if (g_slots[j].in_use != 0) {
            top = j;
            break;
        }
    g_high_water = top;
}

uint64_t default_time(const wal_event_frame *f, uint32_t kind)
{
    switch (kind) {
    case WAL_EVENT_FC_NULL:
    case WAL_EVENT_FC_QOS_NULL: return WAL_EVENT_NULL_US;
    case WAL_EVENT_FC_CTS:
    case WAL_EVENT_FC_CF_END: return WAL_EVENT_CTRL_US;
    case WAL_EVENT_FC_ACTION: {
        /* the category and action bytes only where the frame has them */
        if (f->frame == nullptr || f->len < WAL_EVENT_ACTION_CAT_OFS + 2u)
            return WAL_EVENT_TIME_NONE;
        const uint8_t cat = f->frame[WAL_EVENT_ACTION_CAT_OFS], act = f->frame[WAL_EVENT_ACTION_CAT_OFS + 1u];
        if ((cat == WAL_EVENT_CAT_VHT && act == WAL_EVENT_ACT_VHT_OPMODE) ||
            (cat == WAL_EVENT_CAT_HT && act == WAL_EVENT_ACT_HT_SMPS))
            return WAL_EVENT_ACTION_US;
        return WAL_EVENT_TIME_NONE;
    }
    default: return WAL_EVENT_TIME_NONE;
    }
}

}  // namespace

/* ---- the kind form ------------------------------------------------------------------ */

int32_t wal_event_handler_register(uint32_t kind, wal_event_handler_fn handler, void *arg)
{
    if (handler == nullptr)
        return -1;
    for (uint32_t i = 0; i < WAL_EVENT_HANDLER_SLOTS; i++) {
        const slot &s = g_slots[i];
        if (live(s, WAL_EVENT_SLOT_KIND) && s.fn == handler && s.id == kind && s.arg == arg)
            return (int32_t)i;
    }
    slot rec{};
    rec.in_use = WAL_EVENT_SLOT_KIND;
    rec.id = kind;
    rec.fn = handler;
    rec.arg = arg;
    return take(rec);
}

int32_t wal_event_handler_unregister(uint32_t kind, wal_event_handler_fn handler, void *arg)
{
    for (uint32_t i = 0; i < WAL_EVENT_HANDLER_SLOTS; i++) {
        const slot &s = g_slots[i];
        if (live(s, WAL_EVENT_SLOT_KIND) && s.fn == handler && s.id == kind && s.arg == arg) {
            release(i);
            return 0;
        }
    }
    return -1;
}

uint32_t wal_event_handler_count(uint32_t kind)
{
    uint32_t n = 0;
    for (const slot &s : g_slots)
        n += live(s, WAL_EVENT_SLOT_KIND) && s.id == kind;
    return n;
}

int64_t wal_event_handler_ask(uint32_t kind)
{
    for (const slot &s : g_slots)
        if (live(s, WAL_EVENT_SLOT_KIND) && s.id == kind)
            return s.fn(s.arg, nullptr);
    return -1;
}

int64_t wal_event_quiet_start_us(void)
{
    int64_t best = -1;
    for (const slot &s : g_slots) {
        if (!live(s, WAL_EVENT_SLOT_KIND) || s.id != WAL_EVENT_KIND_QUIET_START)
            continue;
        const int64_t v = s.fn(s.arg, nullptr);
        if (v >= 0 && (best < 0 || v < best))
            best = v;
    }
    return best;
}

/* ---- the time form and the transmit-time query ---------------------------------------------- */

int32_t wal_event_handler_register(uint32_t module_id, wal_event_time_fn callback, wal_vdev *vdev, wal_peer *peer,
                                   uint16_t frame_kind)
{
    if (callback == nullptr)
        return -1;
    slot rec{};
    rec.in_use = WAL_EVENT_SLOT_TIME;
    rec.id = module_id;
    rec.cb = callback;
    rec.vdev = vdev;
    rec.peer = peer;
    rec.frame_kind = frame_kind;
    return take(rec);
}

int32_t wal_event_handler_unregister(uint32_t module_id, wal_vdev *vdev, wal_peer *peer)
{
    for (uint32_t i = 0; i < WAL_EVENT_HANDLER_SLOTS; i++) {
        const slot &s = g_slots[i];
        if (live(s, WAL_EVENT_SLOT_TIME) && s.id == module_id && s.vdev == vdev && s.peer == peer) {
            release(i);
            return 0;
        }
    }
    return -1;
}

uint32_t wal_event_frame_kind(const wal_event_frame *frame)
{
    const uint32_t type = frame->desc_type & 0x1Fu;
    if (type == WAL_EVENT_DESC_BEACON)
        return WAL_EVENT_FRAME_BEACON;
    if (type >= WAL_EVENT_DESC_TRIGGER_FIRST && type <= WAL_EVENT_DESC_TRIGGER_LAST)
        return WAL_EVENT_FRAME_TRIGGER;
    if ((type == WAL_EVENT_DESC_MGMT || type == WAL_EVENT_DESC_FRAME) && frame->frame != nullptr && frame->len >= 1)
        return frame->frame[0];
    return WAL_EVENT_FRAME_ANY;
}

uint64_t wal_event_handler_time_query(const wal_event_frame *frame)
{
    if (frame == nullptr)
        return WAL_EVENT_TIME_NONE;
    const uint32_t kind = wal_event_frame_kind(frame);
    wal_peer *peer = frame->peer;
    wal_vdev *vdev = peer != nullptr ? peer->vdev : nullptr;
    uint64_t best = WAL_EVENT_TIME_NONE;
    for (uint32_t i = 0; i <= g_high_water && i < WAL_EVENT_HANDLER_SLOTS; i++) {
        const slot &s = g_slots[i];
        if (__atomic_load_n(&s.in_use, __ATOMIC_ACQUIRE) != WAL_EVENT_SLOT_TIME || s.cb == nullptr)
            continue;
        if ((s.vdev != nullptr && s.vdev != vdev) || (s.peer != nullptr && s.peer != peer))
            continue;
        if (s.frame_kind != WAL_EVENT_FRAME_ANY && (int16_t)s.frame_kind != (int16_t)kind)
            continue;
        const uint64_t t = s.cb(vdev, peer, (uint8_t)kind);
        if (t != WAL_EVENT_TIME_NONE && (best == WAL_EVENT_TIME_NONE || t < best))
            best = t;
    }
    return best != WAL_EVENT_TIME_NONE ? best : default_time(frame, kind);
}

uint32_t wal_event_handler_high_water(void) { return g_high_water; }

void wal_event_handler_reset(void)
{
    for (slot &s : g_slots)
        s = slot{};
    g_high_water = 0;
}
