/*
 * The baseband's PCSS rings (see phyrf_pcss.h).
 */
#include "phy/phyrf_pcss.h"

#include "kora/kora.h"

namespace {

struct pcss_ring {
    uint64_t lent[PHYRF_PCSS_RING_ELEMS];
    uint32_t n_lent;
    uint64_t done[PHYRF_PCSS_RING_ELEMS];
    uint32_t n_done;
};

pcss_ring g_rings[PHYRF_PCSS_RINGS];
kora_mutex_t g_lock{};

pcss_ring *ring_of(uint32_t id) { return id < PHYRF_PCSS_RINGS ? &g_rings[id] : nullptr; }

uint32_t lend(pcss_ring *r, uint64_t addr)
{
    if (addr == 0 || r->n_lent >= PHYRF_PCSS_RING_ELEMS)
        return 0;
    r->lent[r->n_lent++] = addr;
    return 1;
}

}  // namespace

uint32_t hcaBbCmd_pcssIf_1104(phyrf_phy_ctx *phy, uint32_t ring, const uint64_t *elems, uint32_t count)
{
    (void)phy;
    pcss_ring *r = ring_of(ring);
    if (r == nullptr || elems == nullptr)
        return 0;
    kora_mutex_lock(&g_lock);
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; i++)
        n += lend(r, elems[i]);
    kora_mutex_unlock(&g_lock);
    return n;
}

uint64_t *hcaBbCmd_pcssIf_1107(phyrf_phy_ctx *phy, uint32_t ring, uint32_t *count)
{
    (void)phy;
    pcss_ring *r = ring_of(ring);
    if (r == nullptr || count == nullptr)
        return nullptr;
    kora_mutex_lock(&g_lock);
    const uint32_t n = r->n_done < *count ? r->n_done : *count;
    kora_mutex_unlock(&g_lock);
    *count = n;
    return n != 0 ? &r->done[0] : nullptr;
}

void hcaBbCmd_pcssIf_1109(phyrf_phy_ctx *phy, uint32_t ring, uint32_t count)
{
    (void)phy;
    pcss_ring *r = ring_of(ring);
    if (r == nullptr)
        return;
    kora_mutex_lock(&g_lock);
    const uint32_t n = count < r->n_done ? count : r->n_done;
    for (uint32_t i = 0; i < n; i++)
        (void)lend(r, r->done[i]);
    for (uint32_t i = n; i < r->n_done; i++)
        r->done[i - n] = r->done[i];
    r->n_done -= n;
    kora_mutex_unlock(&g_lock);
}

void phyrf_pcss_complete_addr(uint32_t ring, uint64_t addr)
{
    pcss_ring *r = ring_of(ring);
    if (r == nullptr)
        return;
    kora_mutex_lock(&g_lock);
    if (r->n_lent != 0 && r->n_done < PHYRF_PCSS_RING_ELEMS) {
        for (uint32_t i = 1; i < r->n_lent; i++)
            r->lent[i - 1] = r->lent[i];
        r->n_lent--;
        r->done[r->n_done++] = addr;
    }
    kora_mutex_unlock(&g_lock);
}

uint64_t phyrf_pcss_complete(uint32_t ring)
{
    pcss_ring *r = ring_of(ring);
    if (r == nullptr)
        return 0;
    kora_mutex_lock(&g_lock);
    const uint64_t addr = r->n_lent != 0 ? r->lent[0] : 0u;
    kora_mutex_unlock(&g_lock);
    if (addr != 0)
        phyrf_pcss_complete_addr(ring, addr);
    return addr;
}

uint32_t phyrf_pcss_lent(uint32_t ring)
{
    pcss_ring *r = ring_of(ring);
    return r != nullptr ? r->n_lent : 0u;
}

void phyrf_pcss_reset(void)
{
    kora_mutex_lock(&g_lock);
    for (pcss_ring &r : g_rings)
        r = pcss_ring{};
    kora_mutex_unlock(&g_lock);
}
