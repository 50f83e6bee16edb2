/*
 * Hardware tracer: programs the CoreSight trace fabric and the trace
 * sources from the parsed configuration, stops them and saves the trace.
 *
 * Every access to a CoreSight component is bracketed by its lock access
 * register: the key 0xC5ACCE55 at +0xFB0 before, 0 after.  Register values
 * the host's configuration names ("memw" writes) are written only inside
 * the radio subsystem's window.  The waits for a TMC to stop are bounded;
 * a TMC that never reports ready is an impossible hardware state and
 * asserts.
 *
 * Runs on the platform thread only.
 */
#include "platform/debug/hw_tracer_platform.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "hw/hwio.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/debug/hw_tracer_cfg_parser.h"
#include "platform/debug/hw_tracer_common.h"
#include "platform/debug/plat_dump_ops.h"
#include "platform/log/wlan_log.h"
#include "platform/service/zeph_platform.h"

#define HW_TRACER_LOG_MODULE 0
#define HW_TRACER_LOG_LEVEL 4

#define HW_TRACER_FFCR_FLUSH_STOP 0x1000u
#define HW_TRACER_FFCR_MANUAL_FLUSH 0x40u
#define HW_TRACER_FFCR_START 0x1003u
#define HW_TRACER_STS_FULL 0x1u
#define HW_TRACER_STS_READY 0x4u
#define HW_TRACER_ETF_STOP_POLLS 5u
#define HW_TRACER_ETF_RAM_MAX 16380u
#define HW_TRACER_CX_RAM_MAX 32764u
#define HW_TRACER_MAILBOX_POLLS 15u
#define HW_TRACER_PROFILE_NP 28u
#define HW_TRACER_NOC_PROBES 5u

namespace {

uint32_t g_mailbox_timeouts;
uint32_t g_memw_refused;
wlfw_file_save_ind_msg g_save_ind;
uint32_t g_sink_count[HW_TRACER_MAX_SINKS];
/* Flag bit of the mailbox's four blocks. */
const uint32_t k_block_flag[4] = {0, 1, 0, 1};
uint32_t g_noc_probes[HW_TRACER_NOC_PROBES];

/* ---- CoreSight accesses ---------------------------------------------------------- */

void cs_unlock(uint32_t base) { hwio_write(base + HW_TRACER_CS_LAR, HW_TRACER_CS_KEY); }
void cs_lock(uint32_t base) { hwio_write(base + HW_TRACER_CS_LAR, 0); }

void cs_write(uint32_t base, uint32_t off, uint32_t value)
{
    cs_unlock(base);
    hwio_write(base + off, value);
    cs_lock(base);
}

uint32_t cs_read(uint32_t base, uint32_t off)
{
    cs_unlock(base);
    uint32_t v = hwio_read(base + off);
    cs_lock(base);
    return v;
}

void cs_set(uint32_t base, uint32_t off, uint32_t bits)
{
    cs_unlock(base);
    hwio_write(base + off, hwio_read(base + off) | bits);
    cs_lock(base);
}

void cs_clear(uint32_t base, uint32_t off, uint32_t bits)
{
    cs_unlock(base);
    hwio_write(base + off, hwio_read(base + off) & ~bits);
    cs_lock(base);
}

/* ---- TMCs --------------------------------------------------------------------------- */

/* mode 2 hardware FIFO, 0 circular buffer. */
void tmc_enable(uint32_t base, uint32_t mode)
{
    cs_write(base, HW_TRACER_TMC_CTL, 0);
    cs_write(base, HW_TRACER_TMC_MODE, mode);
    cs_set(base, HW_TRACER_TMC_FFCR, HW_TRACER_FFCR_START);
    cmnos_delay_us(200);
    cs_write(base, HW_TRACER_TMC_CTL, 1);
}

void etr_enable(void)
{
    const hw_tracer_ctx &t = g_hw_tracer;
    cs_write(HW_TRACER_ETR, HW_TRACER_TMC_CTL, 0);
    cs_write(HW_TRACER_ETR, HW_TRACER_TMC_MODE, 0);
    cs_write(HW_TRACER_ETR, HW_TRACER_TMC_RSZ, t.etr_size / 4);
    cs_write(HW_TRACER_ETR, HW_TRACER_TMC_DBALO, (uint32_t)t.etr_addr);
    cs_write(HW_TRACER_ETR, HW_TRACER_TMC_DBAHI, (uint32_t)(t.etr_addr >> 32));
    cs_set(HW_TRACER_ETR, HW_TRACER_TMC_FFCR, HW_TRACER_FFCR_START);
    cs_write(HW_TRACER_ETR, HW_TRACER_TMC_AXICTL, 0xF06);
    cs_set(HW_TRACER_FUNNEL, 0, 1u << 1);
    cs_write(HW_TRACER_REPLICATOR, 0x0, 0);
    cs_write(HW_TRACER_REPLICATOR, 0x4, 0);
    for (uint32_t i = 0; i < 4; i++)
        cs_write(HW_TRACER_ATB_ENABLE, 4 * i, 0xFFFFFFFFu);
    cmnos_delay_us(200);
    cs_write(HW_TRACER_ETR, HW_TRACER_TMC_CTL, 1);
}

/* Flushes and waits for ready at most polls x 100 us; true when ready. */
bool tmc_flush_wait(uint32_t base, uint32_t polls)
{
    cs_set(base, HW_TRACER_TMC_FFCR, HW_TRACER_FFCR_FLUSH_STOP | HW_TRACER_FFCR_MANUAL_FLUSH);
    for (uint32_t i = 0; i < polls; i++) {
        if (cs_read(base, HW_TRACER_TMC_STS) & HW_TRACER_STS_READY)
            return true;
        cmnos_delay_us(100);
    }
    return (cs_read(base, HW_TRACER_TMC_STS) & HW_TRACER_STS_READY) != 0;
}

void etf_stop(void)
{
    (void)tmc_flush_wait(HW_TRACER_ETF, HW_TRACER_ETF_STOP_POLLS);
}

/* ETR and connectivity TMC: stopping must complete. */
void tmc_stop_hard(uint32_t base)
{
    bool ready = tmc_flush_wait(base, HW_TRACER_TMC_STOP_POLLS);
    A_ASSERT(ready);
    cs_clear(base, HW_TRACER_TMC_CTL, 1u);
    cs_clear(base, HW_TRACER_TMC_FFCR, HW_TRACER_FFCR_FLUSH_STOP);
}

/* ---- sources -------------------------------------------------------------------------- */

void memw_apply(const hw_tracer_memw *m)
{
    for (; m != nullptr; m = m->next) {
        for (uint32_t i = 0; i < m->count; i++) {
            uint32_t addr = m->words[2 * i];
            /* Only registers of the radio subsystem's window. */
            if (addr >= HW_TRACER_WLSX_SIZE) {
                g_memw_refused++;
                continue;
            }
            hwio_write(HW_TRACER_WLSX_BASE + addr, m->words[2 * i + 1]);
        }
    }
}

void mac_event_program(const hw_tracer_seq *s)
{
    const auto *d = static_cast<const hw_tracer_mac_event_data *>(s->data);
    const hw_tracer_ctx &t = g_hw_tracer;
    hwio_write(HW_TRACER_MAC_EVT_ENABLE, 0x7u);
    for (uint32_t i = 0; i < t.event_count && t.events != nullptr; i++) {
        const hw_tracer_event_ent &e = t.events[i];
        uint32_t reg = HW_TRACER_MAC_EVT_BUS + 0x20u * e.bus_id;
        hwio_write(reg, e.value0);
        for (uint32_t k = 0; k < 4; k++)
            hwio_write(reg + 4 * (k + 1), e.value[k]);
    }
    for (const hw_tracer_mac_subsys *r = d->subsys; r != nullptr; r = r->next)
        memw_apply(r->memw);
}

/* PHY event trace: the records of block "phya0" through the PHY/RF
 * layer's debug interface. */
void phy_event_program(const hw_tracer_seq *s)
{
    const auto *d = static_cast<const hw_tracer_phy_data *>(s->data);
    uint32_t *cal_state = plat_dump_phy_ops_get()->cold_boot_cal_state();
    for (const hw_tracer_phy_rec *r = d->recs; r != nullptr; r = r->next) {
        if (r->block != 0)
            continue;
        cal_state[10] = s->sink == HW_TRACER_SINK_PHYDBG_LP ? 2u : 0u;
        if (r->data_tlv == 0)
            cal_state[10] = 1;
        for (uint32_t i = 0; i < HW_TRACER_PHY_SUBBLOCKS; i++) {
            if (r->ent[i].in_use)
                plat_dump_phy_ops_get()->trace_entry_program(&r->ent[i]);
        }
    }
}

bool funnel_path_on(void)
{
    int32_t mode = g_hw_tracer.mem_mode;
    return mode == HW_TRACER_MEM_MODE_DDR || mode == HW_TRACER_MEM_MODE_ONCHIP;
}

/* The first "t6_etm_trace" sequence of the list. */
const hw_tracer_seq *first_t6(void)
{
    const hw_tracer_seq *head = hw_tracer_cfg_seq_list();
    const hw_tracer_seq *s = head;
    if (s == nullptr)
        return nullptr;
    do {
        if (s->kind == HW_TRACER_SEQ_T6_ETM)
            return s;
        s = s->next;
    } while (s != head);
    return nullptr;
}

void sequence_program(const hw_tracer_seq *s)
{
    switch (s->kind) {
    case HW_TRACER_SEQ_MAC_EVENT:
        mac_event_program(s);
        break;
    case HW_TRACER_SEQ_MAC_TLV:
        memw_apply(static_cast<const hw_tracer_mac_tlv_data *>(s->data)->memw);
        break;
    case HW_TRACER_SEQ_MAC_OBO:
        memw_apply(static_cast<const hw_tracer_mac_obo_data *>(s->data)->memw);
        break;
    case HW_TRACER_SEQ_PHY_EVENT:
        phy_event_program(s);
        break;
    case HW_TRACER_SEQ_T6_ETM: {
        const hw_tracer_seq *first = first_t6();
        if (first != nullptr && first->data != nullptr && funnel_path_on())
            cs_set(HW_TRACER_FUNNEL, 0, 1u << 1);
        break;
    }
    case HW_TRACER_SEQ_NOC:
        /* The probe's handle is kept for the stop path. */
        for (uint32_t i = 0; i < HW_TRACER_NOC_PROBES; i++) {
            if (g_noc_probes[i] == 0) {
                g_noc_probes[i] = static_cast<const hw_tracer_noc_data *>(s->data)->probe_id | 0x80000000u;
                break;
            }
        }
        break;
    default:
        break;
    }
}

void sources_stop(void)
{
    const hw_tracer_seq *head = hw_tracer_cfg_seq_list();
    const hw_tracer_seq *s = head;
    if (s != nullptr) {
        do {
            if (s->kind == HW_TRACER_SEQ_T6_ETM && funnel_path_on())
                cs_clear(HW_TRACER_FUNNEL, 0, 1u << 1);
            if (s->kind == HW_TRACER_SEQ_PHY_EVENT) {
                for (const hw_tracer_phy_rec *r = static_cast<const hw_tracer_phy_data *>(s->data)->recs;
                     r != nullptr; r = r->next) {
                    if (r->block == 0)
                        plat_dump_phy_ops_get()->trace_stop();
                }
            }
            s = s->next;
        } while (s != head);
    }
    /* 1 ms for the sources to drain, as short busy waits: the stop runs on
     * error paths too, where the timer client may no longer serve a sleep. */
    for (uint32_t i = 0; i < 5; i++)
        cmnos_delay_us(200);
}

/* ---- RAM upload ------------------------------------------------------------------------- */

uint8_t g_ram[HW_TRACER_CX_RAM_MAX];
uint32_t g_ram_len;
uint32_t g_ram_pos;

uint32_t ram_reader(uint8_t *buf, uint32_t *out_len, uint32_t cap)
{
    uint32_t n = g_ram_len - g_ram_pos;
    if (n > cap)
        n = cap;
    memcpy(buf, g_ram + g_ram_pos, n);
    g_ram_pos += n;
    *out_len = n;
    return g_ram_pos < g_ram_len ? 1u : 0u;
}

void ram_upload(uint32_t tmc, uint32_t limit, uint32_t sink)
{
    g_ram_len = 0;
    g_ram_pos = 0;
    while (g_ram_len + 4 <= limit) {
        uint32_t w = cs_read(tmc, HW_TRACER_TMC_RRD);
        if (w == 0xFFFFFFFFu)
            break;
        memcpy(g_ram + g_ram_len, &w, 4);
        g_ram_len += 4;
    }
    char name[WLFW_MAX_STR_LEN + 1];
    snprintf(name, sizeof(name), "%s%u.bin", hw_tracer_cfg_sink_name(sink), g_sink_count[sink] % 10u);
    g_sink_count[sink]++;
    wlfw_file_save(name, ram_reader, g_ram_len);
}

}  // namespace

/* ---- interfaces ------------------------------------------------------------------------------ */

void hw_tracer_reg_write(uint32_t block, uint32_t field, uint32_t offset)
{
    if (g_hw_tracer.sink_state == 9)
        return;
    uint32_t cmd = (k_block_flag[block & 3u] << 31) | ((field & 0x3Fu) << 20) | (offset & 0xFFFFFu);
    hwio_write(HW_TRACER_MAILBOX + 0x0, cmd);
    hwio_write(HW_TRACER_MAILBOX + 0x4, 1);
    hwio_write(HW_TRACER_MAILBOX + 0x8, 1);
    for (uint32_t i = 0; i < HW_TRACER_MAILBOX_POLLS; i++) {
        if (hwio_read(HW_TRACER_MAILBOX + 0x8) == 0)
            return;
    }
    g_mailbox_timeouts++;
}

void hw_tracer_start(void)
{
    hw_tracer_ctx &t = g_hw_tracer;
    if (t.started)
        return;
    if (t.mem_mode == HW_TRACER_MEM_MODE_DDR) {
        tmc_enable(HW_TRACER_ETF, 2);
        etr_enable();
    } else if (t.mem_mode == HW_TRACER_MEM_MODE_ONCHIP) {
        tmc_enable(HW_TRACER_ETF, 0);
    }

    switch (t.sink_state) {
    case 3:
    case 4:
        tmc_enable(HW_TRACER_CX_TMC, 0);
        break;
    case 5:
        tmc_enable(HW_TRACER_CX_TMC, 2);
        hwio_write(HW_TRACER_TRACE_FIFO, 0x301);
        for (uint32_t i = 1; i <= 4; i++)
            hwio_write(HW_TRACER_TRACE_FIFO + 4 * i, 0);
        break;
    case 9: {
        uint32_t params[4] = {8, 0, 0, 0};
        plat_dump_phy_ops_get()->run_profile(HW_TRACER_PROFILE_NP, params);
        break;
    }
    default:
        break;
    }

    if (t.sink_state != 9) {
        cs_unlock(HW_TRACER_TSGEN);
        hwio_write(HW_TRACER_TSGEN, (hwio_read(HW_TRACER_TSGEN) & ~0xFu) | 0x7u);
        cs_lock(HW_TRACER_TSGEN);
    }

    const hw_tracer_seq *head = hw_tracer_cfg_seq_list();
    const hw_tracer_seq *s = head;
    if (s != nullptr) {
        do {
            sequence_program(s);
            s = s->next;
        } while (s != head);
    }
    t.started = 1;
}

void hw_tracer_trace_save(void)
{
    hw_tracer_ctx &t = g_hw_tracer;
    etf_stop();
    tmc_stop_hard(HW_TRACER_CX_TMC);
    tmc_stop_hard(HW_TRACER_ETR);
    uint32_t dbalo = cs_read(HW_TRACER_ETR, HW_TRACER_TMC_DBALO);
    uint32_t sts = cs_read(HW_TRACER_ETR, HW_TRACER_TMC_STS);
    uint32_t rwp = cs_read(HW_TRACER_ETR, HW_TRACER_TMC_RWP);
    uint64_t base = (t.etr_addr & 0xFFFFFFFF00000000ull) | dbalo;
    uint32_t size = t.etr_size;
    /* A write pointer outside the buffer is taken as its end. */
    uint32_t used = rwp - dbalo;
    if (rwp < dbalo || used > size)
        used = size;

    wlfw_file_save_ind_msg &ind = g_save_ind;
    memset(&ind, 0, sizeof(ind));
    ind.mem_seg_valid = 1;
    if ((sts & HW_TRACER_STS_FULL) && used < size) {
        ind.mem_seg_len = 2;
        ind.mem_seg[0] = {base + used, size - used, HW_TRACER_MEM_TYPE, 0};
        ind.mem_seg[1] = {base, used, HW_TRACER_MEM_TYPE, 0};
        ind.total_size = size;
    } else {
        ind.mem_seg_len = 1;
        ind.mem_seg[0] = {base, used, HW_TRACER_MEM_TYPE, 0};
        ind.total_size = used;
    }
    ind.file_name_valid = 1;
    snprintf(ind.file_name, sizeof(ind.file_name), "cHwTrc%u.bin", t.save_count % 10u);
    t.save_count++;
    WLAN_LOG(HW_TRACER_LOG_MODULE, HW_TRACER_LOG_LEVEL, "ZEPH Platform: sending ZEPH_WLFW_VDSS_TRACE_SAVE_IND_V01");
    wlfw_send_ind(ZEPH_WLFW_FILE_SAVE_IND_V01, &ind, sizeof(ind));
    t.started = 0;
    t.dump_mask = 0;
}

void hw_tracer_dump(uint64_t mask)
{
    hw_tracer_ctx &t = g_hw_tracer;
    if (t.started)
        sources_stop();
    if ((mask & (0x1u | 0x40u)) || (t.dump_mask != 0 && (mask & t.dump_mask))) {
        if (t.mem_mode == HW_TRACER_MEM_MODE_DDR)
            hw_tracer_trace_save();
    }
    if ((mask & 0x4u) && t.mem_mode == HW_TRACER_MEM_MODE_ONCHIP) {
        etf_stop();
        ram_upload(HW_TRACER_ETF, HW_TRACER_ETF_RAM_MAX, HW_TRACER_SINK_ETB_SOC);
    }
    if ((mask & 0x8u) && t.sink_state == 3) {
        tmc_stop_hard(HW_TRACER_CX_TMC);
        ram_upload(HW_TRACER_CX_TMC, HW_TRACER_CX_RAM_MAX, HW_TRACER_SINK_ETB_WLSX);
    }
    if ((mask & 0x10u) && t.sink_state == 4) {
        tmc_stop_hard(HW_TRACER_CX_TMC);
        ram_upload(HW_TRACER_CX_TMC, HW_TRACER_CX_RAM_MAX, HW_TRACER_SINK_ETB_LP);
    }
    t.started = 0;
}

void hw_tracer_stop(uint32_t a, uint32_t b)
{
    (void)a;
    (void)b;
    /* Sources only: saving is the host's request (dump). */
    if (g_hw_tracer.started)
        hw_tracer_dump(0);
}

uint32_t hw_tracer_mailbox_timeouts(void) { return g_mailbox_timeouts; }
const wlfw_file_save_ind_msg *hw_tracer_last_save_ind(void) { return &g_save_ind; }
uint32_t hw_tracer_memw_refused(void) { return g_memw_refused; }
