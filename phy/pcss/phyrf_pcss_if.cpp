/*
 * The pcssIf sub-component's operations over PCSS 0's rings: command
 * 0x1100 + k is operation k + 1.  Every operation answers 0 and touches
 * nothing while the PCSS link is null; the empty ones answer 0.  Arguments
 * are words: the PHY handle, the ring, then counts or the words of
 * caller buffers.
 */
#include "phy/hca_HwComponentBb.h"
#include "phy/pcss/phyrf_pcss_ipc.h"
#include "phy/phydev.h"
#include "phy/phyrf_ctx.h"
#include "platform/log/wlan_log.h"

#define PCSS_LOG_MODULE 3u
#define PCSS_LOG_LEVEL 4u

namespace {

enum : uint32_t {
    CMD_WRITE_BLOCK = 0x04,
    CMD_DRAIN = 0x05,
    CMD_RESERVE = 0x06,
    CMD_READ = 0x07,
    CMD_COMMIT = 0x08,
    CMD_RELEASE = 0x09,
    CMD_FLAG_GET = 0x0A,
    CMD_FLAG_SET = 0x0B,
    CMD_WARM_RESET = 0x0F,
    CMD_M3_ASSERT = 0x17,
    CMD_SET_READ = 0x12,
    CMD_CONSUMED = 0x13,
    CMD_PRODUCED = 0x14,
    CMD_READ_IDX = 0x19,
    CMD_RESERVED_IDX = 0x1A,
    CMD_START = 0x20,
    CMD_PHYERR = 0x23,
};

constexpr uint32_t OP_M3_ASSERT_TEXT = 212u;
constexpr uint32_t OP_WARM_RESET_STATUS = 215u;
constexpr uint32_t ASSERT_TEXT_BYTES = 32u;
constexpr uint32_t WARM_REASONS = 32u;

uint16_t g_warm_counter[WARM_REASONS];
bool g_warm_pending;

phyInput *bind(const phyrf_phy_ctx *phy)
{
    phyInput *in = phyDevGetGlobalInput();
    phyWr32(in->phyBase, phy->regs);
    return in;
}

/* The M3's 32-byte assert text, logged four characters a record. */
uint32_t m3_assert_report(const phyrf_phy_ctx *phy)
{
    if (phy == nullptr)
        return 0;
    uint8_t text[ASSERT_TEXT_BYTES] = {};
    uint8_t len[4];
    uint8_t out[20] = {};
    phyWr32(len, ASSERT_TEXT_BYTES);
    phyWr32(out + 16, (uint32_t)(uintptr_t)text);
    (void)phyDevCall(OP_M3_ASSERT_TEXT, bind(phy), len, out);
    WLAN_LOG(PCSS_LOG_MODULE, PCSS_LOG_LEVEL, "PHY M3 Assert for PHY : %d\n", (uint32_t)phy->phy_id);
    for (uint32_t i = 0; i < ASSERT_TEXT_BYTES; i += 4)
        WLAN_LOG(PCSS_LOG_MODULE, PCSS_LOG_LEVEL, "%c%c%c%c", text[i], text[i + 1], text[i + 2], text[i + 3]);
    return 0;
}

/* Reads and clears the M3's warm-reset status; returns isReset. */
uint32_t warm_reset_reason(const phyrf_phy_ctx *phy)
{
    if (phy == nullptr)
        return 0;
    uint8_t st[8] = {};
    (void)phyDevCall(OP_WARM_RESET_STATUS, bind(phy), nullptr, st);
    const uint32_t reason = phyRd32(st);
    const uint32_t is_reset = st[4];
    if (is_reset == 1 && !g_warm_pending)
        g_warm_pending = true;
    if (reason < WARM_REASONS) {
        g_warm_counter[reason]++;
        WLAN_LOG(PCSS_LOG_MODULE,
                 PCSS_LOG_LEVEL,
                 "Pcss M3 Warm Reset Reason: %d, Reset Counter: %d isReset: %d warmResetPending: %d",
                 reason,
                 (uint32_t)g_warm_counter[reason],
                 is_reset,
                 g_warm_pending ? 1u : 0u);
    }
    return is_reset;
}

uint32_t arg(const uint32_t *a, uint32_t nargs, uint32_t i) { return a != nullptr && i < nargs ? a[i] : 0u; }

}  // namespace

uint32_t HcaHwComponentBbBase_pcssIf::op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame)
{
    (void)frame;
    if (pcss == nullptr || n == 0)
        return 0;
    phyrf_phy_ctx *phy = hcaWordPtr<phyrf_phy_ctx>(arg(a, nargs, 0));
    const uint32_t ring = arg(a, nargs, 1);
    switch (n - 1u) {
    case CMD_WRITE_BLOCK:
        return phyrf_pcss_ipc_write_block(phy, ring, hcaWordPtr<const uint64_t>(arg(a, nargs, 2)), arg(a, nargs, 3));
    case CMD_DRAIN: {
        uint32_t *count = hcaWordPtr<uint32_t>(arg(a, nargs, 3));
        const uint32_t max = count != nullptr ? *count : 0u;
        const uint32_t got = phyrf_pcss_ipc_drain(phy, ring, hcaWordPtr<uint64_t>(arg(a, nargs, 2)), max);
        if (count != nullptr)
            *count = got;
        return got;
    }
    case CMD_RESERVE: return phyrf_pcss_ipc_reserve(phy, ring, hcaWordPtr<uint32_t>(arg(a, nargs, 2)));
    case CMD_READ: return phyrf_pcss_ipc_read(phy, ring, hcaWordPtr<uint32_t>(arg(a, nargs, 2)));
    case CMD_COMMIT: phyrf_pcss_ipc_commit(phy, ring, arg(a, nargs, 2), arg(a, nargs, 3)); return 0;
    case CMD_RELEASE: phyrf_pcss_ipc_release(phy, ring, arg(a, nargs, 2)); return 0;
    case CMD_FLAG_GET: return phyrf_pcss_ipc_flag_get(phy, ring);
    case CMD_FLAG_SET: phyrf_pcss_ipc_flag_set(phy, ring, arg(a, nargs, 2)); return 0;
    case CMD_SET_READ: phyrf_pcss_ipc_set_read(phy, ring, arg(a, nargs, 2)); return 0;
    case CMD_CONSUMED: return phyrf_pcss_ipc_index(phy, ring, PHYRF_PCSS_IDX_CONSUMED);
    case CMD_PRODUCED: return phyrf_pcss_ipc_index(phy, ring, PHYRF_PCSS_IDX_PRODUCED);
    case CMD_READ_IDX: return phyrf_pcss_ipc_index(phy, ring, PHYRF_PCSS_IDX_READ);
    case CMD_RESERVED_IDX: return phyrf_pcss_ipc_index(phy, ring, PHYRF_PCSS_IDX_RESERVED);
    case CMD_WARM_RESET: return warm_reset_reason(phy);
    case CMD_M3_ASSERT: return m3_assert_report(phy);
    case CMD_START: return phyrf_pcss_ipc_setup(phy, PHY_PCSS_RINGSET_OFF, arg(a, nargs, 1));
    case CMD_PHYERR: return PhyErrorCommand(phy, ring, arg(a, nargs, 2), arg(a, nargs, 3));
    default: return 0;
    }
}
