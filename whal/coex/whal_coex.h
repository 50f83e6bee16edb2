/*
 * The WLAN end of Bluetooth coexistence in hardware: the three records that
 * describe the coexistence hardware (configuration, MCI link state,
 * coexistence context), the MCI message path to and from the Bluetooth
 * controller (GPM send, the GPM receive ring, system messages and
 * indications, link bring-up and recovery), the interrupt services of the
 * five coexistence interrupt groups, the power sequences of the MCI link
 * and of coexistence on each MAC, and the register settings of the
 * coexistence controller (CXC) and its two PTA arbiters.
 *
 * The WHAL attach runs whal_mci_state_alloc, allocates the PTA statistics
 * record and runs whal_coex_attach; the records live for the life of the
 * image.  The coexistence layer registers its callbacks in the MCI state
 * and the context, configures the link (whal_mci_config) and calls the
 * power, send and setting operations from its thread; the interrupt
 * services run in the WLAN thread the coexistence layer binds each group
 * to, and whal_coex_intr_dispatch (whal_intr.h) runs all five from the
 * coexistence summary.  The services share the records with the
 * coexistence layer's thread without locks: each counter and flag has a
 * single writer; the send path only reads the flags the services write.
 * GPMs are sent from more than one thread (the coexistence layer's, and
 * the calibration thread through the PHY's calibration hook), so the send
 * and its completion wait hold the transmit lock of the MCI state.
 *
 * What the Bluetooth side sends (GPM contents, scheduling entries, system
 * message words, status bits) is handed on as it is.  Ring indices and
 * counts are the hardware's: an index above the ring stops the image, and a
 * scheduling count above the buffer is cut to the buffer (the rest are
 * counted and acknowledged).
 */
#pragma once

#include <cstdint>

#include "chips/int/regs.h"
#include "kora/kora.h"

struct whal_dev;

/* ---- coexistence hardware blocks (absolute addresses) ------------------------------------ */

#define WHAL_CXC_BASE CXC_BASE
#define WHAL_MCI_BASE MCI_BASE
#define WHAL_MCIM_BASE MCIM_BASE
#define WHAL_LMH_BASE LMH_BASE
#define WHAL_PMH_BASE PMH_BASE

#define WHAL_CXC(off) (WHAL_CXC_BASE + (off))
#define WHAL_MCI(off) (WHAL_MCI_BASE + (off))
#define WHAL_MCIM(off) (WHAL_MCIM_BASE + (off))
#define WHAL_LMH(off) (WHAL_LMH_BASE + (off))
#define WHAL_PMH(off) (WHAL_PMH_BASE + (off))

/* MCI block. */
#define WHAL_MCI_RING_BASE_LO WHAL_MCI(0x00u)
#define WHAL_MCI_RING_BASE_HI WHAL_MCI(0x04u)
#define WHAL_MCI_RING_SIZE WHAL_MCI(0x08u)
#define WHAL_MCI_RING_HW_IDX WHAL_MCI(0x0Cu) /* bits 0-7 write index, bit 8 ring enable */
#define WHAL_MCI_RING_SW_IDX WHAL_MCI(0x10u)
#define WHAL_MCI_SYS_MSG WHAL_MCI(0x14u)
#define WHAL_MCI_INT_MASTER WHAL_MCI(0x18u)
#define WHAL_MCI_SYS_MSG_ACK WHAL_MCI(0x1Cu)
#define WHAL_MCI_TX_W0 WHAL_MCI(0x28u)
#define WHAL_MCI_TX_W3 WHAL_MCI(0x2Cu)
#define WHAL_MCI_TX_W2 WHAL_MCI(0x30u)
#define WHAL_MCI_TX_W1 WHAL_MCI(0x34u)
#define WHAL_MCI_TX_CTRL WHAL_MCI(0x38u) /* bit 0 start/busy, bit 1 transfer power-down error */
#define WHAL_MCI_LINK_RESET WHAL_MCI(0x3Cu)
#define WHAL_MCI_STATUS WHAL_MCI(0x20u) /* bit 0: the MCI link can carry messages */
/* MCIM, PMH, CXC registers of the link and power sequences. */
#define WHAL_MCIM_LINK_SYNC WHAL_MCIM(0x08u) /* bit 0 request, bit 1 done */
#define WHAL_MCIM_CFG WHAL_MCIM(0x508u)
#define WHAL_PMH_MAC_CTRL WHAL_PMH(0x00u)
#define WHAL_PMH_BT_STATE WHAL_PMH(0x04u) /* bit 0 Bluetooth awake */
#define WHAL_PMH_HANDSHAKE WHAL_PMH(0x0Cu)
#define WHAL_PMH_STROBE WHAL_PMH(0x18u) /* bit 0 wake (busy 31), bit 1 sleep (busy 30) */
#define WHAL_PMH_R24 WHAL_PMH(0x24u)
#define WHAL_PMH_R2C WHAL_PMH(0x2Cu)
#define WHAL_PMH_LPM_STATUS WHAL_PMH(0x34u)
#define WHAL_PMH_GRANT WHAL_PMH(0x518u)
#define WHAL_CXC_TIMESTAMP WHAL_CXC(0x508u)

/* Interrupt groups: raw status, acknowledge (write one to clear), enable. */
#define WHAL_SMH_RAW WHAL_MCI(0x500u)
#define WHAL_SMH_EN WHAL_MCI(0x504u)
#define WHAL_SMH_ACK WHAL_MCI(0x508u)
#define WHAL_MCIM_RAW WHAL_MCIM(0x500u)
#define WHAL_MCIM_EN WHAL_MCIM(0x504u)
#define WHAL_MCIM_ACK WHAL_MCIM(0x50Cu)
#define WHAL_LMH_RAW WHAL_LMH(0x500u)
#define WHAL_LMH_EN WHAL_LMH(0x504u)
#define WHAL_LMH_ACK WHAL_LMH(0x508u)
#define WHAL_PMH_RAW WHAL_PMH(0x500u)
#define WHAL_PMH_EN WHAL_PMH(0x504u)
#define WHAL_PMH_ACK WHAL_PMH(0x508u)
#define WHAL_BMH_MAIN WHAL_CXC(0x50Cu)
#define WHAL_BMH_MAIN_EN WHAL_CXC(0x510u)
#define WHAL_BMH_SEC WHAL_CXC(0x514u)
#define WHAL_BMH_SEC_EN WHAL_CXC(0x518u)
#define WHAL_BMH_RXMSG WHAL_CXC(0x51Cu)
#define WHAL_BMH_RXMSG_EN WHAL_CXC(0x520u)
#define WHAL_PTA1_EN WHAL_CXC(0x5F0u)
#define WHAL_PTA1_STATUS WHAL_CXC(0x5F4u)
#define WHAL_PTA2_EN WHAL_CXC(0x600u)
#define WHAL_PTA2_STATUS WHAL_CXC(0x604u)

/* The coexistence summary of the WLSS block (whal_coex_intr_dispatch). */
#define WHAL_COEX_SUM_STATUS SOC_CFG_COEX_SUM_STATUS
#define WHAL_COEX_SUM_ENABLE SOC_CFG_HW_DBG_REG0
#define WHAL_COEX_SUM_TOP_ENABLE SOC_CFG_HW_DBG_REG1
#define WHAL_COEX_SUM_TOP SOC_CFG_COEX_SUM_TOP

/* ---- records ------------------------------------------------------------------------------ */

#define WHAL_COEX_BANDS 3u
#define WHAL_COEX_BAND_UNKNOWN 255u
#define WHAL_COEX_MAC_NONE 255u

#define WHAL_COEX_BMH_MAIN 0u
#define WHAL_COEX_BMH_RXMSG 1u
#define WHAL_COEX_BMH_SEC 2u

/* Mode flags and MAC state bits of the configuration. */
#define WHAL_COEX_MODE_PTA 0x1u
#define WHAL_COEX_MODE_MAC0 0x4u
#define WHAL_COEX_MAC_WANTED(mac) (1u << (mac))
#define WHAL_COEX_MAC_POWERED(mac) (0x10u << (mac))
#define WHAL_COEX_MAC_POWERED_ALL 0x70u

struct whal_coex_cfg {
    uint32_t bmh_mask_def[3]; /* main, received message, secondary */
    uint32_t bmh_mask[3];
    uint32_t req_mode;
    uint32_t mode_flags;
    uint8_t coex_mac; /* 255: coexistence off */
    uint8_t wlan1_band;
    uint8_t coex_band;      /* 0: 2 GHz, other values 5 GHz, 255 unknown */
    uint8_t mac_state;      /* bits 0-1 wanted, bits 4-6 powered */
    uint8_t wlan_prio_hold; /* set: the MCI power-up does nothing */
    uint8_t pta_enabled;
};

#define WHAL_MCI_RING_ENTRIES 40u
#define WHAL_MCI_GPM_BYTES 16u
#define WHAL_MCI_RING_BYTES (WHAL_MCI_RING_ENTRIES * WHAL_MCI_GPM_BYTES)
#define WHAL_MCI_GPM_EMPTY 0xFEFEFEFEu
#define WHAL_MCI_SCHED_ENTRIES 16u
#define WHAL_MCI_SCHED_BYTES (WHAL_MCI_SCHED_ENTRIES * 16u)
#define WHAL_MCI_IND_ENTRIES 16u

/* Link states. */
#define WHAL_MCI_LINK_DOWN 0u
#define WHAL_MCI_LINK_FAILED 1u
#define WHAL_MCI_LINK_UP 2u

/* Callbacks the coexistence layer registers (each may be absent; the WHAL
 * relies on none of their results).  rec is the layer's configuration
 * record given to whal_mci_config. */
struct whal_mci_cbs {
    void (*link_state)(uint32_t state, uint32_t zero, void *rec);
    void (*link_up_notice)(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
    void (*cal_hook)(uint32_t arg);
    void (*power_notice)(uint32_t code, uint32_t arg, void *rec);
    void (*gpm_rx)(const uint8_t *entry);
    void (*sys_msg_send)(uint32_t type, uint32_t nwords, const uint32_t *words, void *rec);
    void (*wake_followup)(void);
    void (*batch_done)(void);
    void (*first_powerup)(void);
    void (*sys_indication)(uint32_t type, uint32_t timestamp);
};

struct whal_mci_ind {
    uint32_t timestamp;
    uint32_t type;
};

struct whal_mci_state {
    /* whal_mci_config */
    uint32_t cfg_word;
    const uint32_t *cxc_cfg; /* 11 words */
    void *layer_cfg;
    uint32_t link_err_cnt;      /* failed link recoveries since the link was last up */
    uint32_t ind_cnt;           /* system indications raised */
    volatile uint32_t recovery; /* non-zero: received GPMs are dropped */
    uint32_t smh_mask_def, pmh_mask_def, lmh_mask_def, mcim_mask_def;
    uint32_t smh_mask, pmh_mask, lmh_mask, mcim_mask;
    int16_t poll_limit;
    uint16_t poll_delay; /* microseconds */
    uint16_t loop_limit;
    uint16_t empty_slots;
    uint8_t tx_busy;
    uint8_t bt_awake;
    uint8_t bus_paused;
    volatile uint8_t basic_sync_err;
    uint8_t init_complete;
    uint8_t coex_active;
    uint8_t link_state;
    uint8_t link_reset_pending;
    uint8_t pwr_down_marker;
    uint8_t sched_log;
    uint8_t feature;
    uint8_t opt_r60_b9; /* bit 0: bit 9 of 0xe5b40060 at a MAC power-on */
    uint8_t opt_link_ctrl; /* the value for 0xe5b401c0 */
    uint8_t limits_hi;  /* high half of the limits word, kept for the layer */
    /* per-bit interrupt counters */
    uint8_t smh_b1, smh_b2, smh_b0;
    uint32_t smh_b9, smh_b7, smh_b4;
    uint8_t lmh_b0, lmh_b2;
    uint8_t pmh_b0, pmh_b1;
    uint32_t pmh_b8, pmh_b12;
    uint8_t mcim_b11;
    uint8_t bmh_main[9]; /* bit 3, 31, 9, any of 11-26, 27, 28, 29, 4, 5 */
    uint8_t bmh_sec[6];  /* bit 5, 2, 3, 4, 7, 6 */
    uint32_t bmh_tx_cnt, bmh_rx_cnt;
    uint32_t sched_excess; /* scheduling entries beyond the buffer, dropped */
    uint32_t sched_valid;  /* entries of the buffer the last scheduling pass filled */
    uint8_t *sched_buf;    /* 16 entries of 16 bytes, 64-byte aligned */
    uint8_t *gpm_ring;     /* 40 entries of 16 bytes, 64-byte aligned */
    whal_mci_ind ind[WHAL_MCI_IND_ENTRIES];
    uint32_t ind_idx;
    whal_mci_cbs cbs;
    kora_mutex_t mutex;   /* the calibration hook */
    kora_mutex_t tx_lock; /* one GPM send at a time: its wait, its words and its start */
    uint32_t ready;     /* bit 0 of the MCI status register, as last read */
};

/* Event history. */
#define WHAL_COEX_HIST_ENTRIES 8u
struct whal_coex_hist {
    uint64_t tsf;
    uint32_t event;
    uint32_t arg1, arg3, arg4, arg5;
    uint8_t flag;
};
/* Event ids and result codes. */
#define WHAL_COEX_EV_PDOWN_START 0u
#define WHAL_COEX_EV_PDOWN_END 1u
#define WHAL_COEX_EV_PUP_START 2u
#define WHAL_COEX_EV_PUP_END 3u
#define WHAL_COEX_EV_MCI_PUP_END 7u
#define WHAL_COEX_EV_REAPPLY_START 8u
#define WHAL_COEX_EV_REAPPLY_END 9u
#define WHAL_COEX_RES_DONE 0u
#define WHAL_COEX_RES_LINK_NOT_UP 160u
#define WHAL_COEX_RES_ALREADY_POWERED 161u
#define WHAL_COEX_RES_NOT_POWERED 162u
#define WHAL_COEX_RES_PUP_FAILED 163u
#define WHAL_COEX_RES_REAPPLY_NOT_POWERED 164u

#define WHAL_CXC_TLVS 11u
struct whal_cxc_tlv {
    uint32_t tlv[WHAL_CXC_TLVS];
    uint8_t hold;
    uint32_t extra;
};

struct whal_coex_ctx {
    uint32_t num_macs;
    void (*layer_cb[2])(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
    void (*rx_msg_cb)(whal_mci_state *st);
    whal_coex_hist hist[WHAL_COEX_HIST_ENTRIES];
    uint8_t hist_idx;
    uint8_t cxc_option;
    uint16_t hwsch_opt;
    uint16_t hwsch_w16;
    uint32_t hwsch_w32;
    uint8_t hwsch_b8;
    uint32_t bits_set;
    void (*sched_cb)(uint32_t link, const uint8_t *entry);
    whal_cxc_tlv *tlv;
    uint8_t first_powerup_en;
    uint8_t mac_mask;    /* bit mac: bit 12 of the MAC's CXC control at power-on */
    uint8_t debug_flags; /* bit 0 of whal_coex_set_debug_flags */
    int16_t tx_limit[WHAL_COEX_BANDS];
    uint16_t tx_limit_en[WHAL_COEX_BANDS];
};

/* PTA interrupt statistics: per arbiter the mask in force and the counters
 * of bits 7 down to 0. */
struct whal_pta_stats_half {
    uint32_t mask;
    uint32_t cnt[8]; /* cnt[i] counts bit 7 - i */
};
struct whal_pta_stats {
    whal_pta_stats_half pta[2];
};
static_assert(sizeof(whal_pta_stats) == 72, "PTA statistics record is 72 bytes");

/* ---- records and attach (whal_coex.cpp) --------------------------------------------------- */

/* The records (null before the attach). */
whal_coex_ctx *whal_coex_ctx_get(void);
whal_coex_cfg *whal_coex_cfg_get(void);
whal_mci_state *whal_mci_state_get(void);
whal_pta_stats *whal_pta_stats_get(void);

/* The context on first use (reused later), cleared, with its TLV block and
 * the configuration record. */
whal_coex_ctx *whal_coex_ctx_alloc(void);
/* The context and configuration, the scheduler settings' defaults and the
 * CXC TLV registers. */
void whal_coex_attach(void);
/* The MCI state, the scheduling buffer and the receive ring (filled with
 * 0xFE), the indication ring and the coexistence mutex. */
whal_mci_state *whal_mci_state_alloc(void);
/* The zeroed PTA statistics record. */
whal_pta_stats *whal_pta_stats_alloc(void);
/* Drops the record pointers (detach); the arenas keep the memory. */
void whal_coex_forget(void);

/* 255 unless coexistence is on MAC 0; then the coexistence PHY index. */
uint32_t whal_coex_get_status_byte(void);
uint32_t whal_coex_phy_index(void);
/* The WHAL coex enabled flag: it gates the coex layer's system update,
 * its manager and the coex logs. */
void whal_coex_set_log_enable(uint32_t flag);
uint32_t whal_coex_log_enable_get(void);
/* Records an event of MAC 0 (other MACs are not kept). */
void whal_coex_history_add(uint32_t event, uint32_t arg1, uint32_t mac, uint32_t arg3, uint32_t arg4, uint32_t arg5);

/* The coexistence layer's configuration, passed by value. */
struct whal_mci_cfg_rec {
    const uint32_t *cxc_cfg;
    void *layer_cfg;
    uint32_t cfg_word;
    uint32_t limits; /* low half the poll limit */
    uint32_t poll_delay;
};
void whal_mci_config(whal_mci_cfg_rec rec);

/* With flag 0 and a known band whose limit is enabled, *power becomes the
 * smaller of *power and that limit; otherwise *power is left alone. */
void whal_coex_limit_tx_power(int16_t *power, uint32_t flag);

/* ---- MCI message path (whal_coex_gpm.cpp) ------------------------------------------------- */

/* Sends one 16-byte GPM: 1 when it went to the hardware, 0 when dropped. */
uint32_t whal_mci_send_gpm(const uint8_t *msg);
void whal_mci_wait_send_done(void);
void whal_coex_gpm_rx(void);
void whal_coex_gpm_rx_overflow(void);
void whal_coex_gpm_ring_reset(void);
void whal_coex_msg_buffers_reset(uint32_t full);
void whal_mci_send_sys_msg(uint32_t type, uint32_t nwords, const uint32_t *data);
void whal_mci_send_sys_type(uint32_t type);
void whal_mci_send_sys_word(uint32_t value);
void whal_mci_sys_indication(uint32_t type, uint32_t timestamp);
void whal_mci_wake_pulse(void);
void whal_mci_sleep_pulse(void);
void whal_mci_mac_wake(uint32_t mac);
uint32_t whal_coex_sync_bt_state(void);
void whal_coex_set_bt_state(uint32_t awake);
void whal_coex_notify(uint32_t code, uint32_t arg);
void whal_mci_link_up_notify(uint32_t state);
void whal_mci_link_recover(void);
void whal_mci_link_up(void);
/* Installs the coex layer's two MCI callbacks: the handshake (code, kind,
 * argument words), called with codes 3 and 0 and then a status query
 * (code 1, kind 2, {1, 7}) once MCI initialisation completes, and the
 * replay, called after code 3 when Bluetooth wakes after a power-up. */
void whal_mci_cb_install(void (*handshake)(uint32_t code, uint32_t kind, const uint32_t *args, void *rec),
                         void (*replay)(void));
/* Bit 0 of the MCI status register (1: the link is ready); kept in the
 * MCI state as well.  0 before the MCI state exists. */
uint32_t whal_mci_ready_get(void);
/* Makes the MCI block reachable: with Bluetooth asleep (and flag set) it
 * sends the wake strobe and waits, bounded, for Bluetooth to wake. */
void whal_mci_access_step(uint32_t flag);
/* Clears, then sets bit 0 of the MCI link-reset register (re-synchronisation). */
void whal_mci_link_reset_pulse(void);

/* ---- interrupt services (whal_coex_isr.cpp) ----------------------------------------------- */

void whal_coex_smh_isr(void);
void whal_coex_bmh_isr(void);
void whal_coex_lmh_isr(void);
void whal_coex_mcim_isr(void);
void whal_coex_pmh_isr(void);
/* The enable registers of every group: BMH main, received message and
 * secondary, SMH, PMH, LMH, MCIM, PTA 1 and PTA 2. */
#define WHAL_COEX_INT_ENABLES 9u
extern const uint32_t whal_coex_int_enables[WHAL_COEX_INT_ENABLES];
void whal_coex_int_clear_all(void);
void whal_coex_int_disable_all(void);
void whal_coex_int_restore(void);
/* Runs one service with every coexistence interrupt silenced and then puts
 * the enables it found back: the summary line drops for the service and
 * rises again for whatever is still pending, so a status that came in
 * while another group held the line high still reaches the controller,
 * which takes the summary as an edge. */
void whal_coex_service_rearmed(void (*service)(void));
uint32_t whal_coex_set_debug_flags(uint32_t flags);
void whal_pta_int_mask_set(void);
void whal_pta_dump_int_stats(uint32_t reset);

/* ---- power and link control (whal_coex_power.cpp) ----------------------------------------- */

void _whal_mci_powerup(void);
void whal_coex_restart(void);
void whal_coex_reset(void);
void whal_coex_mac_power_up(uint32_t mac, uint32_t mode);
void whal_coex_mac_power_down(uint32_t mac, uint32_t reason);
void whal_coex_power_request(uint32_t word, uint32_t mode);
void whal_coex_power_reeval(uint32_t mode);
void whal_coex_mode_refresh(void);
uint32_t whal_coex_mac_power_on(uint32_t mac, uint32_t primary);
uint32_t whal_coex_mac_state_wait(uint32_t mac);
uint32_t whal_coex_mac_power_state(uint32_t mac);
uint32_t whal_coex_mac_power_ack(uint32_t mac);
void whal_coex_cxc_power_down(void);
uint32_t whal_coex_enable(uint32_t mac);
void whal_coex_disable(void);
void whal_coex_reapply(uint32_t mac, uint32_t mode);
void whal_coex_post_reset(whal_dev *dev, uint32_t kind, uint32_t mode);
void whal_coex_bmh_init(uint32_t full);
void whal_coex_cal_hook(void);

/* ---- controller, PTA and settings (whal_coex_cxc.cpp) ------------------------------------- */

void whal_pta_enable(uint32_t pta, uint32_t on);
void whal_pta_set_arb(uint32_t pta, uint32_t v);
void whal_pta_set_arb_field(uint32_t pta, uint32_t v);
void whal_pta_set_thresholds(uint32_t pta, uint32_t a, uint32_t b);
void whal_pta_init_counts(uint32_t pta);
void whal_pta_set_weight_hi(uint32_t pta, uint32_t v);
void whal_pta_set_weight_lo(uint32_t pta, uint32_t v);
uint32_t whal_pta_get_weight_hi(uint32_t pta);
uint32_t whal_pta_get_weight_lo(uint32_t pta);
void whal_coex_pta_mode(uint32_t mode);
void whal_coex_enable_bits(uint32_t sel);
void whal_coex_set_wlan_prio_hold(uint32_t v, uint32_t keep);
void whal_coex_set_ctrl15(uint32_t v);
void whal_coex_soft_abort_enable(uint32_t v);
void whal_coex_cxc_timing_init(void);
void whal_coex_cxc_cfg_load(const uint32_t *block);
void whal_coex_cxc_slot_init(uint32_t i);
void whal_coex_set_cxc_param(uint32_t a, uint32_t b);
void whal_coex_set_slot_times(uint32_t i, uint32_t a, uint32_t b);
void whal_coex_set_link_ctrl(uint32_t v);
void whal_coex_set_pta_ctrl(uint32_t mac, uint32_t v);
void whal_coex_cxc_clear_ctrl(void);
void whal_coex_tlv_init(whal_cxc_tlv *tlv);
void whal_coex_tlv_set(uint32_t i, uint32_t value);
void whal_coex_mac_pause(uint32_t mac, uint32_t paused);
void whal_coex_mac_ctrl12(uint32_t mac, uint32_t v);
void whal_coex_cxc_tlv_config(uint32_t pause);
void whal_coex_mac_hw_enable(uint32_t mac, uint32_t on);
void whal_coex_mac_off_bit(uint32_t mac, uint32_t off);
void whal_coex_set_mac_reg1503c(uint32_t mac, uint32_t v);
struct phyrf_phy_ctx;
phyrf_phy_ctx *whal_coex_trx_obj(uint32_t mac);
void whal_mci_set_coex_weight(uint32_t weight);
int32_t whal_coex_set_bb_param(uint32_t mac, uint32_t v);
void whal_coex_trx_enable(void);
void whal_coex_hwsch_apply(uint32_t mac);
/* whal_mci_set_coex_band: whal_coex_mci.h. */

/* ---- weights, PTA interfaces and hardware mode (whal_coex_pta.cpp) ------------------------- */

/* The eleven weight registers (CXC 0x28 to 0x50) get the set, which is
 * also kept for the re-application after an MCI power-up; counted. */
#define WHAL_COEX_WGHT_WORDS 11u
void whal_coex_weights_program(const uint32_t *set);
uint32_t whal_coex_weights_programs(void);
/* The PTA band mode of the MAC through the RF transceiver: 0 when taken,
 * all ones when the MAC has no coex block. */
uint32_t whal_coex_band_mode_set(uint32_t mac, uint32_t mode);
/* PTA interface pta (0 or 1; others ignored).  Start answers 1 when the
 * PTA runs, 0 when the coex controller is not powered. */
uint32_t whal_pta_start(uint32_t pta);
void whal_pta_stop(uint32_t pta);
void whal_pta_mode_set(uint32_t pta, uint32_t mode);
void whal_pta_mode_enable(uint32_t pta, uint32_t on);
/* Bits 24-31 of the interface's control register. */
void whal_pta_first_slot_set(uint32_t pta, uint32_t t);
/* The interface's priority register. */
void whal_pta_priority_set(uint32_t pta, uint32_t prio);
/* MAC 0's hardware-mode settings byte: stored, and programmed while MCI
 * or PTA coex is active (1), else kept pending (0). */
uint32_t whal_coex_hw_mode_set(uint32_t settings, uint32_t zero);
/* Programs a pending settings byte: 1 when it was taken (or none was
 * pending), 0 while coex is still inactive. */
uint32_t whal_coex_hw_mode_reprogram(void);
struct whal_coex_hw_mode_state {
    uint8_t settings;
    uint8_t pending;
    uint32_t programs;
};
const whal_coex_hw_mode_state *whal_coex_hw_mode_get(void);
/* The MAC's aggregation time limit under coex (microseconds), which the
 * transmit path reads; MACs past the MAC count are ignored. */
void whal_coex_aggr_lim_set(uint32_t mac, uint32_t us);
uint32_t whal_coex_aggr_lim_get(uint32_t mac);
/* The WLAN band the coex controller starts on (0 2.4 GHz, 1 5 GHz), as
 * the soc attach's start channel gives it. */
void whal_coex_band_init(uint32_t band);
/* The coexistence summary's enables: its top bit and the five services
 * (BMH, LMH, PMH, SMH, MCIM). */
void whal_coex_sum_intr_enable(void);
/* The WLAN share of the BT period (CXC 0x594), microseconds. */
void whal_coex_wlan_share_set(uint32_t us);
/* Stops the running coex interval: clears bit 0 of the CXC interval
 * register (0x100) and pulses its bit 1. */
void whal_coex_intvl_stop(void);
/* Starts a BT interval: pulses bit 1 of the CXC interval register, then
 * sets its bit 0. */
void whal_coex_intvl_start(void);
/* The MCI interface field (low 12 bits of CXC 0x68). */
void whal_coex_mci_iface_set(uint32_t v);
/* MAC 0's OCS-end time field (low 16 bits of CXC 0x5A0), which is also the
 * BT slot guard time; other MACs are ignored. */
void whal_coex_ocs_end_set(uint32_t mac, uint32_t us);
uint32_t whal_coex_ocs_end_get(void);
/* The BT bandwidth limiter: bits 22 and 23 of the MAC's coex limiter
 * register (CXC 0x5A4) pulsed, then the MAC's stored two-bit value. */
void whal_coex_bw_lim_store(uint32_t mac, uint32_t v);
void whal_coex_mac_refresh(uint32_t mac);
/* The WSI checks of modes 0 and 1: 0 when the MCI link is ready, else
 * the link is re-synchronised and 1 returned. */
uint32_t whal_coex_wsi_check_mode0(void);
uint32_t whal_coex_wsi_check_mode1(uint32_t awake_vote);
/* The WSI mode (0, 1 or 2: no WSI) and state byte. */
void whal_coex_wsi_mode_set(uint32_t mode);
uint32_t whal_coex_wsi_mode_get(void);
uint32_t whal_coex_wsi_state_get(void);
/* The PTA's continuous-information delay and continuous NACK time
 * (PTA 0 or 1; others read 0 and are ignored). */
uint32_t whal_pta_cont_info_delay_get(uint32_t pta);
void whal_pta_cont_info_delay_set(uint32_t pta, uint32_t t);
uint32_t whal_pta_cont_nack_get(uint32_t pta);
void whal_pta_cont_nack_set(uint32_t pta, uint32_t t);
