/*
 * The copy-engine service map and pipe table of the PCIe-radio image (see
 * platform_ce.h).
 *
 * Each service entry, in map order, derives its pipe's attribute and
 * servicing-thread words from the service's group and index and ors the
 * attribute into the pipe's flags; a later entry for the same pipe
 * replaces the words.  Pipes 6 and 8 are the image's own: the finishing
 * step writes them whatever the map says.
 */
#include "pcie_radio/platform/ce/platform_ce.h"

#include <cstring>

#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/platform_ctx.h"

plat_ce_cfg_t plat_ce_cfg;

namespace {

const plat_ce_svc_entry k_default_map[] = {
    {0x104, 2, 3},
    {0x104, 1, 2},
    {0x102, 2, 3},
    {0x102, 1, 2},
    {0x101, 2, 3},
    {0x101, 1, 2},
    {0x103, 2, 3},
    {0x103, 1, 2},
    {0x100, 2, 3},
    {0x100, 1, 2},
    {0x001, 2, 0},
    {0x001, 1, 1},
    {0xFE00, 2, 0},
    {0xFE00, 1, 1},
    {0x300, 2, 4},
    {0x300, 1, 1},
    {0x600, 1, 5},
};

struct default_pipe {
    uint32_t pipe, dir, nentries, nbytes_max;
};
const default_pipe k_default_pipes[] = {
    {0, 2, 32, 2048},
    {1, 1, 32, 2048},
    {2, 1, 64, 2048},
    {3, 2, 32, 2048},
    {4, 2, 256, 256},
    {5, 1, 32, 2048},
};

/* {attribute, thread} of a service, or false to leave the pipe alone. */
bool attr_of(uint32_t service_id, uint32_t dir, uint32_t *attr, uint32_t *thread)
{
    const uint32_t group = service_id >> 8;
    const uint32_t index = service_id & 0xFFu;
    *attr = 0x10;
    *thread = 0;
    switch (group) {
    case 0: return index == 1;
    case 1:
        if (index >= 1 && index <= 4)
            return true;
        if (index != 0)
            return false;
        if (dir != 1) {
            *attr = 0x20;
            *thread = 1;
        }
        return true;
    case 3: {
        if (index > 2)
            return false;
        static const uint32_t k_attr[3] = {0x10, 0x10, 0x40};
        static const uint32_t k_thread[3] = {0, 0, 2};
        *attr = k_attr[index];
        *thread = k_thread[index];
        return true;
    }
    case 5:
    case 6:
    case 0xFE: return index == 0;
    default: return false;
    }
}

}  // namespace

void plat_set_one_ce_service_map_cfg(uint32_t index, uint32_t service_id, uint32_t dir, uint32_t pipe)
{
    if (index >= PIPE_TO_CE_MAP_CNT) {
        PCIE_LOG(
            0, 5, "plat_set_one_ce_service_map_cfg: ERROR - idx %d > PIPE_TO_CE_MAP_CNT %d", index, PIPE_TO_CE_MAP_CNT);
        return;
    }
    plat_ce_cfg.map[index] = {service_id, dir, pipe};
}

void plat_ce_pipe_attr_from_service(uint32_t service_id, uint32_t dir, uint32_t pipe)
{
    uint32_t attr = 0;
    uint32_t thread = 0;
    if (pipe >= PLAT_CE_PIPES || !attr_of(service_id, dir, &attr, &thread))
        return;
    plat_ce_cfg.attr[pipe] = attr;
    plat_ce_cfg.thread[pipe] = thread;
    plat_ce_cfg.pipe[pipe].flags |= attr;
}

void plat_ce_pipe_cfg_set(uint32_t pipe, uint32_t dir, uint32_t nentries, uint32_t nbytes_max, uint32_t flags,
                          uint32_t thread)
{
    if (pipe >= PLAT_CE_PIPES)
        return;
    plat_ce_cfg.pipe[pipe] = {pipe, dir, nentries, nbytes_max, flags, 0};
    plat_ce_cfg.thread[pipe] = thread;
}

void plat_ce_cfg_finish(void)
{
    plat_ce_pipe_cfg_set(6, 3, 32, 65535, 0, plat_ce_cfg.thread[6]);
    plat_ce_pipe_cfg_set(8, 3, 32, 65535, 0, plat_ce_cfg.thread[8]);
    plat_ce_cfg.pipe[6].flags |= 1u << 6;
    plat_ce_cfg.pipe[8].flags |= 0x70u;
}

void plat_ce_defaults_load(void)
{
    memset(&plat_ce_cfg, 0, sizeof(plat_ce_cfg));
    uint32_t i = 0;
    for (const plat_ce_svc_entry &e : k_default_map) {
        plat_ce_pipe_attr_from_service(e.service_id, e.dir, e.pipe);
        plat_set_one_ce_service_map_cfg(i++, e.service_id, e.dir, e.pipe);
    }
    for (const default_pipe &p : k_default_pipes)
        plat_ce_pipe_cfg_set(
            p.pipe, p.dir, p.nentries, p.nbytes_max, plat_ce_cfg.attr[p.pipe], plat_ce_cfg.thread[p.pipe]);
    plat_ce_cfg.thread[6] = PLAT_CE_NO_THREAD;
    plat_ce_cfg.thread[8] = PLAT_CE_NO_THREAD;
    plat_ce_cfg_finish();
}

plat_ce_copier_fn plat_ce_copier;

int platform_ce_send(uint64_t dst, uint64_t src, uint32_t len, uint32_t attr, uint32_t *out)
{
    (void)attr;
    plat_ce_copier_fn copier = __atomic_load_n(&plat_ce_copier, __ATOMIC_ACQUIRE);
    if (copier == nullptr)
        return -1;
    int rc = copier(dst, src, len, PLAT_CE_COPY_MODE);
    if (out != nullptr)
        *out = static_cast<uint32_t>(rc);
    return rc;
}

int plat_hif_memcpy_result;

void plat_hif_memcpy_msg_handler(void *arg, uint64_t dst, uint64_t src, uint64_t len)
{
    (void)arg;
    plat_ce_copier_fn copier = __atomic_load_n(&plat_ce_copier, __ATOMIC_ACQUIRE);
    int rc = copier != nullptr ? copier(dst, src, static_cast<uint32_t>(len), PLAT_CE_COPY_MODE) : -1;
    plat_hif_memcpy_result = rc;
    if (rc != 0)
        cmnos_assert_fail("platform_ce", "plat_hif_memcpy_msg_handler", 137);
    kora_signal_set(&plat_ctx.sig, 1u << 1);
}
