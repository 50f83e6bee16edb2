/*
 * WBM rings and control.
 *
 * Ring set-up: the WBM ends of the UMAC rings (set-ups a to d, the release
 * rings, the firmware-to-WBM ring 16, the internal ring), run once by the
 * UMAC ring set-up before traffic; the rings WBM shares with another
 * chip's MAC (source and destination ends), run by the multi-link IPC
 * handlers with link values from the partner chip's message (a link that
 * is not a MAC of this image is refused, counted and traced).  The source
 * ends select their partner from this chip's row of the platform's
 * multi-link chip table.
 *
 * Control: the release-path switches run under the WBM lock and wait for
 * the path to drain; every wait is bounded and a wait that runs out leaves
 * an error-path trace.  The idle link-descriptor ring is filled once by
 * the transmit path's set-up; ring 16's entry functions belong to the
 * transmit data-engine thread.
 */
#include <cstring>

#include "chips/int/regs.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_cache.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_mlo.h"
#include "whal/whal_sring.h"
#include "whal/whal_wbm.h"

#define WHAL_WBM_LOG_MODULE 12u
#define WHAL_WBM_LOG_ERR 1u

namespace {

kora_mutex_t g_wbm_lock;
uint8_t g_dev_id = 0xFF;
uint32_t g_fwd_refusals;
uint32_t g_release_timeouts;

constexpr uint32_t k_link_desc_bytes = 128;
constexpr uint32_t k_loc_flags =
    SRING_BASE_DMA_ADDR_VALID | SRING_HEAD_PTR_DMA_ADDR_VALID | SRING_TAIL_PTR_DMA_ADDR_VALID;

void set_field16(uint32_t reg, uint32_t shift, uint32_t v)
{
    hwio_write_masked(reg, 0xFFFFu << shift, (v & 0xFFFFu) << shift);
}

/* A hardware producer with its head location a WBM register; the ring's
 * size into size_reg and size - 8 into thresh_reg (16-bit field at shift). */
void hw_producer(whal_sring *ring, uint32_t group, uint32_t head_reg, uint32_t size_reg, uint32_t thresh_reg,
                 uint32_t shift)
{
    ring->head_ptr = head_reg;
    whal_ring_params_init(&ring->ep[0], group);
    whal_sring_ensure_rw_state(ring, 0);
    if (size_reg != 0) {
        set_field16(size_reg, shift, ring->ring_sz);
        set_field16(thresh_reg, shift, ring->ring_sz - 8);
    }
}

bool size_field_set(uint32_t reg, uint32_t mask) { return (hwio_read(reg) & mask) != 0; }

/* Polls bit of reg until it reads 0; false after tries polls of us. */
bool wait_bit_clear(uint32_t reg, uint32_t bit, uint32_t tries, uint32_t us)
{
    for (uint32_t i = 0; i < tries; i++) {
        if (!(hwio_read(reg) & (1u << bit)))
            return true;
        kora_busywait_us(us);
    }
    return false;
}

/* The partner value of slot j of this chip's row of the multi-link chip
 * table, as a signed byte; -1 when the configuration has no row for this
 * chip. */
int32_t this_row_partner(uint32_t slot)
{
    int idx = platform_mlo_chip_row_index(platform_mlo_this_chip_id());
    const platform_mlo_chip_row *row = idx >= 0 ? platform_mlo_chip_row_get((uint32_t)idx) : nullptr;
    return row != nullptr ? (int32_t)row->partner[slot].chip_id : -1;
}

/* The partner-select value of a forwarding register: v + 1 (12 for 3) in
 * bits 1-4, bit 0 set. */
uint32_t partner_select(int32_t v)
{
    uint32_t code = v == 3 ? 12u : (uint32_t)(v + 1);
    return (code << 1 & 0x1Eu) | 1u;
}

/* Two chips in the configuration: the other source set-up's bit 0 goes off. */
bool two_chip_mode(void) { return platform_mlo_num_chips() == 2; }

void release_timeout(uint32_t path)
{
    g_release_timeouts++;
    WLAN_LOG(WHAL_WBM_LOG_MODULE, WHAL_WBM_LOG_ERR, "WBM release path %d did not go idle", path);
    cmnos_error_trace_record();
}

}  // namespace

void whal_wbm_mgmt_lock_init(void)
{
    cmnos_mutex_init(&g_wbm_lock);
    g_dev_id = 0xFF;
}

/* ---- ring set-up ------------------------------------------------------------------------------------ */

void whal_wbm_ring_setup_a(whal_sring *ring)
{
    hw_producer(ring, WBM_WBM2TQM_GROUP, TQM_WBM2TQM_HEAD_REG, WBM_BUF_OUT_SIZE_A, WBM_BUF_OUT_THRESH_A, 0);
}

void whal_wbm_ring_setup_b(whal_sring *ring)
{
    hw_producer(ring, WBM_WBM2REO_GROUP, REO_WBM2REO_HEAD_REG, WBM_BUF_OUT_SIZE_A, WBM_BUF_OUT_THRESH_A, 16);
}

void whal_wbm_ring_setup_c(whal_sring *ring)
{
    A_ASSERT_CHECK_(
        ring->ring_class == 0 && whal_get_soc_ctx()[0].pmac_id == 0, "Assertion 0 failed", "whal_wbm_control", 497);
    hw_producer(
        ring, WBM_WBM2RXDMA_LINK_GROUP, LRING_WBM2RXDMA_LINK_HEAD_REG, WBM_BUF_OUT_SIZE_B, WBM_BUF_OUT_THRESH_B, 0);
}

void whal_wbm_ring_setup_d(whal_sring *ring)
{
    A_ASSERT_CHECK_(
        ring->ring_class == 0 && whal_get_soc_ctx()[0].pmac_id == 0, "Assertion 0 failed", "whal_wbm_control", 540);
    ring->tail_ptr = LRING_RXDMA2WBM_TAIL_REG;
    whal_ring_params_init(&ring->ep[1], WBM_RXDMA2WBM_GROUP);
    whal_sring_ensure_rw_state(ring, 1);
}

void whal_wbm_release_ring_setup(whal_sring *ring, uint32_t sel)
{
    uint32_t group = sel == 2 ? WBM_REL_RING14_GROUP : sel == 1 ? WBM_REL_PATH1_GROUP : WBM_REL_BUF_GROUP;
    ring->tail_ptr = sel == 2 ? WBM_REL_RING14_TAIL_REG : sel == 1 ? WBM_REL_PATH1_TAIL_REG : WBM_REL_BUF_TAIL_REG;
    ring->head_ptr = whal_sring_alloc_hp_tp();
    A_ASSERT(ring->head_ptr != 0);
    whal_sring_fw_ep_init(&ring->ep[1]);
    whal_ring_params_init(&ring->ep[0], group);
    whal_sring_int_defaults(&ring->ep[0], ring, 0);
    whal_sring_ensure_rw_state(ring, 0);
}

whal_wbm_ring_ptrs whal_wbm_rel_buf_ring_ptrs(void)
{
    whal_wbm_ring_ptrs r = {0, 0, 0, 0};
    const whal_sring *ring = whal_ring_table_get(13);
    if (ring == nullptr || ring->head_ptr == 0)
        return r;
    constexpr uint32_t group = WBM_REL_BUF_GROUP;
    r.hp = *reinterpret_cast<const volatile uint32_t *>((uintptr_t)ring->head_ptr) & 0xFFFFFu;
    r.tp = hwio_read(WBM_REL_BUF_TAIL_REG) & 0xFFFFFu;
    r.size = (hwio_read(group + SRNG_R_BASE_HI) >> 8) & 0xFFFFu;
    r.entry_size = hwio_read(group + SRNG_R_ENTRY_SZ);
    return r;
}

void whal_wbm_fw_ring_setup(whal_sring *ring)
{
    whal_sring_fw_ep_init(&ring->ep[0]);
    ring->head_ptr = WHAL_WBM_FW_HEAD_REG;
    ring->tail_ptr = whal_sring_alloc_hp_tp();
    A_ASSERT(ring->tail_ptr != 0);
    whal_ring_params_init(&ring->ep[1], WHAL_WBM_FW_GROUP);
    ring->ep[1].hw.int_timer = 64;
    ring->ep[1].hw.int_low = 0;
    whal_sring_ensure_rw_state(ring, 1);
}

void whal_wbm_internal_ring_setup(whal_sring *ring)
{
    ring->head_ptr = 0;
    ring->tail_ptr = 0;
    ring->flags |= SRING_HEAD_PTR_DMA_ADDR_VALID | SRING_TAIL_PTR_DMA_ADDR_VALID;
    whal_ring_params_init(&ring->ep[0], WBM_INTERNAL_GROUP);
    whal_ring_params_init(&ring->ep[1], WBM_INTERNAL_GROUP);
    whal_sring_ensure_rw_state(ring, 0);
    whal_sring_ensure_rw_state(ring, 1);
}

uint32_t whal_wbm_fwd_setup_a(whal_sring *ring, uint8_t a, uint8_t b)
{
    const whal_fwd_chan c = {0, 2, 0xB1, WBM_MLO0_SRC_FWD_PTR_VALUE, 1};
    uint32_t r = whal_fwd_chan_setup(ring, c, a, (uint32_t)b << 1 | c.cfg_base, a, b, &g_fwd_refusals);
    if (r != WHAL_FWD_OK)
        return r;
    hwio_write(WHAL_WBM_FWD_SEL_A, partner_select(this_row_partner(0)));
    if (two_chip_mode())
        hwio_write_masked(WHAL_WBM_FWD_SEL_B, 1u, 0);
    hwio_write_masked(WHAL_WBM_ENABLE_C, 1u << 9, 1u << 9);
    return r;
}

uint32_t whal_wbm_fwd_setup_b(whal_sring *ring, uint8_t a, uint8_t b)
{
    const whal_fwd_chan c = {0, 8, 0x51, WBM_MLO1_SRC_FWD_PTR_VALUE, 1};
    uint32_t r = whal_fwd_chan_setup(ring, c, a, (uint32_t)b << 1 | c.cfg_base, a, b, &g_fwd_refusals);
    if (r != WHAL_FWD_OK)
        return r;
    hwio_write(WHAL_WBM_FWD_SEL_B, partner_select(this_row_partner(1)));
    if (two_chip_mode())
        hwio_write_masked(WHAL_WBM_FWD_SEL_A, 1u, 0);
    hwio_write_masked(WHAL_WBM_ENABLE_C, 1u << 10, 1u << 10);
    return r;
}

uint32_t whal_wbm_mlo_ring_setup(whal_sring *ring, uint8_t a, uint8_t b, uint32_t sel)
{
    if (ring->head_ptr == 0)
        ring->head_ptr = whal_mlo_ptr_word();
    if (ring->tail_ptr == 0)
        ring->tail_ptr = whal_mlo_ptr_word();
    ring->flags |= k_loc_flags;
    whal_ring_params_init(&ring->ep[0], sel == 1 ? WBM_MLO1_SRC_GROUP : WBM_MLO0_SRC_GROUP);
    whal_sring_ensure_rw_state(ring, 0);
    return sel == 1 ? whal_wbm_fwd_setup_b(ring, a, b) : whal_wbm_fwd_setup_a(ring, a, b);
}

uint32_t whal_wbm_fwd_setup_dst(whal_sring *ring, uint8_t a, uint8_t b, uint32_t variant)
{
    if (variant == 1) {
        const whal_fwd_chan c = {1, 9, 0x41, WBM_MLO1_DST_FWD_PTR_VALUE, 1};
        uint32_t r = whal_fwd_chan_setup(ring, c, b, (uint32_t)a << 1 | c.cfg_base, a, b, &g_fwd_refusals);
        if (r == WHAL_FWD_OK)
            hwio_write_masked(WBM_MLO_DST_FWD_ENABLE, 1u << 2, 1u << 2);
        return r;
    }
    const whal_fwd_chan c = {1, 3, 0xA1, WBM_MLO0_DST_FWD_PTR_VALUE, 1};
    uint32_t r = whal_fwd_chan_setup(ring, c, b, (uint32_t)a << 1 | c.cfg_base, a, b, &g_fwd_refusals);
    if (r == WHAL_FWD_OK)
        hwio_write_masked(WBM_MLO_DST_FWD_ENABLE, 1u << 1, 1u << 1);
    return r;
}

uint32_t whal_wbm_mlo_dst_ring_setup(whal_sring *ring, uint8_t a, uint8_t b, uint32_t sel)
{
    whal_ring_table_set(sel == 1 ? 43 : 42, ring);
    if (ring->head_ptr == 0 || ring->tail_ptr == 0)
        cmnos_assert_fail(
            "Assertion cfg->head_ptr.addr && cfg->tail_ptr.addr failed", "whal_wbm_control", sel == 1 ? 1803 : 1569);
    ring->flags |= k_loc_flags;
    whal_ring_params_init(&ring->ep[1], sel == 1 ? WBM_MLO1_DST_GROUP : WBM_MLO0_DST_GROUP);
    whal_sring_ensure_rw_state(ring, 1);
    ring->mlo_flag = 1;
    return whal_wbm_fwd_setup_dst(ring, a, b, sel == 1 ? 1u : 0u);
}

uint32_t whal_wbm_fwd_refusals(void) { return g_fwd_refusals; }

/* ---- enables ------------------------------------------------------------------------------------------- */

void whal_wbm_set_enables(uint32_t on) { hwio_write_masked(WHAL_WBM_CTRL, 0x1Du, on ? 0x1Du : 0); }

void whal_wbm_enable_rings(void)
{
    struct ring_bit {
        uint32_t reg;
        uint32_t bit;
        bool wide;
    };
    static const ring_bit k_a[] = {{WBM_TQM2WBM_BASE_HI, 1, false},
                                   {WBM_REO2WBM_BASE_HI, 2, false},
                                   {WBM_REL_SRC3_BASE_HI, 3, false},
                                   {WBM_FW_BASE_HI, 4, false},
                                   {WBM_REL_RING_SZ, 5, false}};
    static const ring_bit k_b[] = {{WBM_WBM2TQM_BASE_HI, 0, false},
                                   {WBM_WBM2REO_BASE_HI, 1, false},
                                   {WBM_BUF_OUT2_BASE_HI, 2, false},
                                   {WBM_REL2_RING_SZ, 4, false}};
    static const ring_bit k_c[] = {{WBM_REL_BUF_BASE_HI, 0, false},
                                   {WBM_REL_PATH1_BASE_HI, 1, true},
                                   {WBM_REL_PATH2_BASE_HI, 2, true},
                                   {WBM_REL_PATH3_BASE_HI, 3, true},
                                   {WBM_REL_PATH4_BASE_HI, 4, true},
                                   {WBM_REL_PATH5_BASE_HI, 5, true},
                                   {WBM_REL_RING14_BASE_HI, 6, true},
                                   {WBM_REL_PATH7_BASE_HI, 7, true},
                                   {WBM_REL_PATH8_BASE_HI, 8, true}};
    hwio_write_masked(WHAL_WBM_CTRL, 0x7Du, 0x7Du);
    auto bits = [](const ring_bit *t, uint32_t n) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < n; i++) {
            uint32_t mask = t[i].wide ? 0x0FFFFF00u : 0x00FFFF00u;
            if (size_field_set(t[i].reg, mask))
                v |= 1u << t[i].bit;
        }
        return v;
    };
    hwio_write(WHAL_WBM_ENABLE_A, bits(k_a, 5));
    hwio_write(WHAL_WBM_ENABLE_B, bits(k_b, 4));
    hwio_write(WHAL_WBM_ENABLE_C, bits(k_c, 9));
}

void whal_wbm_dev_id_set(uint8_t dev_id) { g_dev_id = dev_id; }

void whal_wbm_release_enable(uint32_t on)
{
    kora_mutex_lock(&g_wbm_lock);
    if (on != 1) {
        A_ASSERT_CHECK_(g_dev_id != 0xFF, "Assertion dev_id != 0xFF failed", "whal_wbm_control", 249);
        whal_sring *r42 = whal_ring_table_get(42);
        bool drained = r42 == nullptr;
        for (uint32_t i = 0; !drained && i < 1000; i++) {
            drained = whal_sring_is_empty(r42, 0) != 0;
            if (!drained)
                kora_busywait_us(4);
        }
        if (!drained) {
            release_timeout(0);
            kora_mutex_unlock(&g_wbm_lock);
            return;
        }
    }
    if (size_field_set(WHAL_WBM_REL_RING_SZ, 0x00FFFF00u))
        hwio_write_masked(WHAL_WBM_ENABLE_A, 1u << 5, on ? 1u << 5 : 0);
    if (on != 1 && !wait_bit_clear(WHAL_WBM_REL_IDLE, 5, 80, 50))
        release_timeout(1);
    kora_mutex_unlock(&g_wbm_lock);
}

void whal_wbm_release2_enable(uint32_t on)
{
    kora_mutex_lock(&g_wbm_lock);
    if (size_field_set(WHAL_WBM_REL2_RING_SZ, 0x00FFFF00u))
        hwio_write_masked(WHAL_WBM_ENABLE_B, 1u << 4, on ? 1u << 4 : 0);
    if (on != 1 && !wait_bit_clear(WHAL_WBM_REL2_IDLE, 4, 1000, 4))
        release_timeout(2);
    kora_mutex_unlock(&g_wbm_lock);
}

uint32_t whal_wbm_release_timeouts(void) { return g_release_timeouts; }

/* ---- link descriptors and single entries ----------------------------------------------------------------- */

void whal_wbm_link_desc_init(void)
{
    whal_sring *ring = whal_ring_table_get(17);
    A_ASSERT(ring != nullptr && ring->entry_size == 2);
    if (ring->base == 0)
        whal_umac_ring_mem_alloc(ring);
    const uint32_t n = ring->num_entries;
    auto *descs = static_cast<uint8_t *>(cmnos_allocram(0, k_link_desc_bytes * (n + 1), 0));
    A_ASSERT_CHECK_(descs != nullptr, "Assertion descs failed", "whal_wbm_mgmt", 61);
    uint32_t first = ((uint32_t)(uintptr_t)descs + k_link_desc_bytes - 1) & ~(k_link_desc_bytes - 1);
    auto *w = reinterpret_cast<uint32_t *>(static_cast<uintptr_t>(
        ring->flags & SRING_BASE_DMA_ADDR_VALID ? platform_phys_to_virt(ring->base) : (uint32_t)ring->base));
    for (uint32_t i = 0; n > 1 && i < n - 1; i++) {
        uint64_t bus = platform_virt_to_phys(first + i * k_link_desc_bytes);
        w[2 * i] = (uint32_t)bus;
        w[2 * i + 1] = ((uint32_t)(bus >> 32) & 0xFFu) | 1u << 8 | i << 12;
    }
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    hwio_write(WHAL_WBM_IDLE_LINK_HEAD, (n - 1) * 2);
}

void *whal_wbm_alloc_entry(void)
{
    whal_sring *ring = whal_ring_table_get(16);
    if (ring == nullptr || ring->base == 0 || ring->ep[0].type != SRING_ENDPOINT_FW)
        return nullptr;
    whal_sring_start_write(ring);
    void *e = whal_sring_write_nocopy(ring, 32);
    if (e == nullptr)
        whal_sring_end_write(ring);
    return e;
}

void whal_wbm_post_entry(void *entry)
{
    whal_sring *ring = whal_ring_table_get(16);
    if (ring == nullptr || ring->ep[0].type != SRING_ENDPOINT_FW || ring->ep[0].rw_state.idle)
        return;
    if (ring->ring_type == 1)
        cmnos_cache_clean_range(entry, 32);
    whal_sring_end_write(ring);
}

void whal_wbm_rx_desc_reset(uint32_t *desc)
{
    A_ASSERT_CHECK_(desc != nullptr && ((desc[0] >> 4) & 0xFu) == 6,
                    "Assertion (rx_desc_t != NULL) && (rx_desc_t->descriptor_header.buffer_type == 6) failed",
                    "whal_wbm_mgmt",
                    553);
    desc[8] = 0;
    desc[9] &= ~0xFFu;
}
