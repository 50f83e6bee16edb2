/*
 * Power-save messages (see wal_ps_msg.h).  Any thread posts; the
 * reservation holds the target queue's lock only between reserve and
 * post, and the drop count is an atomic word.
 */
#include "wal/wal_ps_msg.h"

#include <cstring>

#include "platform/cmnos/cmnos_thread.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"

namespace {

/* Bytes per type 0-21; every other type is 8. */
constexpr uint8_t kMsgSize[] = {12, 12, 20, 16, 20, 16, 16, 8, 8, 72, 72, 16, 20, 20, 8, 16, 12, 12, 16, 16, 16, 16};
constexpr uint32_t kMsgSizeOther = 8;

uint32_t g_drops;

}  // namespace

uint32_t wal_ps_msg_size(uint32_t type) { return type < sizeof kMsgSize ? kMsgSize[type] : kMsgSizeOther; }

/* Posts {type, 0, body}: at most the type's size less the 8-byte head of
 * the len bytes of body, the rest zero. */
static uint32_t post_body(uint32_t mac_id, uint32_t type, const uint8_t *body, uint32_t len)
{
    wal_pdev *pdev = wal_soc_get_pdev(mac_id);
    cmnos_thread_blk *t = pdev != nullptr ? pdev->owner : nullptr;
    if (t == nullptr)
        return 3;
    const uint32_t size = wal_ps_msg_size(type);
    auto *m = static_cast<uint8_t *>(cmnos_thread_msg_reserve(t, WAL_PS_MSG_ID_OFFLD, size));
    if (m == nullptr) {
        __atomic_fetch_add(&g_drops, 1u, __ATOMIC_RELAXED);
        return 3;
    }
    memset(m, 0, size);
    memcpy(m, &type, sizeof type);
    const uint32_t room = size - WAL_PS_MSG_HEAD_BYTES;
    memcpy(m + WAL_PS_MSG_HEAD_BYTES, body, len < room ? len : room);
    cmnos_thread_msg_post(t);
    return 0;
}

uint32_t wal_ps_msg_post(uint32_t mac_id, uint32_t type, void *subject, const void *data, uint32_t len)
{
    uint8_t body[sizeof(void *) + WAL_PS_MSG_DATA_MAX] = {};
    memcpy(body, &subject, sizeof subject);
    const uint32_t n = len < WAL_PS_MSG_DATA_MAX ? len : WAL_PS_MSG_DATA_MAX;
    if (data != nullptr && n != 0)
        memcpy(body + sizeof subject, data, n);
    return post_body(mac_id, type, body, (uint32_t)sizeof subject + n);
}

uint32_t wal_ps_ap_post_bitmap(uint32_t mac_id, uint32_t bitmap, uint32_t set)
{
    uint8_t body[8];
    memcpy(body, &set, 4);
    memcpy(body + 4, &bitmap, 4);
    return post_body(mac_id, WAL_PS_MSG_TID_BITMAP, body, sizeof body);
}

uint32_t wal_ps_msg_drops(void) { return __atomic_load_n(&g_drops, __ATOMIC_RELAXED); }
