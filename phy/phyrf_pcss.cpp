/*
 * The baseband's pcssIf commands over the PCSS capture engine (see
 * phyrf_pcss.h).
 *
 * Every command is a sequence of writes and reads of the engine's one set
 * of command registers (slot, count, data, command, result), which all
 * rings share; the threads that drain the rings (the CBF ring on
 * "WLAN_SCHED0", the uplink report ring on "WLAN BE", the capture rings
 * of the feeder) run their commands at the same time.  Each command holds
 * the PHY's engine lock from its first register access to its last, so
 * no command reads another's count or result.
 */
#include "phy/phyrf_pcss.h"

#include "chips/int/phy.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "phy/phyrf_ctx.h"

static_assert(PHYRF_PCSS_RING_CBF == PHY_PCSS_RING_CBF, "the CBF ring of the engine");
static_assert(PHYRF_PCSS_CBF_IRQ == PHY_PCSS_CBF_IRQ, "the CBF ring's interrupt");
static_assert(PHYRF_PCSS_UL_RPT_IRQ == PHY_PCSS_UL_RPT_IRQ, "the uplink report ring's interrupt");

namespace {

/* The engine lock of each PHY (zero-filled: free). */
kora_mutex_t g_engine[PHYRF_MAX_PHYS];

/* Holds the PHY's engine lock for the life of the object. */
class engine_hold {
public:
    explicit engine_hold(const phyrf_phy_ctx *phy) : m_(&g_engine[phy->phy_id]) { kora_mutex_lock(m_); }
    ~engine_hold() { kora_mutex_unlock(m_); }
    engine_hold(const engine_hold &) = delete;
    engine_hold &operator=(const engine_hold &) = delete;

private:
    kora_mutex_t *m_;
};

/* The PHY's mirror of each ring's slots, filled by 0x1107. */
uint64_t g_mirror[PHYRF_MAX_PHYS][PHY_PCSS_RINGS][PHY_PCSS_RING_SIZE(9) + 1u];

bool usable(const phyrf_phy_ctx *phy, uint32_t ring)
{
    return phy != nullptr && phy->phy_id < PHYRF_MAX_PHYS && ring < PHY_PCSS_RINGS;
}

uint32_t slots_of(uint32_t ring) { return PHY_PCSS_RING_SIZE(ring) + 1u; }

void cmd(const phyrf_phy_ctx *phy, uint32_t op, uint32_t ring)
{
    hwio_write(PHY_PCSS_CAP_CMD(phy->phy_id), op | ring << PHY_PCSS_CAP_RING_SHIFT);
}

uint32_t result(const phyrf_phy_ctx *phy) { return hwio_read(PHY_PCSS_CAP_RESULT(phy->phy_id)) & 0xFFFFu; }

}  // namespace

void hcaBbCmd_pcssIf_1104(phyrf_phy_ctx *phy, uint32_t ring, const uint64_t *elems, uint32_t count)
{
    if (!usable(phy, ring) || elems == nullptr || count == 0)
        return;
    const engine_hold hold(phy);
    const uint32_t m = phy->phy_id;
    hwio_write(PHY_PCSS_CAP_SLOT(m), 0);
    for (uint32_t i = 0; i < count; i++) {
        hwio_write(PHY_PCSS_CAP_DATA_LO(m), (uint32_t)elems[i]);
        hwio_write(PHY_PCSS_CAP_DATA_HI(m), (uint32_t)(elems[i] >> 32));
    }
    hwio_write(PHY_PCSS_CAP_COUNT(m), count);
    cmd(phy, PHY_PCSS_OP_POST, ring);
}

void hcaBbCmd_pcssIf_1105(phyrf_phy_ctx *phy, uint32_t ring, uint64_t *dst, uint32_t *count)
{
    if (count == nullptr)
        return;
    if (!usable(phy, ring) || dst == nullptr) {
        *count = 0;
        return;
    }
    const engine_hold hold(phy);
    const uint32_t m = phy->phy_id;
    hwio_write(PHY_PCSS_CAP_COUNT(m), *count);
    cmd(phy, PHY_PCSS_OP_TAKE, ring);
    const uint32_t n = hwio_read(PHY_PCSS_CAP_COUNT(m));
    const uint32_t k = n < *count ? n : *count;
    for (uint32_t i = 0; i < k; i++) {
        cmd(phy, PHY_PCSS_OP_READ_SLOT, ring);
        dst[i] = (uint64_t)hwio_read(PHY_PCSS_CAP_DATA_HI(m)) << 32 | hwio_read(PHY_PCSS_CAP_DATA_LO(m));
    }
    *count = k;
}

uint64_t *hcaBbCmd_pcssIf_1107(phyrf_phy_ctx *phy, uint32_t ring, uint32_t *count)
{
    if (count == nullptr)
        return nullptr;
    if (!usable(phy, ring) || *count == 0) {
        *count = 0;
        return nullptr;
    }
    const engine_hold hold(phy);
    const uint32_t m = phy->phy_id;
    hwio_write(PHY_PCSS_CAP_COUNT(m), *count);
    cmd(phy, PHY_PCSS_OP_COMPLETED, ring);
    uint32_t n = hwio_read(PHY_PCSS_CAP_COUNT(m));
    const uint32_t first = result(phy);
    if (n > *count)
        n = *count;
    if (n == 0 || first >= slots_of(ring) || n > slots_of(ring) - first) {
        *count = 0;
        return nullptr;
    }
    uint64_t *mirror = g_mirror[m][ring];
    for (uint32_t i = 0; i < n; i++) {
        hwio_write(PHY_PCSS_CAP_SLOT(m), first + i);
        cmd(phy, PHY_PCSS_OP_READ_SLOT, ring);
        mirror[first + i] = (uint64_t)hwio_read(PHY_PCSS_CAP_DATA_HI(m)) << 32 | hwio_read(PHY_PCSS_CAP_DATA_LO(m));
    }
    *count = n;
    return &mirror[first];
}

void hcaBbCmd_pcssIf_1109(phyrf_phy_ctx *phy, uint32_t ring, uint32_t count)
{
    if (!usable(phy, ring) || count == 0)
        return;
    const engine_hold hold(phy);
    const uint32_t m = phy->phy_id;
    cmd(phy, PHY_PCSS_OP_TAIL, ring);
    const uint32_t tail = result(phy);
    const uint32_t n = slots_of(ring);
    for (uint32_t i = 0; i < count && i < n; i++) {
        const uint32_t s = (tail + i) % n;
        hwio_write(PHY_PCSS_CAP_SLOT(m), s);
        hwio_write(PHY_PCSS_CAP_DATA_LO(m), (uint32_t)g_mirror[m][ring][s]);
        hwio_write(PHY_PCSS_CAP_DATA_HI(m), (uint32_t)(g_mirror[m][ring][s] >> 32));
        cmd(phy, PHY_PCSS_OP_WRITE_SLOT, ring);
    }
    hwio_write(PHY_PCSS_CAP_COUNT(m), count);
    cmd(phy, PHY_PCSS_OP_GIVE_BACK, ring);
}

void hcaBbCmd_pcssIf_110B(phyrf_phy_ctx *phy, uint32_t ring)
{
    if (!usable(phy, ring))
        return;
    const engine_hold hold(phy);
    cmd(phy, PHY_PCSS_OP_REAP_START, ring);
}

void hcaBbCmd_pcssIf_1112(phyrf_phy_ctx *phy, uint32_t ring, uint32_t index)
{
    if (!usable(phy, ring))
        return;
    const engine_hold hold(phy);
    hwio_write(PHY_PCSS_CAP_COUNT(phy->phy_id), index);
    cmd(phy, PHY_PCSS_OP_SET_INDEX, ring);
}

uint32_t hcaBbCmdSel_pcssIf_1113(phyrf_phy_ctx *phy, uint32_t ring, uint32_t kind)
{
    if (!usable(phy, ring))
        return 0;
    const engine_hold hold(phy);
    switch (kind) {
    case PHYRF_PCSS_SEL_TAIL: cmd(phy, PHY_PCSS_OP_TAIL, ring); break;
    case PHYRF_PCSS_SEL_WRAP: cmd(phy, PHY_PCSS_OP_WRAP, ring); break;
    case PHYRF_PCSS_SEL_HEAD: cmd(phy, PHY_PCSS_OP_HEAD, ring); break;
    default: return 0;
    }
    return result(phy);
}

uint32_t hcaBbCmdSel_pcssIf_1115(phyrf_phy_ctx *phy, uint32_t ring, uint32_t kind)
{
    if (!usable(phy, ring) || kind != PHYRF_PCSS_SEL_READY)
        return 0;
    const engine_hold hold(phy);
    cmd(phy, PHY_PCSS_OP_READY, ring);
    return result(phy);
}

void phyrf_pcss_sscan_run(phyrf_phy_ctx *phy, uint32_t on)
{
    if (phy != nullptr && phy->phy_id < PHYRF_MAX_PHYS)
        hwio_write(PHY_PCSS_CAP_SSCAN(phy->phy_id), on ? PHY_PCSS_SSCAN_RUN : 0u);
}
