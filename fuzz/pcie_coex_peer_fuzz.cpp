// libFuzzer target: the PCIe radio's coexistence block with a Bluetooth
// peer and a modem that write anything.  The input is a script: GPM
// messages at any hardware index, any software index, any raw status of
// the five interrupt units, modem bytes with any claimed count, any UART
// clock the radio component reports, and messages the firmware sends,
// which Bluetooth's controller answers; after each step the handlers,
// the receive drain and the divider run.  Nothing may stop the image,
// read outside the ring or loop past the bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "chips/pcie/coex.h"
#include "core/dal/dalsys.h"
#include "hw/hw_bt_peer.h"
#include "hw/hw_chip.h"
#include "hw/hw_chip_coex.h"
#include "hw/hw_chip_rri.h"
#include "kora/kora_sim.h"
#include "pcie_radio/phyrf/phyrf_coex.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram_testing.h"
#include "pcie_radio/platform/mem/platform_host_mem.h"
#include "pcie_radio/platform/mem/platform_host_mem_testing.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/platform/mem/platform_mem_region_testing.h"
#include "pcie_radio/platform/rri_prefetch.h"
#include "pcie_radio/whal/coex/whal_coex_hw.h"
#include "pcie_radio/whal/coex/whal_mci.h"
#include "pcie_radio/whal/coex/whal_mws.h"
#include "pcie_radio/whal/whal_dev.h"
#include "platform/pcie/pcie_osal.h"
#include "tests/support/pcie_region_arenas.h"

namespace {

mws_ctx g_mws;
hca_radio_component g_radio;
uint32_t g_msgs, g_bytes;

void on_gpm(const uint32_t *) { g_msgs++; }
void on_byte(uint8_t) { g_bytes++; }

void setup_once()
{
    static bool done = [] {
        if (!hw_chip::install())
            abort();
        DALSYS_InitMod();
        kora_sim::set_process_id(3);
        pcie_osal_init();
        plat_main_window = pcie_axi_base;
        whal_dev_setup_mac0(0);
        pcie_test::lay_region_arenas();
        hw_chip::rri_reset();
        plat_rri_init();
        whal_coex_ctx_alloc();
        whal_mci_attach_ext();
        return true;
    }();
    (void)done;
}

uint32_t word(const uint8_t *p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    setup_once();
    hw_chip::coex_reset();
    hw_chip::rri_reset();
    /* Bluetooth's controller answers what the firmware sends into the
     * ring, on top of what the input writes there. */
    hw_bt_peer::ctrl bt;
    bt.on = true;
    bt.major = 1;
    bt.want_caps = true;
    bt.links = {{1, 2, 0x12, 0, 0x0320}, {3, 4, 0x02, 1, 0x0010}};
    hw_chip::coex_bt_controller(bt);
    memset(&g_mws, 0, sizeof g_mws);
    g_mws.byte_cb = on_byte;
    g_mws.tx_poll_limit = 2;
    g_mws_ctx = &g_mws;
    memset(&g_radio, 0, sizeof g_radio);
    g_radio.valid = 1;
    phyrf_coex_component = &g_radio;
    whal_mci_ctx *m = g_whal_mci_ctx;
    m->gpm_rx = on_gpm;
    m->retry_count = 2;
    m->retry_delay_us = 1;
    m->loop_bound = 255;
    m->act_smh = m->act_pmh = m->act_lmh = m->act_mcim = 0xFFFFFFFFu;
    g_whal_coex_state->bmh_int_mask = g_whal_coex_state->bmh_msg_mask = g_whal_coex_state->bmh_int1_mask = ~0u;
    g_whal_coex_state->power = 1u << 4;
    whal_mci_gpm_ring_arm();
    size_t i = 0;
    while (i < size) {
        const uint8_t op = data[i++];
        switch (op % 7) {
        case 0: /* a GPM message */
            if (size - i < 16)
                return 0;
            hw_chip::coex_peer_gpm({word(data + i), word(data + i + 4), word(data + i + 8), word(data + i + 12)});
            i += 16;
            break;
        case 1: /* any hardware index, any software index */
            if (size - i < 2)
                return 0;
            hw_chip::coex_peer_hw_index(data[i]);
            hw_chip::reg_write(GPM_SW_INDEX, data[i + 1]);
            i += 2;
            break;
        case 2: /* any raw status of a unit */
            if (size - i < 5)
                return 0;
            hw_chip::coex_raise(static_cast<hw_chip::coex_unit>(data[i] % 7), word(data + i + 1));
            i += 5;
            break;
        case 3: { /* modem bytes */
            if (size - i < 1)
                return 0;
            const size_t n = data[i++];
            if (size - i < n)
                return 0;
            hw_chip::coex_modem_send(std::vector<uint8_t>(data + i, data + i + n));
            i += n;
            break;
        }
        case 4: /* a count the receive word claims beyond its bytes */
            if (size - i < 1)
                return 0;
            hw_chip::coex_modem_extra_count(data[i++] & 0x3F);
            break;
        case 5: /* the UART clock the radio component reports */
            if (size - i < 4)
                return 0;
            g_radio.uart_clock = word(data + i);
            i += 4;
            whal_wci2_uart_divider();
            break;
        default: { /* a message to send */
            if (size - i < 16)
                return 0;
            uint32_t msg[4];
            memcpy(msg, data + i, 16);
            i += 16;
            hw_chip::coex_peer_awake(op & 0x80);
            whal_coex_gpm_send(msg);
            break;
        }
        }
        WHAL_COEX_BMH_ISR();
        WHAL_COEX_LMH_ISR();
        WHAL_COEX_PMH_ISR();
        WHAL_COEX_SMH_ISR();
        COEX_MCIM_ISR();
        whal_wci2_rx_drain();
        if (whal_mci_smh_get_sw_gpm_index() > GPM_RING_ENTRIES && whal_mci_smh_get_sw_gpm_index() != 0xFF)
            abort();
    }
    g_mws_ctx = nullptr;
    phyrf_coex_component = nullptr;
    return 0;
}
