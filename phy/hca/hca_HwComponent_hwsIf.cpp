/*
 * The hardware-recipe interface (hca_HwComponent_hwsIf.h).
 *
 * The board records come from the transceiver object: the board id once
 * it is missing, the four record pointers once per image.  The mode
 * masks are 64-bit sets of PHY-mode indices; an index of 64 or more names
 * no mode of any set and is class 0.
 */
#include "phy/hca_HwComponent_hwsIf.h"

#include <cstring>

#include "phy/hca_HwComponent.h"
#include "phy/hca_testing.h"
#include "phy/phydev.h"
#include "phy/phyrf_init.h"
#include "phy/phyrf_trx.h"
#include "platform/log/wlan_log.h"

#define HWS_LOG_MODULE 3u
#define HWS_LOG_LEVEL 4u

phyrf_phy_ctx hwsMismatchHandle;
uint8_t hwsMismatchInput[108];

namespace {

uint32_t g_board_ptrs_loaded;

/* Byte offset of the first board-record pointer in phyInput and the
 * record kinds, in order. */
constexpr uint32_t k_board_ptrs_at = 60;
constexpr uint32_t k_board_kinds[4] = {4, 3, 2, 1};
constexpr uint32_t k_board_id_at = 64;

uint8_t *raw(phyInput *in) { return reinterpret_cast<uint8_t *>(in); }

bool in_mask(uint64_t m, uint64_t mask) { return (m & mask) != 0; }

}  // namespace

static_assert(sizeof(hwsMismatchInput) == sizeof(phyInput), "the diagnostic copy holds a whole record");

void hwsBindNoCheck(phyrf_phy_ctx *pHandle) { hwsBind(pHandle, 0); }

void hwsBind(phyrf_phy_ctx *pHandle, uint32_t check)
{
    phyInput *in = phyDevGetGlobalInput();
    const uint32_t base = phyInBase(in), ext = phyInBaseExt(in);
    if (check != 0 && (pHandle->regs != base || (pHandle->phyBaseExt != ext && ext != 0))) {
        hwsMismatchHandle = *pHandle;
        memcpy(hwsMismatchInput, in, sizeof hwsMismatchInput);
        WLAN_LOG(HWS_LOG_MODULE,
                 HWS_LOG_LEVEL,
                 "pHandle: phyBase 0x%x, phyBaseExt 0x%x - phyInput: phyBase 0x%x, phyBaseExt 0x%x",
                 pHandle->regs,
                 pHandle->phyBaseExt,
                 base,
                 ext);
    }
    if (pHandle->phy_id == 0) {
        const uint32_t mode = phyrf_ModeIndex();
        phyWr32(in->phyBaseExt, mode == 2 || mode == 4 ? 0u : pHandle->phyBaseExt);
    }
    if (phyRd16(in->boardId) == HWS_BOARD_ID_NONE) {
        if (const uint8_t *rec = hcaWordPtr<const uint8_t>(hcaTrxCmdSel_117xx(0))) {
            in->boardId[0] = rec[k_board_id_at];
            in->boardId[1] = rec[k_board_id_at + 1];
        }
    }
    if (g_board_ptrs_loaded == 0) {
        g_board_ptrs_loaded = 1;
        for (uint32_t i = 0; i < 4; i++)
            phyWr32(raw(in) + k_board_ptrs_at + 4 * i, hcaTrxCmdSel_117xx(k_board_kinds[i]));
    }
}

void hwsBoardPtrsForget(void) { g_board_ptrs_loaded = 0; }

uint32_t hwsSetBwCode(const hwsChannel *ch)
{
    static const uint8_t k_codes[7] = {0, 1, 2, 4, 8, 9, 3};
    const uint64_t m = ch->phyMode < 64 ? 1ull << ch->phyMode : 0ull;
    uint32_t cls;
    if ((ch->flags & 3u) != 0 || m == 0 || in_mask(m, 0x8121093Full))
        cls = 0;
    else if (in_mask(m, 0x1024212C0ull))
        cls = 1;
    else if (in_mask(m, 0x04842400ull))
        cls = 2;
    else if (in_mask(m, 0x10108000ull) && ch->freq2 == 0)
        cls = 3;
    else if (in_mask(m, 0x08084000ull))
        cls = 6;
    else if (in_mask(m, 0x1818C000ull))
        cls = 3;
    else if (in_mask(m, 0x60000000ull))
        cls = 5;
    else
        cls = 0;
    uint32_t code = k_codes[cls];
    if (in_mask(m, 0x10108000ull) && (ch->flags & HWS_CHAN_F_320_MASK) != 0)
        code = 7;
    phyDevGetGlobalInput()->bwCode = (uint8_t)code;
    return code;
}

uint32_t hwsSetPhyMode(uint32_t flags)
{
    uint32_t mode = 0;
    if ((flags & HWS_CHAN_F_LEGACY_A) != 0)
        mode = 1;
    else if ((flags & HWS_CHAN_F_LEGACY_B) != 0)
        mode = 2;
    else if (const uint32_t sub = (flags & HWS_CHAN_F_320_MASK) >> HWS_CHAN_F_320_SHIFT; sub != 0)
        mode = 2u << sub; /* sub-modes 1, 2, 3: 4, 8, 16 */
    phyDevGetGlobalInput()->phy_mode = (uint8_t)mode;
    return mode;
}

namespace {

/* The init sub-component's mode query (command 0x70A): its answer, *out
 * starting at 1. */
uint32_t init_mode_query(uint32_t *out)
{
    *out = 1;
    uint32_t arg = hcaPtrWord(out);
    return hcaBbSend(0x70A, &arg, 1);
}

}  // namespace

uint32_t hwsSetModeIndex(void)
{
    static const uint8_t k_bytes[PHYRF_MODES] = {1, 2, 3, 0, 4, 0, 4, 0};
    const uint32_t mode = phyrf_ModeIndex();
    uint32_t b = k_bytes[mode];
    if (mode == 5) {
        uint32_t out;
        (void)init_mode_query(&out);
        b = out == 0 ? 3u : 2u;
    }
    phyDevGetGlobalInput()->mode20 = (uint8_t)b;
    return b;
}

uint32_t hwsSetMode2(void)
{
    const uint32_t mode = phyrf_ModeIndex();
    uint32_t b = 0;
    if (mode == 2 || mode == 4) {
        b = 1;
    } else {
        uint32_t out;
        const uint32_t r = init_mode_query(&out);
        b = r != 0 && r != HCA_CMD_UNKNOWN && out == 0 ? 1u : 0u;
    }
    phyDevGetGlobalInput()->isSBS = (uint8_t)b;
    return b;
}
