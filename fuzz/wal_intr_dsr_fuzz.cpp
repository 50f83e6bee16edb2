// libFuzzer target of the pdev's MAC interrupt DSR under arbitrary
// hardware status words.  Byte 0 gives the handler table's size
// (N = b0 % 33); a handler sits in every slot, and one called for a bit at
// or above N is a finding.  Then each step is an op byte and a 32-bit word:
// op % 36 below 32 ORs the word into that block's status, 32 forces the
// top-level status, 33 sets the receive-PCU watchdog register, 34 sets
// both UMAC status words, 35 sets the error-report byte and the handlers'
// return status from the word, and every step ends with one DSR pass.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "hw/hw_mac_intr.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "wal/wal_intr.h"
#include "wal/wal_pdev.h"
#include "whal/whal_intr.h"

namespace {

alignas(64) uint8_t g_arena[1u << 20];
uint32_t g_slots;
uint32_t g_ret;

template <uint32_t B>
uint32_t hdlr(wal_pdev *, uint32_t)
{
    if (B >= g_slots)
        abort();
    return g_ret;
}

template <uint32_t... B>
wal_pdev_intr_hdlr_t pick(uint32_t i, std::integer_sequence<uint32_t, B...>)
{
    static const wal_pdev_intr_hdlr_t t[] = {hdlr<B>...};
    return t[i];
}

uint32_t rd32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena, sizeof(g_arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    /* The interrupt block is installed once, for the whole run: the model
     * keeps a removed block's record, so one per input would add up.  Each
     * input starts from cleared registers and no forced status, which
     * also lowers the line. */
    static const bool installed = hw_model::mac_intr_install(0, 0xFFFFFFFFu);
    if (!installed)
        abort();
    hw_model::reset();
    hw_model::mac_intr_force_top(0, 0);
    whal_intr_state_reset(0);
    hwio_write(hw_model::mac_intr_reg(0, hw_model::MAC_INTR_TOP_ENABLE), 0xFFFFFFFFu);
    for (uint32_t b = 0; b < hw_model::MAC_INTR_BLOCKS; b++)
        hwio_write(hw_model::mac_intr_blk_enable(0, b), 0xFFFFFFFFu);
    g_slots = data[0] % 33;
    g_ret = 0;
    static wal_pdev pdev;
    memset(&pdev, 0, sizeof(pdev));
    pdev_intr_attach(&pdev, g_slots);
    for (uint32_t b = 0; b < 32; b++)
        wal_pdev_register_intr_handler(&pdev, 1u << b, pick(b, std::make_integer_sequence<uint32_t, 32>{}));
    for (size_t i = 1; i + 5 <= size; i += 5) {
        uint32_t op = data[i] % 36, w = rd32(data + i + 1);
        if (op < 32)
            hw_model::mac_intr_raise_block(0, op, w);
        else if (op == 32)
            hw_model::mac_intr_force_top(0, w);
        else if (op == 33)
            hwio_write(hw_model::mac_intr_reg(0, hw_model::MAC_INTR_RXPCU_WDOG), w);
        else if (op == 34) {
            hwio_write(hw_model::mac_intr_reg(0, hw_model::MAC_INTR_UMAC_STATUS0), w);
            hwio_write(hw_model::mac_intr_reg(0, hw_model::MAC_INTR_UMAC_STATUS0 + 8), w);
        } else {
            g_whal_err_report = (uint8_t)w;
            g_ret = w >> 8;
        }
        wal_pdev_intr_dsr(&pdev);
    }
    return 0;
}
