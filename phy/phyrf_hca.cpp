/*
 * The transceiver command wrappers and the radar detector's blocks
 * (phyrf_hca.h).
 *
 * The baseband's radar sub-component hands out blocks of a static arena
 * for the radar detector, which lives as long as the image; it refuses a
 * block once the arena is spent.
 */
#include "phy/phyrf_hca.h"

#include "phy/hca_HwComponentBb.h"
#include "phy/phyrf_hca_testing.h"

#include <cstring>

namespace {

/* The radar detector's records (interface, object, event pool, two pulse
 * rings, sidx buffer and the 256 filter records) with room to spare. */
constexpr uint32_t k_bb_arena_bytes = 160u * 1024u;
constexpr uint32_t k_bb_align = 8;

alignas(k_bb_align) uint8_t g_bb_arena[k_bb_arena_bytes];
uint32_t g_bb_used;

uint32_t trx_word(uint32_t cmd, uint32_t word) { return hcaTrxSend(cmd, &word, 1); }

}  // namespace

uint32_t hcaBbDfsAlloc_run(uint32_t size)
{
    if (size == 0)
        return 0;
    const uint32_t need = (size + k_bb_align - 1) & ~(k_bb_align - 1);
    if (need < size || need > k_bb_arena_bytes - g_bb_used)
        return 0;
    uint8_t *p = g_bb_arena + g_bb_used;
    g_bb_used += need;
    return hcaPtrWord(p);
}

uint32_t hcaTrxCmd(uint32_t cmd) { return hcaTrxSend(cmd, nullptr, 0); }

uint32_t hcaTrxCmdSel_11667(uint32_t sel) { return trx_word(HCA_TRX_CMD_11667, sel); }

uint32_t hcaTrxCmdSel_1167A(uint32_t sel, uint8_t *out_byte)
{
    if (sel == 1) {
        uint8_t b = 0;
        const uint32_t r = trx_word(HCA_TRX_CMD_116C4, hcaPtrWord(&b));
        if (out_byte != nullptr)
            *out_byte = b;
        return r;
    }
    return trx_word(HCA_TRX_CMD_1167A, sel);
}

uint32_t hcaTrxCmdSel_11690(uint32_t sel) { return trx_word(HCA_TRX_CMD_11690, sel); }

uint32_t hcaTrxCmdSel_Multi(uint32_t sel) { return trx_word(HCA_TRX_CMD_MULTI, sel); }

namespace {
struct bdf_field {
    uint32_t kind, arg, value, used;
};
bdf_field g_bdf_fields[PHYRF_TRX_BDF_FIELDS];
}  // namespace

uint32_t hcaTrxCmdSel_116xx(uint32_t kind, uint32_t arg)
{
    for (const bdf_field &f : g_bdf_fields)
        if (f.used && f.kind == kind && f.arg == arg)
            return f.value;
    return 0;
}

uint32_t phyrf_trx_bdf_field_set(uint32_t kind, uint32_t arg, uint32_t value)
{
    bdf_field *free_slot = nullptr;
    for (bdf_field &f : g_bdf_fields) {
        if (f.used && f.kind == kind && f.arg == arg) {
            f.value = value;
            return 1;
        }
        if (!f.used && free_slot == nullptr)
            free_slot = &f;
    }
    if (free_slot == nullptr)
        return 0;
    *free_slot = {kind, arg, value, 1};
    return 1;
}

void phyrf_trx_bdf_fields_clear(void)
{
    for (bdf_field &f : g_bdf_fields)
        f = {};
}

uint32_t hcaTrxCmdSel_195xx(uint32_t sel, uint8_t mac[6])
{
    if (sel != 0 || mac == nullptr)
        return 0;
    return trx_word(HCA_TRX_CMD_11600, hcaPtrWord(mac));
}

uint32_t hcaTrxCmdSel_195xx_phy(uint32_t kind, uint32_t phy_id)
{
    if (kind == HCA_TRX_195XX_KIND_PERSISTENT)
        return trx_word(HCA_TRX_CMD_PHY_BAND_BYTE, phy_id);
    if (kind == HCA_TRX_195XX_KIND_CAL_TIMEOUT)
        return trx_word(HCA_TRX_CMD_PHY_BAND_WORD, phy_id);
    return 0xFFFFFFFFu;
}

uint32_t hcaTrxCmd_1164A(void *outs[HCA_TRX_1164A_OUTS])
{
    uint32_t w[HCA_TRX_1164A_OUTS];
    for (uint32_t i = 0; i < HCA_TRX_1164A_OUTS; i++)
        w[i] = hcaPtrWord(outs[i]);
    return hcaTrxSend(HCA_TRX_CMD_1164A, w, HCA_TRX_1164A_OUTS);
}

uint32_t hcaTrxCmdSel_116E7(uint32_t sel, uint32_t *outs[HCA_TRX_116E7_OUTS])
{
    if (sel != 5)
        return 0;
    uint32_t w[HCA_TRX_116E7_OUTS];
    for (uint32_t i = 0; i < HCA_TRX_116E7_OUTS; i++)
        w[i] = hcaPtrWord(outs[i]);
    return hcaTrxSend(HCA_TRX_CMD_116E7, w, HCA_TRX_116E7_OUTS);
}

uint32_t phyrf_dfs_BbCmd_k16(HcaHwComponent *trx, uint32_t value)
{
    if (trx == nullptr)
        return 0;
    hcaCmdFrame f = {HCA_TRX_CMD_K16, sizeof value, &value};
    return trx->processCmd(&f);
}

void *hcaBbCmd_dfs_1507(uint32_t size)
{
    const uint32_t a = hcaBbSend(HCA_BB_CMD_DFS_ALLOC, &size, 1);
    return a == HCA_CMD_UNKNOWN ? nullptr : hcaWordPtr<void>(a);
}

/* ---- test seams ------------------------------------------------------------------------- */

uint32_t phyrf_hca_bb_used(void) { return g_bb_used; }

void phyrf_hca_reset(void)
{
    g_bb_used = 0;
    memset(g_bb_arena, 0, sizeof g_bb_arena);
    hcaComponentsRelease();
    (void)hcaConfigInit(hcaComponentDescTable);
}
