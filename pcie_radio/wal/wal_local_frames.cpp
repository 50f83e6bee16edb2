/*
 * The local frames of the PCIe-radio image (see wal_local_frames.h).
 */
#include "pcie_radio/wal/wal_local_frames.h"

#include "kora/kora.h"
#include "pcie_radio/wal/wal_init_mem.h"

namespace {

lframe_desc *g_pool;
lframe_desc *g_free;
uint32_t g_free_n;
kora_mutex_t g_lock;

}  // namespace

void wal_local_frames_init(void)
{
    static bool lock_made = false;
    if (!lock_made) {
        kora_mutex_init(&g_lock);
        lock_made = true;
    }
    kora_mutex_lock(&g_lock);
    g_pool = static_cast<lframe_desc *>(wal_alloc_mem(WAL_LOCAL_FRAMES * sizeof(lframe_desc)));
    g_free = nullptr;
    for (uint32_t i = WAL_LOCAL_FRAMES; i-- > 0;) {
        g_pool[i] = {g_free, nullptr, 0, 0, 0};
        g_free = &g_pool[i];
    }
    g_free_n = WAL_LOCAL_FRAMES;
    kora_mutex_unlock(&g_lock);
}

lframe_desc *wal_local_frame_alloc(void)
{
    if (g_pool == nullptr)
        return nullptr;
    kora_mutex_lock(&g_lock);
    lframe_desc *d = g_free;
    if (d != nullptr) {
        g_free = d->next;
        g_free_n--;
        d->next = nullptr;
        d->in_use = 1;
    }
    kora_mutex_unlock(&g_lock);
    return d;
}

void wal_local_frame_free(lframe_desc *d)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(d), base = reinterpret_cast<uintptr_t>(g_pool);
    if (g_pool == nullptr || at < base || at - base >= WAL_LOCAL_FRAMES * sizeof(lframe_desc) ||
        (at - base) % sizeof(lframe_desc) != 0)
        return;
    kora_mutex_lock(&g_lock);
    if (d->in_use) {
        *d = {g_free, nullptr, 0, 0, 0};
        g_free = d;
        g_free_n++;
    }
    kora_mutex_unlock(&g_lock);
}

uint32_t wal_local_frames_free_count(void) { return g_free_n; }
