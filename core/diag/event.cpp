/*
 * Diag events: numbered occurrences with an optional payload of up to 255
 * bytes, written to the diag driver as one type-0 packet each.
 *
 * Any thread reports events; the receive thread of the diag client is the
 * only writer of the masks (whole-byte stores, so a reader may see a mask
 * half old, half new, which costs at most one event).  An event goes out
 * when either stream enables it and carries the set of streams that do.
 * While the channel is closed every report returns 0 at once.
 */
#include "core/diag/event.h"

#include <cstring>

#include "core/diag/diag_bytes.h"
#include "core/diag/diagpkt.h"
#include "core/memheap/malloc.h"
#include "core/timer/time_svc.h"

uint8_t diag_event_mask[2][EVENT_MASK_SIZE];

namespace {

uint32_t event_summary; /* bit 0 stream 1, bit 1 stream 2 */

bool mask_bit(const uint8_t *mask, uint32_t id)
{
    return (mask[id / 8] >> (id % 8)) & 1;
}

}  // namespace

uint8_t event_status(uint32_t event_id)
{
    uint32_t id = event_id & 0xFFFF;
    if (id > EVENT_LAST_ID)
        return 0;
    return (uint8_t)((mask_bit(diag_event_mask[0], id) ? 1 : 0) |
                     (mask_bit(diag_event_mask[1], id) ? 2 : 0));
}

uint32_t event_enabled(uint32_t event_id)
{
    return event_status(event_id) & 1;
}

uint32_t event_report_payload_ext(uint32_t event_id, uint32_t length, const void *payload,
                                  uint32_t tag_kind, const uint32_t *tag)
{
    if (diag_kvi_handle < 0 || (event_id & 0xFFFF) > EVENT_LAST_ID)
        return 0;
    if (tag_kind > 1 || (tag_kind == 1 && tag == nullptr))
        return 0;
    /* The packet carries the payload length in one byte. */
    if (length > EVENT_MAX_PAYLOAD || (length != 0 && payload == nullptr))
        return 0;
    uint8_t streams = event_status(event_id);
    if (streams == 0)
        return 0;
    uint32_t total = EVENT_PKT_HDR_SIZE + length;
    uint8_t *pkt = (uint8_t *)diagpkt_alloc(total, DIAGPKT_POOL_EVENT);
    if (pkt == nullptr)
        return 0;
    memset(pkt, 0, EVENT_PKT_HDR_SIZE);
    diag_put_u32(pkt + 0, DIAG_PKT_TYPE_EVENT);
    pkt[13] = streams;
    diag_put_u16(pkt + 14, (uint16_t)tag_kind);
    diag_put_u32(pkt + 16, tag_kind == 1 ? *tag : 0);
    diag_put_u32(pkt + 20, event_id);
    time_type ts = 0;
    time_get(&ts);
    for (int i = 0; i < 8; i++)
        pkt[24 + i] = (uint8_t)(ts >> (8 * i));
    pkt[32] = (uint8_t)length;
    if (length != 0)
        memcpy(pkt + EVENT_PKT_HDR_SIZE, payload, length);
    int32_t written = diag_lsm_write(pkt, total);
    diagpkt_pool_free(pkt, DIAGPKT_POOL_EVENT);
    if (written < (int32_t)total) {
        event_drop_count++;
        return 0;
    }
    return 1;
}

uint32_t event_report(uint32_t event_id)
{
    return event_report_payload_ext(event_id, 0, nullptr, 0, nullptr);
}

uint32_t event_report_payload(uint32_t event_id, uint32_t length, const void *payload)
{
    return event_report_payload_ext(event_id, length, payload, 0, nullptr);
}

uint32_t event_report_tagged(uint32_t event_id, uint32_t tag_kind, const uint32_t *tag)
{
    return event_report_payload_ext(event_id, 0, nullptr, tag_kind, tag);
}

/* ---- masks ------------------------------------------------------------------------ */

int diag_lsm_event_read_mask(uint8_t stream)
{
    if (diag_kvi_handle < 0 || stream < 1 || stream > 2)
        return 0;
    uint8_t in = stream;
    uint8_t *buf = (uint8_t *)fw_malloc(EVENT_MASK_SIZE);
    if (buf == nullptr)
        return 0;
    uint32_t got = 0;
    int ok = diag_lsm_control(DIAG_CTRL_EVENT_MASK, &in, 1, buf, EVENT_MASK_SIZE, &got);
    if (ok && got == EVENT_MASK_SIZE) {
        memcpy(diag_event_mask[stream - 1], buf, EVENT_MASK_SIZE);
        __atomic_fetch_or(&diag_mask_change_flags, (uint8_t)DIAG_EVENT_MASK_CHANGED,
                          __ATOMIC_RELAXED);
    } else {
        ok = 0;
    }
    fw_free(buf);
    return ok ? 1 : 0;
}

void diag_lsm_event_update_any(uint8_t stream)
{
    if (stream < 1 || stream > 2)
        return;
    uint32_t bit = 1u << (stream - 1);
    bool any = false;
    for (uint32_t i = 0; i < EVENT_MASK_SIZE && !any; i++)
        any = diag_event_mask[stream - 1][i] != 0;
    if (any)
        __atomic_fetch_or(&event_summary, bit, __ATOMIC_RELAXED);
    else
        __atomic_fetch_and(&event_summary, ~bit, __ATOMIC_RELAXED);
}

uint32_t diag_lsm_event_summary(void)
{
    return __atomic_load_n(&event_summary, __ATOMIC_RELAXED);
}

int diag_lsm_event_init(void) { return 1; }

void diag_lsm_event_deinit(void)
{
    memset(diag_event_mask, 0, sizeof(diag_event_mask));
    __atomic_store_n(&event_summary, 0u, __ATOMIC_RELAXED);
}
