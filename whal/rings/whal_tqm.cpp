/*
 * TQM rings, control and debug records.
 *
 * Local rings: the firmware produces on rings 3, 4 and 5 (its head goes
 * straight into TQM's head register, TQM's tail comes back in a pointer
 * word) and consumes rings 6 and 7 (the mirror image).  Shared rings: a
 * ring shared with another chip's MAC forwards one of its pointers into a
 * register of the MAC that carries a link, through a forwarding channel
 * (whal_fwd_chan_setup, which the WBM's shared rings use too).  The link
 * comes from the partner chip's message: a link that is not a MAC of this
 * image is refused with a count and an error-path trace.
 *
 * Control: start-up register values, the idle wait (bounded, a time-out is
 * a return value), the internal-memory reader of the crash dump and the
 * command formatting of the debug log.
 */
#include "whal/whal_tqm.h"

#include <cstring>

#include "chips/int/regs.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "whal/whal_crash.h"
#include "whal/whal_dev.h"

#define WHAL_TQM_LOG_MODULE 12u
#define WHAL_TQM_LOG_INFO 2u
#define WHAL_TQM_LOG_ERR 1u

namespace {

constexpr uint32_t k_mlo_arena = 14;
constexpr uint32_t k_idle_polls = 1000;
constexpr uint32_t k_idle_poll_us = 10;
constexpr uint32_t k_fwd_ctrl_keep = 0x8180u;
constexpr uint32_t k_fwd_ctrl_set = 0xA0415u;
constexpr uint32_t k_loc_flags =
    SRING_BASE_DMA_ADDR_VALID | SRING_HEAD_PTR_DMA_ADDR_VALID | SRING_TAIL_PTR_DMA_ADDR_VALID;

uint32_t g_fwd_refusals;

const char *const k_src = "whal_tqm_control";

void local_fw_producer(whal_sring *ring, uint32_t head_reg, uint32_t group, uint32_t line)
{
    whal_sring_fw_ep_init(&ring->ep[0]);
    ring->head_ptr = head_reg;
    ring->tail_ptr = whal_sring_alloc_hp_tp();
    if (ring->tail_ptr == 0)
        cmnos_assert_fail("Assertion cfg->tail_ptr.addr failed", k_src, line);
    whal_ring_params_init(&ring->ep[1], group);
    whal_tqm_int_timer_default(&ring->ep[1]);
    whal_sring_ensure_rw_state(ring, 1);
}

}  // namespace

uint64_t whal_mlo_ptr_word(void)
{
    void *w = cmnos_allocram(k_mlo_arena, 4, 0);
    return whal_sring_loc_bus((uint32_t)(uintptr_t)w, false);
}

/* ---- forwarding channels ------------------------------------------------------------------------- */

uint32_t whal_fwd_chan_setup(whal_sring *ring, const whal_fwd_chan &c, uint32_t link, uint32_t cfg, uint8_t a,
                             uint8_t b, uint32_t *refusals)
{
    uint8_t mac = whal_get_hw_link_id(link);
    const whal_dev *dev = mac < WHAL_MAX_MACS ? &whal_get_soc_ctx()[mac] : nullptr;
    if (dev == nullptr || dev->pmac_id > 1 || dev->regs == 0) {
        (*refusals)++;
        WLAN_LOG(WHAL_TQM_LOG_MODULE,
                 WHAL_TQM_LOG_ERR,
                 "forwarding set-up refused: link %d is not a MAC of this image (channel %d)",
                 link,
                 c.k);
        cmnos_error_trace_record();
        return WHAL_FWD_FOREIGN_LINK;
    }
    whal_sring_hw_state &hw = ring->ep[c.side].hw;
    hw.fwd_mode = c.fwd_mode;
    hw.fwd_data[0] = mac;
    hw.fwd_data[1] = dev->pmac_id;
    hw.fwd_data[2] = a;
    hw.fwd_data[3] = b;
    hw.fwd_ctrl = (hw.fwd_ctrl & k_fwd_ctrl_keep) | k_fwd_ctrl_set;
    const uint32_t t = (uint32_t)dev->regs + WHAL_FWD_TARGET(c.k);
    const uint64_t src = whal_sring_reg_bus(c.src_reg);
    hwio_write(t + WHAL_FWD_CFG, cfg);
    if (dev->pmac_id == 0)
        hwio_write(t + WHAL_FWD_ENABLE, 1);
    hwio_write(t + WHAL_FWD_SRC_LO, (uint32_t)src);
    hwio_write(t + WHAL_FWD_SRC_HI, (uint32_t)(src >> 32) & 0xFFu);
    if (dev->pmac_id == 0)
        hwio_write(t + WHAL_FWD_ENABLE, 1);
    hw.fwd_addr = dev->regs_bus + WHAL_FWD_TARGET(c.k);
    whal_sring_fwd_config(ring, c.side);
    return WHAL_FWD_OK;
}

/* ---- ring set-up ----------------------------------------------------------------------------------- */

void whal_tqm_int_timer_default(whal_sring_ep *ep)
{
    ep->hw.sw_int_mode = 0;
    ep->hw.int_timer = 64;
}

void whal_tqm_cmd_ring_setup(whal_sring *ring)
{
    if (ring->ring_id == 4)
        local_fw_producer(ring, WHAL_TQM_HEAD_REG4, WHAL_TQM_GROUP4, 705);
    else if (ring->ring_id == 3)
        local_fw_producer(ring, WHAL_TQM_HEAD_REG3, WHAL_TQM_GROUP3, 705);
}

void whal_tqm_ring5_setup(whal_sring *ring) { local_fw_producer(ring, WHAL_TQM_HEAD_REG5, WHAL_TQM_GROUP5, 740); }

void whal_tqm_status_ring_setup(whal_sring *ring)
{
    uint32_t tail_reg, group;
    if (ring->ring_id == 7) {
        tail_reg = WHAL_TQM_TAIL_REG7;
        group = WHAL_TQM_GROUP7;
    } else if (ring->ring_id == 6) {
        tail_reg = WHAL_TQM_TAIL_REG6;
        group = WHAL_TQM_GROUP6;
    } else {
        return;
    }
    whal_sring_fw_ep_init(&ring->ep[1]);
    ring->tail_ptr = tail_reg;
    ring->head_ptr = whal_sring_alloc_hp_tp();
    A_ASSERT_CHECK_(ring->head_ptr != 0, "Assertion cfg->head_ptr.addr failed", k_src, 787);
    whal_ring_params_init(&ring->ep[0], group);
    whal_sring_int_defaults(&ring->ep[0], ring, 0);
    whal_sring_ensure_rw_state(ring, 0);
}

uint32_t whal_tqm_fwd_setup_a(whal_sring *ring, uint8_t a, uint8_t b)
{
    const whal_fwd_chan c = {0, 6, 0x31, TQM_MLO1_SRC_FWD_PTR_VALUE, 2};
    return whal_fwd_chan_setup(ring, c, a, (uint32_t)b << 1 | c.cfg_base, a, b, &g_fwd_refusals);
}

uint32_t whal_tqm_fwd_setup_b(whal_sring *ring, uint8_t a, uint8_t b, uint32_t side)
{
    if (side == 1) {
        const whal_fwd_chan c = {1, 7, 0x21, TQM_MLO1_DST_FWD_PTR_VALUE, 2};
        return whal_fwd_chan_setup(ring, c, b, (uint32_t)a << 1 | c.cfg_base, a, b, &g_fwd_refusals);
    }
    const whal_fwd_chan c = {0, 0, 0x91, TQM_MLO0_SRC_FWD_PTR_VALUE, 1};
    return whal_fwd_chan_setup(ring, c, a, (uint32_t)b << 1 | c.cfg_base, a, b, &g_fwd_refusals);
}

uint32_t whal_tqm_fwd_setup_c(whal_sring *ring, uint8_t a, uint8_t b)
{
    whal_ring_table_set(38, ring);
    const whal_fwd_chan c = {1, 1, 0x81, TQM_MLO0_DST_FWD_PTR_VALUE, 1};
    return whal_fwd_chan_setup(ring, c, b, (uint32_t)a << 1 | c.cfg_base, a, 1, &g_fwd_refusals);
}

uint32_t whal_tqm_fwd_refusals(void) { return g_fwd_refusals; }

uint32_t whal_tqm_mlo_ring_setup(whal_sring *ring, uint8_t a, uint8_t b, uint32_t sel)
{
    if (ring->head_ptr == 0)
        ring->head_ptr = whal_mlo_ptr_word();
    if (ring->tail_ptr == 0)
        ring->tail_ptr = whal_mlo_ptr_word();
    ring->flags |= k_loc_flags;
    whal_ring_params_init(&ring->ep[0], sel == 1 ? TQM_MLO1_SRC_GROUP : TQM_MLO0_SRC_GROUP);
    whal_sring_ensure_rw_state(ring, 0);
    return sel == 1 ? whal_tqm_fwd_setup_a(ring, a, b) : whal_tqm_fwd_setup_b(ring, a, b, 0);
}

uint32_t whal_tqm_mlo_dst_ring_setup(whal_sring *ring, uint8_t a, uint8_t b)
{
    A_ASSERT_CHECK_(ring->head_ptr != 0 && ring->tail_ptr != 0,
                    "Assertion cfg->head_ptr.addr && cfg->tail_ptr.addr failed",
                    k_src,
                    396);
    whal_ring_params_init(&ring->ep[1], TQM_MLO0_DST_GROUP);
    whal_sring_ensure_rw_state(ring, 1);
    ring->mlo_flag = 1;
    return whal_tqm_fwd_setup_c(ring, a, b);
}

uint32_t whal_tqm_mlo_dst_ring_setup_b(whal_sring *ring, uint8_t a, uint8_t b)
{
    whal_ring_table_set(39, ring);
    A_ASSERT_CHECK_(ring->head_ptr != 0 && ring->tail_ptr != 0,
                    "Assertion cfg->head_ptr.addr && cfg->tail_ptr.addr failed",
                    k_src,
                    653);
    whal_ring_params_init(&ring->ep[1], TQM_MLO1_DST_GROUP);
    whal_sring_ensure_rw_state(ring, 1);
    ring->mlo_flag = 1;
    return whal_tqm_fwd_setup_b(ring, a, b, 1);
}

/* ---- control ------------------------------------------------------------------------------------------ */

void whal_tqm_reg_init(uint32_t tqm_mode)
{
    hwio_write_masked(WHAL_TQM_CTRL, 0x2u, tqm_mode ? 0u : 0x2u);
    hwio_write_masked(WHAL_TQM_CTRL, 0x1u, 0x1u);
    hwio_write_masked(TQM_REG_03F4, 1u << 17, 0);
    hwio_write_masked(TQM_REG_04D0, 1u << 3, 1u << 3);
    hwio_write_masked(TQM_REG_04D0, 1u << 2, 1u << 2);
}

void whal_tqm_attach_regs(void)
{
    uint32_t v = hwio_read(WHAL_TQM_ATTACH_A);
    hwio_write(WHAL_TQM_ATTACH_A, (v & 0xF7F3FFBFu) | 0x080C0000u);
    hwio_write_masked(WHAL_TQM_ATTACH_B, 1u << 3, 1u << 3);
    hwio_write_masked(WHAL_TQM_ATTACH_C, 0x282u, 0x282u);
}

void whal_tqm_set_link_desc_threshold(void)
{
    uint32_t v = hwio_read(WHAL_TQM_LINK_DESC_TSHD);
    v = (v & 0xFC000000u) | 25600u;
    v = (v & ~(1u << 29)) | (1u << 31);
    hwio_write(WHAL_TQM_LINK_DESC_TSHD, v);
    WLAN_LOG(WHAL_TQM_LOG_MODULE, WHAL_TQM_LOG_INFO, "link_Desc_tshd register value:%02x", v);
}

void whal_tqm_set_e038(void) { hwio_write(WHAL_TQM_E038, 3); }

void whal_tqm_dump_mem(uint32_t *buf) { whal_reg_index_read(buf); }

uint32_t whal_tqm_wait_idle(uint32_t mode)
{
    static const uint32_t k_busy16[] = {TQM_TCL2TQM_CONS_BUSY,
                                        TQM_CMD4_CONS_BUSY,
                                        TQM_CMD3_CONS_BUSY,
                                        TQM_MLO0_DST_CONS_BUSY,
                                        TQM_MLO1_DST_CONS_BUSY,
                                        TQM_CMD5_CONS_BUSY};
    static const uint32_t k_zero[] = {TQM_BUSY_A, TQM_BUSY_B, TQM_BUSY_C};
    for (uint32_t i = 0; i < k_idle_polls; i++) {
        bool idle;
        if (mode == 0) {
            idle = (hwio_read(WHAL_TQM_IDLE) & 0xFFFFFu) == 0;
        } else {
            idle = true;
            for (uint32_t r : k_busy16)
                idle = idle && ((hwio_read(r) >> 16) & 0xFFu) == 0;
            for (uint32_t r : k_zero)
                idle = idle && hwio_read(r) == 0;
            (void)hwio_read(WHAL_TQM_IDLE);
        }
        if (idle) {
            if (mode == 0)
                kora_busywait_us(8);
            return 1;
        }
        kora_busywait_us(k_idle_poll_us);
    }
    if (mode == 0)
        kora_busywait_us(8);
    return 0;
}

/* ---- commands and their log lines ------------------------------------------------------------------------ */

void whal_tqm_pack_cmd(uint32_t *dst, const uint32_t *src)
{
    uint32_t w = src[0] & 0xFFFFFFu;
    w |= (src[2] & 0x1Fu) << 24;
    w |= ((src[2] >> 8) & 0x3u) << 29;
    w |= ((src[2] >> 10) & 0x1u) << 31;
    dst[0] = w;
    dst[1] = src[1];
}

void whal_tqm_dump_tlv_hdr(uint32_t w)
{
    WLAN_LOG(WHAL_TQM_LOG_MODULE,
             WHAL_TQM_LOG_INFO,
             "TQM: TLV 32: Length: %d, Tag: %d, Usr: %d\n",
             (w >> 10) & 0xFFFu,
             (w >> 1) & 0x1FFu,
             w >> 26);
}

void whal_tqm_dump_cmd_hdr(const uint32_t *w)
{
    WLAN_LOG(WHAL_TQM_LOG_MODULE, WHAL_TQM_LOG_INFO, "TQM: tqm_cmd_number: 0x%08X", w[0]);
    WLAN_LOG(WHAL_TQM_LOG_MODULE, WHAL_TQM_LOG_INFO, "TQM: tqm_status_required: %d", w[1] & 1u);
    WLAN_LOG(WHAL_TQM_LOG_MODULE, WHAL_TQM_LOG_INFO, "TQM: tqm_status_ring: %d", (w[1] >> 12) & 1u);
    WLAN_LOG(WHAL_TQM_LOG_MODULE, WHAL_TQM_LOG_INFO, "TQM: pass_on_to_tqm: %d", (w[1] >> 13) & 1u);
    WLAN_LOG(WHAL_TQM_LOG_MODULE, WHAL_TQM_LOG_INFO, "TQM: sch_sifs_burst_cmd_drop: %d", (w[1] >> 14) & 1u);
    WLAN_LOG(WHAL_TQM_LOG_MODULE, WHAL_TQM_LOG_INFO, "TQM: sch_backoff_cmd_drop: %d", (w[1] >> 15) & 1u);
}

void whal_tqm_dump_acked_mpdu_cmd(const uint32_t *cmd)
{
    WLAN_LOG(WHAL_TQM_LOG_MODULE, WHAL_TQM_LOG_INFO, "TQM: TQM CMD: Acked MPDU");
    whal_tqm_dump_tlv_hdr(cmd[0]);
    whal_tqm_dump_cmd_hdr(cmd + 2);
    WLAN_LOG(WHAL_TQM_LOG_MODULE, WHAL_TQM_LOG_INFO, "TQM: mpdu_queue_desc_addr_31_0: 0x%08X", cmd[4]);
    WLAN_LOG(WHAL_TQM_LOG_MODULE, WHAL_TQM_LOG_INFO, "TQM: mpdu_queue_desc_addr_39_32: 0x%08X", cmd[5] & 0xFFu);
    WLAN_LOG(WHAL_TQM_LOG_MODULE, WHAL_TQM_LOG_INFO, "TQM: remove_acked_cmd_type: %d", (cmd[5] >> 8) & 3u);
    WLAN_LOG(WHAL_TQM_LOG_MODULE, WHAL_TQM_LOG_INFO, "TQM: gen_mpdu_list_control: %d", cmd[6] >> 29);
    WLAN_LOG(WHAL_TQM_LOG_MODULE, WHAL_TQM_LOG_INFO, "TQM: ssn: %d", (cmd[5] >> 12) & 0xFFFu);
    WLAN_LOG(WHAL_TQM_LOG_MODULE, WHAL_TQM_LOG_INFO, "TQM: ack_frame_rssi: %d", cmd[5] >> 24);
    WLAN_LOG(WHAL_TQM_LOG_MODULE, WHAL_TQM_LOG_INFO, "TQM: ba_bitmap_31_0: 0x%08X", cmd[8]);
    WLAN_LOG(WHAL_TQM_LOG_MODULE, WHAL_TQM_LOG_INFO, "TQM: ba_bitmap_63_32: 0x%08X", cmd[9]);
    WLAN_LOG(WHAL_TQM_LOG_MODULE, WHAL_TQM_LOG_INFO, "TQM: ba_bitmap_95_64: 0x%08X", cmd[10]);
    WLAN_LOG(WHAL_TQM_LOG_MODULE, WHAL_TQM_LOG_INFO, "TQM: ba_bitmap_127_96: 0x%08X", cmd[11]);
    WLAN_LOG(WHAL_TQM_LOG_MODULE, WHAL_TQM_LOG_INFO, "TQM: ba_bitmap_159_128: 0x%08X", cmd[12]);
    WLAN_LOG(WHAL_TQM_LOG_MODULE, WHAL_TQM_LOG_INFO, "TQM: ba_bitmap_191_160: 0x%08X", cmd[13]);
    WLAN_LOG(WHAL_TQM_LOG_MODULE, WHAL_TQM_LOG_INFO, "TQM: ba_bitmap_223_192: 0x%08X", cmd[14]);
    WLAN_LOG(WHAL_TQM_LOG_MODULE, WHAL_TQM_LOG_INFO, "TQM: ba_bitmap_255_224: 0x%08X", cmd[15]);
}

/* ---- trace records ------------------------------------------------------------------------------------------ */

namespace {

uint32_t trace_code(uint32_t low, uint32_t mac, bool with_mac)
{
    uint32_t code = low | (cmnos_thread_get_current_id() & 0x1Fu) << 8;
    if (with_mac)
        code |= (mac & 3u) << 28;
    return code;
}

uint32_t bit(uint32_t w, uint32_t n) { return (w >> n) & 1u; }

}  // namespace

void whal_tqm_trace_status(uint32_t mac, const uint32_t *st)
{
    uint16_t v[9];
    v[0] = (uint16_t)(((st[6] >> 18) & 0xFu) | bit(st[13], 31) << 4 | ((st[11] >> 1) & 3u) << 5 |
                      ((st[11] >> 29) & 3u) << 7 | ((st[12] >> 29) & 3u) << 9 | ((st[13] >> 29) & 3u) << 11);
    v[1] = (uint16_t)st[7];
    v[2] = (uint16_t)(st[7] >> 16);
    v[3] = (uint16_t)st[8];
    v[4] = (uint16_t)(st[8] >> 16);
    v[5] = (uint16_t)(st[10] >> 12);
    v[6] = (uint16_t)(st[11] >> 8);
    v[7] = (uint16_t)(st[12] >> 8);
    v[8] = (uint16_t)(st[13] >> 8);
    const uint32_t code = trace_code(WHAL_TQM_TRACE_STATUS, mac, true);
    wlan_dbg_trace_record(code & WLAN_DBG_TRACE_W0_MODULE_MASK, code, 1, v, sizeof v);
}

void whal_tqm_trace_cmd(const uint32_t *cmd)
{
    uint8_t rec[20];
    const uint32_t w0 = cmd[0];
    const uint32_t flags = (cmd[1] & 0xFu) | ((cmd[1] >> 12) & 0xFu) << 4;
    const uint32_t w13 = cmd[13] & ~0x80u;
    const uint16_t h0 = (uint16_t)(cmd[11] >> 16), h1 = (uint16_t)(cmd[11] >> 8);
    const uint32_t w7 = cmd[7] >> 8;
    memcpy(rec, &w0, 4);
    memcpy(rec + 4, &flags, 4);
    memcpy(rec + 8, &w13, 4);
    memcpy(rec + 12, &h0, 2);
    memcpy(rec + 14, &h1, 2);
    memcpy(rec + 16, &w7, 4);
    const uint32_t code = trace_code(WHAL_TQM_TRACE_CMD, 0, false);
    wlan_dbg_trace_record(code & WLAN_DBG_TRACE_W0_MODULE_MASK, code, 1, rec, sizeof rec);
}

void whal_tqm_trace_cmd_status(uint32_t mac, const uint32_t *cmd, uint32_t a, uint8_t b, uint8_t c)
{
    const uint32_t w0 = cmd[0], w1 = cmd[1], w2 = cmd[2], w3 = cmd[3];
    const uint16_t f =
        (uint16_t)(bit(w2, 20) | bit(w2, 27) << 1 | bit(w2, 28) << 2 | (w3 & 7u) << 3 | ((w3 >> 30) & 3u) << 6 |
                   bit(w3, 23) << 8 | ((w3 >> 17) & 0x3Fu) << 9 | bit(w2, 29) << 15);
    const uint16_t g = (uint16_t)(((w1 >> 8) & 7u) | ((w1 >> 12) & 0x1FFFu) << 3);
    const uint16_t h = (uint16_t)(((w1 >> 25) & 0x7Fu) | (w1 & 0xFFu) << 8);
    uint8_t rec[16];
    memcpy(rec, &a, 4);
    rec[4] = b;
    rec[5] = c;
    memcpy(rec + 6, &f, 2);
    memcpy(rec + 8, &g, 2);
    memcpy(rec + 10, &h, 2);
    memcpy(rec + 12, &w0, 4);
    const uint32_t code = trace_code(WHAL_TQM_TRACE_CMD_STATUS, mac, true);
    wlan_dbg_trace_record(code & WLAN_DBG_TRACE_W0_MODULE_MASK, code, 1, rec, sizeof rec);
}

void whal_tqm_trace24(uint32_t code, uint32_t arg, const void *data)
{
    wlan_dbg_trace_record(code & WLAN_DBG_TRACE_W0_MODULE_MASK, arg, 3, data, 24);
}

void whal_tqm_trace28(uint32_t code, uint32_t arg, const void *data)
{
    wlan_dbg_trace_record(code & WLAN_DBG_TRACE_W0_MODULE_MASK, arg, 3, data, 28);
}
