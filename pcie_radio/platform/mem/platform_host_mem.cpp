/*
 * Host memory of the PCIe-radio image (see platform_host_mem.h).
 *
 * Who calls: the firmware service on the platform thread, after each new
 * client registration and after the capability request (the indication)
 * and with the host's answer (the request).  Only the platform thread
 * writes the regions, so nothing here is locked.
 *
 * The answer's rows are checked whole before anything is kept: a count
 * above the 52 rows the message holds, an unknown type, or a board-data,
 * M3 or calibration row that does not lie inside the memory the root
 * domain lends ("WLAN_SRAM", outside the domain's own DDR and the copy
 * engines' descriptor memory) or overlaps
 * another is refused with -1; so is a calibration database of another
 * size than 0x500000 while the modem's client is present.  Regions are
 * then mapped at their physical addresses, which the check has placed
 * inside the pool.  The AFC row alone may be refused without failing the
 * answer: it is then only recorded on the error path.  The regions are set
 * up from the first answer that carries board data; a later answer is
 * taken (0) only when it places the host's memory where it already is,
 * and refused otherwise, since the regions stay mapped and the interrupt
 * layer runs.
 */
#include "pcie_radio/platform/mem/platform_host_mem.h"
#include "pcie_radio/platform/mem/platform_host_mem_testing.h"

#include <cstring>

#include "hostif/ce/ce_hw.h"
#include "kora/kora.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_intrinf.h"
#include "pcie_radio/platform/cmnos/cmnos_timer_svc.h"
#include "pcie_radio/platform/hif/hif_ce.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/platform/platform_bdf_cal.h"
#include "pcie_radio/platform/rri_prefetch.h"

plat_host_mem_ctx plat_host_mem;
plat_afc_mem_rec plat_afc_mem;
plat_host_mem_svc plat_host_mem_svc_ops;
uint64_t plat_timer_ticks_20ms, plat_timer_ticks_50ms, plat_timer_ticks_100ms;

namespace {

constexpr uint32_t k_afc_req = 0x2000;
constexpr uint32_t k_modem_caldb = 0x500000;
constexpr uint32_t k_m3_span = 0x100000; /* M3_DUMP and eDPD */
constexpr uint32_t k_page = 0x1000;
bool g_rri_set_up;

struct range {
    uint64_t addr;
    uint64_t size;
};

/* The copy engines' descriptor memory, which the image keeps at these
 * addresses inside the pool: domains 2 to 5, non-secure then secure. */
constexpr uint64_t k_ce_lo = CE_NONSECURE_REGION_BASE;
constexpr uint64_t k_ce_hi = CE_SECURE_REGION_BASE + 3 * CE_DESC_REGION_STEP;

/* Inside the lent pool, page-aligned, and clear of the domain's own DDR
 * and of the copy engines' memory. */
bool lent(uint64_t addr, uint64_t size)
{
    if (size == 0 || addr % k_page != 0 || size % k_page != 0 || addr < PLAT_WLAN_SRAM_PHYS ||
        addr >= PLAT_WLAN_SRAM_END || size > PLAT_WLAN_SRAM_END - addr)
        return false;
    if (addr < k_ce_hi && k_ce_lo < addr + size)
        return false;
    uint8_t v = plat_chip_variant;
    uint64_t own = plat_variant_sram_size(v) + plat_variant_hram_size(v) + plat_variant_hcram_size(v);
    return own == 0 || addr + size <= PLAT_DDR_BASE || addr >= PLAT_DDR_BASE + own;
}

bool overlap(const range &a, const range &b) { return a.addr < b.addr + b.size && b.addr < a.addr + a.size; }

/* Whether an answer places the host's memory where the regions already
 * are: the regions are set up once, and the interrupt layer started once. */
bool same_as_set_up(const wlfw_remote_ddr_seg *bdf, const wlfw_remote_ddr_seg *m3, const wlfw_remote_ddr_seg *caldb)
{
    const plat_mem_region &b = mem_region_tbl[REGION_BDF];
    if (b.paddr != bdf->addr || b.size != bdf->size)
        return false;
    if ((m3 != nullptr ? m3->addr : 0) != plat_host_mem.m3_addr)
        return false;
    uint64_t cal = caldb != nullptr ? caldb->addr : 0;
    return cal == plat_host_mem.caldb_addr && (cal == 0 || caldb->size == plat_host_mem.caldb_size);
}

}  // namespace

void wlfw_host_mem_ind_build(wlfw_host_mem_ind *ind)
{
    memset(ind, 0, sizeof *ind);
    ind->valid = 1;
    uint8_t v = plat_chip_variant;
    uint32_t b = v == 2 ? 0 : 1;
    if (b == 1)
        ind->seg[0] = {0x31C000, HOST_MEM_CALDB, {}};
    ind->seg[b] = {0x40000, HOST_MEM_BDF, {}};
    ind->seg[b + 1] = {0x100000, HOST_MEM_M3, {}};
    ind->seg[b + 2] = {k_afc_req, HOST_MEM_AFC, {}};
    ind->count = b + 3;
    if (plat_host_mem.scratch_mem) {
        uint32_t scratch = plat_variant_sram_size(v) + plat_variant_hram_size(v) + plat_variant_hcram_size(v) + 0x40000;
        ind->seg[b + 3] = {scratch, HOST_MEM_SCRATCH, {}};
        ind->count = b + 4;
    }
}

int wlfw_send_remote_ddr_mem_cfg_ind(uint32_t clients)
{
    const plat_host_mem_svc &svc = plat_host_mem_svc_ops;
    if (svc.state_allows == nullptr || svc.send_ind == nullptr || !svc.state_allows(WLFW_HOST_MEM_IND_ID) ||
        plat_host_mem.ind_sent || clients < plat_host_mem.expected_clients)
        return 1;
    plat_host_mem.ind_sent = 1;
    plat_afc_mem = {};
    plat_afc_mem.state = 1;
    plat_afc_mem.req_size = k_afc_req;
    static wlfw_host_mem_ind ind;
    wlfw_host_mem_ind_build(&ind);
    return svc.send_ind(WLFW_HOST_MEM_IND_ID, &ind, sizeof ind);
}

int platform_proc_remote_ddr_mem_req(const wlfw_remote_ddr_mem_req *req)
{
    if (req == nullptr || req->count > WLFW_HOST_MEM_SEGS)
        return -1;
    const wlfw_remote_ddr_seg *bdf = nullptr, *m3 = nullptr, *caldb = nullptr, *afc = nullptr;
    range used[3];
    uint32_t nused = 0;
    for (uint32_t i = 0; i < req->count; i++) {
        const wlfw_remote_ddr_seg &s = req->seg[i];
        const wlfw_remote_ddr_seg **slot = nullptr;
        uint64_t span = s.size;
        switch (s.type) {
        case HOST_MEM_SCRATCH: continue;
        case HOST_MEM_BDF: slot = &bdf; break;
        case HOST_MEM_M3:
            slot = &m3;
            span = k_m3_span;
            if (s.size < k_m3_span)
                return -1;
            break;
        case HOST_MEM_CALDB:
            slot = &caldb;
            if (s.addr == 0) {
                caldb = &s;
                continue;
            }
            break;
        case HOST_MEM_AFC: afc = &s; continue;
        default: return -1;
        }
        if (*slot != nullptr || !lent(s.addr, span))
            return -1;
        range r = {s.addr, span};
        for (uint32_t k = 0; k < nused; k++)
            if (overlap(r, used[k]))
                return -1;
        used[nused++] = r;
        *slot = &s;
    }
    /* What an earlier answer left and this one does not replace is placed
     * with it, so it must not overlap either. */
    range kept[2];
    uint32_t nkept = 0;
    if (m3 == nullptr && plat_host_mem.m3_addr != 0)
        kept[nkept++] = {plat_host_mem.m3_addr, k_m3_span};
    if (caldb == nullptr && plat_host_mem.caldb_addr != 0)
        kept[nkept++] = {plat_host_mem.caldb_addr, plat_host_mem.caldb_size};
    for (uint32_t i = 0; i < nkept; i++)
        for (uint32_t k = 0; k < nused; k++)
            if (overlap(kept[i], used[k]))
                return -1;
    if (caldb == nullptr && plat_chip_variant != 2)
        return -1;
    if (caldb != nullptr && plat_host_mem.modem_client && caldb->addr != 0 && caldb->size != k_modem_caldb)
        return -1;
    if (afc != nullptr) {
        if (plat_afc_mem.state == 1 && afc->addr != 0 && afc->size != 0) {
            if (afc->size != plat_afc_mem.req_size)
                kora_console_printf("AFC MEM Alloc size (%d) != Req Size (%d)\n",
                                    static_cast<int>(afc->size),
                                    static_cast<int>(plat_afc_mem.req_size));
            plat_afc_mem.addr = afc->addr;
            plat_afc_mem.size = afc->size;
            plat_afc_mem.state = 2;
        } else {
            cmnos_error_trace_record();
        }
    }
    if (plat_host_mem.regions_ready && bdf != nullptr)
        return same_as_set_up(bdf, m3, caldb) ? 0 : -1;
    if (m3 != nullptr) {
        plat_host_mem.m3_addr = m3->addr;
        plat_host_mem.m3_size = m3->size;
    }
    if (caldb != nullptr) {
        plat_host_mem.caldb_addr = caldb->addr;
        plat_host_mem.caldb_size = caldb->size;
        plat_host_mem.caldb_flag = caldb->flag;
    }
    if (bdf == nullptr)
        return 0;
    plat_host_mem_setup(plat_host_mem.caldb_addr, plat_host_mem.caldb_size, bdf->addr, bdf->size);
    return 0;
}

void plat_host_mem_setup(uint64_t t4_addr, uint32_t t4_size, uint64_t t2_addr, uint32_t t2_size)
{
    plat_region_set(REGION_CMEM_NON_SECURE, 0, 0x18000);
    plat_region_init(REGION_HWIO);
    plat_region_init(REGION_SRAM);
    plat_region_init(REGION_HRAM);
    plat_region_init(REGION_HCRAM);
    if (t2_addr != 0)
        plat_region_set(REGION_BDF, t2_addr, t2_size);
    if (t4_addr != 0)
        plat_region_set(REGION_CALDB, t4_addr, t4_size);
    plat_cal_buffer_default();
    if (plat_host_mem.m3_addr != 0) {
        plat_region_set(REGION_M3_DUMP, plat_host_mem.m3_addr, 0xD8000);
        plat_region_set(REGION_EDPD, plat_host_mem.m3_addr + 0xE0000, 0x20000);
    }
    plat_host_mem.regions_ready = 1;
    plat_host_if_type = HIF_PLAT_TYPE_CE;
    for (uint32_t id = 0; id < MEM_REGION_ROWS; id++)
        plat_arena_register(id);
    /* The register command engine takes its buffers from the arenas now
     * laid, once: a later set-up keeps the engine as it is. */
    if (!g_rri_set_up) {
        g_rri_set_up = true;
        plat_rri_init();
    }
    cmnos_intr_map = cmnos_intr_map_tbl;
    cmnos_intr_map_count = CMNOS_INTR_MAP_ENTRIES;
    cmnos_intr_infra_init();
    cmnos_timer_svc_start();
    plat_timer_ticks_20ms = kora_us_to_ticks(20000);
    plat_timer_ticks_50ms = kora_us_to_ticks(50000);
    plat_timer_ticks_100ms = kora_us_to_ticks(100000);
}

void plat_host_mem_reset(void)
{
    plat_host_mem = {};
    plat_afc_mem = {};
    plat_host_mem_svc_ops = {};
    plat_host_if_type = 0; /* the answer that defines the regions sets it */
    g_rri_set_up = false;
}
