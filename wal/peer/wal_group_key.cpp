/*
 * A vdev's group-key table (see wal_group_key.h).
 *
 * Runs on "WLAN BE" with the vdev's other commands; the vdev attach runs on
 * the same thread, so the tables need no lock.
 */
#include "wal/wal_group_key.h"

#include <cstring>

#include "platform/log/wlan_log.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"

#define WAL_GROUP_KEY_LOG_MODULE 5u
#define WAL_GROUP_KEY_LOG_ERR 1u

namespace {

constexpr uint32_t k_vdev_ids = 256; /* a vdev id is 8 bits */
constexpr uint32_t k_table_bytes = WAL_VDEV_GROUP_KEYS * sizeof(wal_group_key);

/* Where the table of the vdev's pdev and id is kept, or null (no soc, an
 * id outside the soc's tables, or no memory for them when alloc). */
wal_group_key **slot_of(const wal_vdev *vdev, bool alloc)
{
    wal_soc *soc = g_wal_soc;
    if (soc == nullptr || vdev->pdev == nullptr || vdev->pdev->mac_id >= WAL_SOC_MAX_PDEVS ||
        vdev->vdev_id >= k_vdev_ids)
        return nullptr;
    if (soc->group_key_tables == nullptr) {
        if (!alloc)
            return nullptr;
        const uint32_t bytes = WAL_SOC_MAX_PDEVS * k_vdev_ids * sizeof(wal_group_key *);
        soc->group_key_tables = static_cast<wal_group_key **>(wal_alloc_soc_mem(bytes));
        if (soc->group_key_tables == nullptr)
            return nullptr;
        memset(soc->group_key_tables, 0, bytes);
    }
    return &soc->group_key_tables[vdev->pdev->mac_id * k_vdev_ids + vdev->vdev_id];
}

}  // namespace

void wal_vdev_group_keys_attach(wal_vdev *vdev)
{
    if (vdev == nullptr || vdev->bss == nullptr)
        return;
    wal_group_key **slot = slot_of(vdev, false);
    wal_group_key *t = slot != nullptr ? *slot : nullptr;
    if (t != nullptr)
        memset(t, 0, k_table_bytes);
    vdev->bss->group_keys = t;
}

uint32_t wal_add_key_entry(wal_vdev *vdev, const wal_group_key *rec)
{
    if (vdev == nullptr || vdev->bss == nullptr || rec == nullptr)
        return 3;
    const uint32_t idx = (rec->key_word >> 8) & 0xFFu;
    if (idx >= WAL_VDEV_GROUP_KEYS) {
        WLAN_LOG(WAL_GROUP_KEY_LOG_MODULE,
                 WAL_GROUP_KEY_LOG_ERR,
                 "wal_add_key_entry: FATAL ERROR group_key_idx is invalid for VDEV_ID:%d",
                 vdev->vdev_id);
        return 3;
    }
    if (vdev->bss->group_keys == nullptr) {
        wal_group_key **slot = slot_of(vdev, true);
        if (slot == nullptr)
            return 3;
        if (*slot == nullptr) {
            *slot = static_cast<wal_group_key *>(wal_alloc_soc_mem(k_table_bytes));
            if (*slot == nullptr)
                return 3;
            memset(*slot, 0, k_table_bytes);
        }
        vdev->bss->group_keys = *slot;
    }
    vdev->bss->group_keys[idx] = *rec;
    return 0;
}

const wal_group_key *wal_vdev_group_key(const wal_vdev *vdev, uint32_t idx)
{
    if (vdev == nullptr || vdev->bss == nullptr || vdev->bss->group_keys == nullptr || idx >= WAL_VDEV_GROUP_KEYS)
        return nullptr;
    return &vdev->bss->group_keys[idx];
}

void wal_vdev_group_keys_detach(wal_vdev *vdev)
{
    if (vdev == nullptr || vdev->bss == nullptr || vdev->bss->group_keys == nullptr)
        return;
    /* Key material does not outlive its vdev. */
    memset(vdev->bss->group_keys, 0, k_table_bytes);
    vdev->bss->group_keys = nullptr;
}
