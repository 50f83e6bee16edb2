/*
 * PMM request TLVs and the acknowledgement wait.
 *
 * Called on the thread that changes a MAC's PHY power state: the receive
 * stop and start (whal_recv_recipes.cpp) and the WAL's device reset.  The
 * registers and the debug words are not locked here; the callers serialise
 * per MAC.  Nothing here is fatal: a time-out is logged and returned, and
 * the request trigger is cleared on every path so that the next request
 * starts clean.  The longest wait is 102 status reads 10 us apart.
 */
#include "whal/whal_pmm.h"

#include "chips/int/regs.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/log/wlan_log.h"
#include "whal/whal_dev.h"

#define WHAL_PMM_LOG_MODULE 12u
#define WHAL_PMM_LOG_ERR 1u
#define PLOG(fmt, ...) WLAN_LOG(WHAL_PMM_LOG_MODULE, WHAL_PMM_LOG_ERR, fmt, ##__VA_ARGS__)

namespace {

constexpr uint32_t PMM_REQ = SOC_CMN_PMM_REQ;
constexpr uint32_t PMM_STATUS = SOC_CMN_PMM_STATUS;
constexpr uint32_t PMM_REQ_TRIGGER = 1u << 3;
constexpr uint32_t PMM_REQ_KIND_SHIFT = 4;
constexpr uint32_t PMM_REQ_KIND_MASK = 7u << PMM_REQ_KIND_SHIFT;
constexpr uint32_t PMM_TRIGGER_US = 10;
constexpr uint32_t PMM_POLLS = 101;
constexpr uint32_t PMM_POLL_US = 10;
constexpr uint32_t PMM_POLL_START = 0xDEADBEEFu;

/* MAC window registers of the TLV counters. */
constexpr uint32_t TLV_CNT_OFS[3] = {0x11088u, 0x1108Cu, 0x11090u};

struct pmm_kind {
    uint32_t ack_bit;
    uint32_t line;
    const char *name;
    uint8_t cnt_shift; /* of word 0 */
    uint8_t ack_word;  /* 1 or 2 */
    uint8_t ack_shift;
};

const pmm_kind k_synth_on = {1u << 18, 7297, "WFSS_PMM_R2_WLAN0_STATUS_REG1/WLAN_SYNTH_ON_ACK", 16, 2, 0};
const pmm_kind k_phy_off = {1u << 21, 7301, "WFSS_PMM_R2_WLAN0_STATUS_REG1/WLAN_PHY_OFF_ACK", 8, 1, 16};
const pmm_kind k_phy_on = {1u << 19, 7305, "WFSS_PMM_R2_WLAN0_STATUS_REG1/WLAN_PHY_ON_ACK", 0, 1, 8};

/* The acknowledged kinds; null for a kind sent without waiting. */
const pmm_kind *kind_of(uint32_t kind)
{
    switch (kind) {
    case WHAL_PMM_SYNTH_ON:
    case WHAL_PMM_SYNTH_ON_B: return &k_synth_on;
    case WHAL_PMM_PHY_OFF: return &k_phy_off;
    case WHAL_PMM_PHY_ON: return &k_phy_on;
    default: return nullptr;
    }
}

whal_pmm_snapshot g_snapshot[2];
whal_pmm_poll_dbg g_poll_dbg;

void read_counters(const whal_dev *dev, uint32_t out[3])
{
    for (uint32_t i = 0; i < 3; i++)
        out[i] = hwio_read((uint32_t)dev->regs + TLV_CNT_OFS[i]);
}

uint32_t field8(uint32_t w, uint32_t shift) { return (w >> shift) & 0xFFu; }

uint32_t poll_read(void)
{
    g_poll_dbg.last_value = hwio_read(PMM_STATUS);
    return g_poll_dbg.last_value;
}

}  // namespace

const whal_pmm_snapshot *whal_pmm_snapshot_get(uint32_t pmac_id)
{
    return pmac_id < 2 ? &g_snapshot[pmac_id] : nullptr;
}

const whal_pmm_poll_dbg *whal_pmm_poll_dbg_get(void) { return &g_poll_dbg; }

int32_t whal_pmm_phy_synth_tlv_control(uint32_t mask, uint32_t value, uint32_t line, const char *name)
{
    g_poll_dbg.last_value = PMM_POLL_START;
    g_poll_dbg.addr = PMM_STATUS;
    g_poll_dbg.count = 0;
    if ((poll_read() & mask) == value)
        return 0;
    for (uint32_t i = 0; i < PMM_POLLS; i++) {
        g_poll_dbg.count++;
        cmnos_delay_us(PMM_POLL_US);
        if ((poll_read() & mask) == value)
            return 0;
    }
    PLOG("poll reg:0x%x for 0x%x timeout, line:%d, regval 0x%x", PMM_STATUS, value, line, g_poll_dbg.last_value);
    PLOG("caller:%s, reg_name:%s", "whal_pmm_phy_synth_tlv_control", name);
    return -1;
}

uint32_t whal_wmac_wait_tlv_ack(whal_dev *dev, uint32_t kind)
{
    if (dev == nullptr || dev->pmac_id > 1)
        return WHAL_PMM_OK;
    whal_pmm_snapshot *snap = &g_snapshot[dev->pmac_id];
    read_counters(dev, snap->pre);
    if (dev->pmac_id != 0)
        return WHAL_PMM_OK;

    (void)hwio_read(PMM_STATUS);
    const uint32_t req = (hwio_read(PMM_REQ) & ~PMM_REQ_KIND_MASK) | (kind << PMM_REQ_KIND_SHIFT & PMM_REQ_KIND_MASK);
    hwio_write(PMM_REQ, req & ~PMM_REQ_TRIGGER);
    hwio_write(PMM_REQ, req | PMM_REQ_TRIGGER);
    cmnos_delay_us(PMM_TRIGGER_US);

    const pmm_kind *k = kind_of(kind);
    if (k == nullptr) {
        hwio_write_masked(PMM_REQ, PMM_REQ_TRIGGER, 0);
        return WHAL_PMM_OK;
    }
    const int32_t polled = whal_pmm_phy_synth_tlv_control(k->ack_bit, k->ack_bit, k->line, k->name);
    hwio_write_masked(PMM_REQ, PMM_REQ_TRIGGER, 0);
    if (polled == 0)
        return WHAL_PMM_OK;

    read_counters(dev, snap->post);
    const uint32_t pre_tlv = field8(snap->pre[0], k->cnt_shift), post_tlv = field8(snap->post[0], k->cnt_shift);
    PLOG("mac%d: tlv:%d timeout pre_tlv_cnt:%x post_tlv_cnt:%x", dev->pmac_id, kind, pre_tlv, post_tlv);
    PLOG("pre_tlv_ack_cnt:%x post_tlv_ack_cnt:%x",
         field8(snap->pre[k->ack_word], k->ack_shift),
         field8(snap->post[k->ack_word], k->ack_shift));
    return post_tlv == ((pre_tlv + 1u) & 0xFFu) ? WHAL_PMM_ACK_LOST : WHAL_PMM_NO_TLV;
}
