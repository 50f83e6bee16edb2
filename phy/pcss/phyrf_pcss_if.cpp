/*
 * The pcssIf sub-component's operations over PCSS 0's rings: command
 * 0x1100 + k is operation k + 1.  Every operation answers 0 and touches
 * nothing while the PCSS link is null; the empty ones answer 0.  Arguments
 * are words: the PHY handle, the ring, then counts or the words of
 * caller buffers.
 */
#include <cstring>

#include "kora/kora.h"
#include "phy/hca_HwComponentBb.h"
#include "phy/hca_HwComponentTrxKeld_Pellor_subs.h"
#include "phy/pcss/phyrf_pcss_ipc.h"
#include "phy/phydev.h"
#include "phy/phyrf_ctx.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"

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
    CMD_IRQ_CFG_GET = 0x0C,
    CMD_IRQ_CFG_SET = 0x0D,
    CMD_WARM_RESET = 0x0F,
    CMD_VERSION = 0x10,
    CMD_VREG_QUERY = 0x15,
    CMD_VREG_WRITE = 0x16,
    CMD_M3_ASSERT = 0x17,
    CMD_OP_317 = 0x18,
    CMD_OP_263 = 0x1B,
    CMD_M3_ASSERT_BUF = 0x1D,
    CMD_BEACON_RSSI = 0x1F,
    CMD_M3_START = 0x22,
    CMD_DOORBELL = 0x26,
    CMD_SET_READ = 0x12,
    CMD_CONSUMED = 0x13,
    CMD_PRODUCED = 0x14,
    CMD_READ_IDX = 0x19,
    CMD_RESERVED_IDX = 0x1A,
    CMD_START = 0x20,
    CMD_PHYERR = 0x23,
};

constexpr uint32_t OP_M3_ASSERT_TEXT = 212u;
constexpr uint32_t OP_M3_ASSERT_COPY = 211u;
constexpr uint32_t OP_WARM_RESET_STATUS = 215u;
constexpr uint32_t OP_BEACON_RSSI = 205u;
constexpr uint32_t OP_VREG = 206u;
constexpr uint32_t OP_VERSION = 208u;
constexpr uint32_t OP_DOORBELL = 213u;
constexpr uint32_t OP_M3_START = 225u;
constexpr uint32_t OP_M3_STATUS = 227u;
constexpr uint32_t OP_317 = 317u;
constexpr uint32_t OP_263 = 263u;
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

/* The eight four-character records of an assert text of 32 bytes. */
void log_assert_text(const uint8_t *text)
{
    for (uint32_t i = 0; i < ASSERT_TEXT_BYTES; i += 4)
        WLAN_LOG(PCSS_LOG_MODULE, PCSS_LOG_LEVEL, "%c%c%c%c", text[i], text[i + 1], text[i + 2], text[i + 3]);
}

/* The M3's 32-byte assert text, logged four characters a record and then
 * printed on the console as one line.  The print stops at the text's first
 * zero byte and never reads past its 32 bytes: a text the M3 left without
 * a terminator prints all 32 characters. */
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
    log_assert_text(text);
    char message[ASSERT_TEXT_BYTES + 1];
    memcpy(message, text, ASSERT_TEXT_BYTES);
    message[ASSERT_TEXT_BYTES] = '\0';
    kora_console_printf("PHY M3 Assert for PHY: %x: error_message:%s\n", (unsigned)phy->phy_id, message);
    return 0;
}

/* The assert text copied into the caller's buffer (size bytes); the log
 * reads no byte past the buffer, a short one counts as zeros beyond it. */
uint32_t m3_assert_into(const phyrf_phy_ctx *phy, uint8_t *buf, uint32_t size)
{
    if (phy == nullptr || buf == nullptr || size == 0)
        return 0;
    uint8_t len[4];
    uint8_t out[20] = {};
    phyWr32(len, size);
    phyWr32(out + 16, (uint32_t)(uintptr_t)buf);
    (void)phyDevCall(OP_M3_ASSERT_COPY, bind(phy), len, out);
    uint8_t text[ASSERT_TEXT_BYTES] = {};
    memcpy(text, buf, size < ASSERT_TEXT_BYTES ? size : ASSERT_TEXT_BYTES);
    WLAN_LOG(PCSS_LOG_MODULE, PCSS_LOG_LEVEL, "PHY M3 Assert for PHY : %d\n", (uint32_t)phy->phy_id);
    log_assert_text(text);
    return 0;
}

/* The PCSS microcode's version word: branch in the high half, build id in
 * the low half. */
uint32_t version(const phyrf_phy_ctx *phy)
{
    if (phy == nullptr)
        return 0;
    uint8_t out[12] = {};
    (void)phyDevCall(OP_VERSION, bind(phy), nullptr, out);
    const uint32_t v = phyRd32(out + 8);
    WLAN_LOG(PCSS_LOG_MODULE, PCSS_LOG_LEVEL, "PCSS Version : Branch = %d, Build ID = %d ", v >> 16, v & 0xFFFFu);
    return 0;
}

/* A VREG request of a register set: the enable query (enable byte 1)
 * answers whether the PCSS serves the set; a write (enable byte 0) hands
 * the value to it.  The answer is the operation's output word. */
uint32_t vreg(const phyrf_phy_ctx *phy, uint32_t set, uint32_t value, bool query)
{
    if (phy == nullptr)
        return 0;
    uint8_t req[16] = {};
    uint8_t out[4] = {};
    req[12] = (uint8_t)value;
    req[13] = (uint8_t)set;
    req[14] = query ? 1u : 0u;
    (void)phyDevCall(OP_VREG, bind(phy), req, out);
    return phyRd32(out);
}

/* The beacon RSSI into the PCSS's VREG, refused while the PHY sleeps. */
uint32_t beacon_rssi(const phyrf_phy_ctx *phy)
{
    if (phy == nullptr)
        return 0;
    if ((hcaChipSleepState & 0x81u) == HCA_SLEEP_HW_DTIM) {
        WLAN_LOG(PCSS_LOG_MODULE,
                 PCSS_LOG_LEVEL,
                 "Sarpa_pcss::WriteBeaconRssiValueToVreg: Error Cannot Access Register in Sleep, return");
        return 0;
    }
    uint8_t flag[4] = {};
    phyWr32(flag, platform_get_fw_mode() == 1 ? 0u : 1u);
    (void)phyDevCall(OP_BEACON_RSSI, bind(phy), flag, nullptr);
    return 0;
}

/* The M3 start: the clock start only when the M3 does not already run
 * with its boot byte set. */
uint32_t m3_start(const phyrf_phy_ctx *phy)
{
    if (phy == nullptr)
        return 0;
    phyInput *in = bind(phy);
    uint8_t status[4] = {};
    (void)phyDevCall(OP_M3_STATUS, in, nullptr, status);
    if (status[0] == 1)
        return 1;
    return phyDevCall(OP_M3_START, in, nullptr, nullptr);
}

uint32_t single_op(const phyrf_phy_ctx *phy, uint32_t id, uint32_t value)
{
    if (phy == nullptr)
        return 0;
    uint8_t a1[4];
    phyWr32(a1, value);
    return phyDevCall(id, bind(phy), a1, nullptr);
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
    case CMD_IRQ_CFG_GET: {
        cmnos_thread_blk *thread = nullptr;
        uint32_t bit = 0;
        const uint32_t got = phyrf_pcss_ipc_irq_cfg_get(phy, ring, &thread, &bit);
        if (uint32_t *t = hcaWordPtr<uint32_t>(arg(a, nargs, 2)))
            *t = hcaPtrWord(thread);
        if (uint32_t *b = hcaWordPtr<uint32_t>(arg(a, nargs, 3)))
            *b = bit;
        return got;
    }
    case CMD_IRQ_CFG_SET:
        phyrf_pcss_ipc_irq_cfg_set(phy, ring, hcaWordPtr<cmnos_thread_blk>(arg(a, nargs, 2)), arg(a, nargs, 3));
        return 0;
    case CMD_WARM_RESET: return warm_reset_reason(phy);
    case CMD_VERSION: return version(phy);
    case CMD_VREG_QUERY: return vreg(phy, arg(a, nargs, 1), 0, true);
    case CMD_VREG_WRITE: return vreg(phy, arg(a, nargs, 1), arg(a, nargs, 2), false);
    case CMD_M3_ASSERT: return m3_assert_report(phy);
    case CMD_OP_317: return single_op(phy, OP_317, arg(a, nargs, 1));
    case CMD_OP_263: return single_op(phy, OP_263, arg(a, nargs, 1));
    case CMD_M3_ASSERT_BUF: return m3_assert_into(phy, hcaWordPtr<uint8_t>(arg(a, nargs, 1)), arg(a, nargs, 2));
    case CMD_BEACON_RSSI: return beacon_rssi(phy);
    case CMD_M3_START: return m3_start(phy);
    case CMD_DOORBELL:
        if (phy != nullptr)
            (void)phyDevCall(OP_DOORBELL, bind(phy), nullptr, nullptr);
        return 0;
    case CMD_START:
        if (phy == nullptr)
            return 0;
        (void)phyDevCall(OP_M3_START, bind(phy), nullptr, nullptr);
        return phyrf_pcss_ipc_setup(phy, PHY_PCSS_RINGSET_OFF, arg(a, nargs, 1));
    case CMD_PHYERR: return PhyErrorCommand(phy, ring, arg(a, nargs, 2), arg(a, nargs, 3));
    default: return 0;
    }
}
