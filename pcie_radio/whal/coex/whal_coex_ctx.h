/*
 * The three coexistence contexts of the PCIe-radio image's MAC layer and
 * the MWS context it reads: whal_coex_hw (enable and options, transmit
 * power limits, the event log, the coexistence hooks), whal_coex_state
 * (masks, band, power byte) and whal_mci_ctx (the MCI link to Bluetooth:
 * buffers, interrupt masks, retries, flags, hooks).  The MAC layer's attach
 * creates them; the coexistence code sets their hooks.  All run on the
 * threads that own the MAC, without a lock, except where whal_mci.h says.
 */
#pragma once

#include <cstdint>

#include "kora/kora.h"

struct whal_dev;

#define WHAL_COEX_EVT_ENTRIES 8u
#define WHAL_COEX_HOOKS 83u
#define WHAL_COEX_BANDS 3u
#define WHAL_COEX_MODULES 4u
#define WHAL_COEX_BAND_NONE 255u
#define WHAL_COEX_MAC_NONE 255u
#define WHAL_COEX_TPC_NONE 32767u

struct whal_coex_evt {
    uint64_t tsf;
    uint32_t value;
    uint32_t arg;
    uint8_t flag;
    uint8_t pad[3];
    uint32_t w[3];
};

struct whal_coex_tpc_band {
    uint16_t entry[WHAL_COEX_MODULES]; /* half-dB */
    uint16_t limit;
    uint16_t mask;
};

typedef uint32_t (*whal_coex_hook_fn)(uint32_t, uint32_t, uint32_t, uint32_t);

constexpr uint16_t WHAL_COEX_WCI2_DRAIN_LIMIT = 16u;

struct whal_coex_hw {
    uint8_t num_macs;
    uint8_t cfg[3];
    uint8_t detailed_log;
    uint8_t evt_index;
    uint8_t pad[2];
    whal_coex_evt evt[WHAL_COEX_EVT_ENTRIES];
    whal_coex_tpc_band tpc[WHAL_COEX_BANDS];
    whal_coex_hook_fn hooks[WHAL_COEX_HOOKS];
    uint16_t mci_opt;
    uint16_t sched_opt;
    uint16_t sched_coex_a, sched_coex_b;
    uint8_t sched_coex_byte;
    uint8_t reconnect_flag; /* set outside: the reconnect hook runs while 1 */
    uint16_t mac_coex_mask;
    uint32_t mac_event_word; /* set outside: MAC power events pass while non-zero */
    uint16_t power_setup_flag;
    /* Passes of the cellular-coex drain one coexistence interrupt makes
     * before it reports an overflow and stops. */
    uint16_t wci2_drain_limit;
};

struct whal_coex_state {
    uint32_t bmh_int_mask, bmh_int1_mask, bmh_msg_mask;
    uint32_t wlan_mask, wlan_mask_copy;
    uint8_t coex_mac;
    uint8_t wlan1_band;
    uint8_t cur_band;
    uint8_t power; /* bits 0-1 requests, bit 4 + m MAC m powered */
    uint8_t enable;
    uint8_t override_flag;
    uint8_t pad[2];
    uint32_t dbg_flags;
    whal_dev *dev; /* the coexistence device */
};

#define WHAL_MCI_SCHED_ENTRIES 16u
#define WHAL_MCI_SCHED_BYTES 256u
#define WHAL_MCI_RING_BYTES 640u

typedef void (*whal_mci_gpm_cb)(const uint32_t *msg);
typedef void (*whal_mci_hook_fn)(uint32_t, uint32_t, void *);
typedef uint32_t (*whal_mci_hook4_fn)(uint32_t, uint32_t, uint32_t, void *);

struct whal_mci_ctx {
    uint32_t flags;
    uint16_t recovery;
    uint16_t pad0;
    uint32_t smh_count[10], bmh_count[32], bmh_msg_count[12], lmh_count[2], mcim_bit11;
    uint8_t *sched_buf;
    uint32_t sched_entries;
    uint8_t *ring;
    uint32_t mask_smh, mask_pmh, mask_lmh, mask_mcim;
    uint32_t act_smh, act_pmh, act_lmh, act_mcim;
    uint16_t retry_count, retry_delay_us;
    uint16_t loop_bound;
    uint16_t pad1;
    uint32_t empty_gpm;
    uint32_t weights[12]; /* words 1-11 are the weight registers' values */
    uint32_t cfg_a, cfg_b;
    uint8_t sched_log, dbg2, send_busy, bt_awake, req_pending, mcim_error, init_done, log_enable;
    uint8_t seq_state, ctrl_bit9, link_off, need_power_req, in_blanking;
    uint8_t pad2[3];
    uint32_t hook_copy;
    whal_mci_gpm_cb gpm_rx;
    void (*after_gpm)(void);
    void (*seq_hook)(uint32_t value, uint32_t arg, void *ctx, uint32_t state);
    whal_mci_hook4_fn power_done;
    whal_mci_hook_fn power_down;
    void (*reconnect)(void);
    uint32_t (*hook400)(uint32_t value, uint32_t arg, void *ctx);
    void (*hook416)(uint32_t value, uint32_t a, uint32_t b, void *ctx);
    void (*state_hook416)(uint32_t a, uint32_t b, const uint32_t *pair);
    void (*bt_state)(uint32_t awake);
    void (*int_poll)(uint32_t arg);
    uint32_t blank_start, blank_end, blank_total, blank_count;
    uint32_t bt_clk[2];
    kora_mutex_t lock;
};

/* The MWS context the coexistence code publishes (null: none). */
#define MWS_RESTORE_ENTRIES 1024u
#define MWS_HANDLER_SLOTS 7u

struct mws_restore_entry {
    uint32_t event_id, time, current, total;
};

typedef uint32_t (*mws_handler_fn)(uint32_t x, uint32_t y, uint32_t id, uint32_t slot);

struct mws_ctx {
    uint32_t mode;
    uint8_t wci2_enable;
    uint8_t port_first, port_second;
    uint8_t pad;
    uint16_t tx_poll_limit;
    uint16_t restore_index;
    uint32_t mask_a, mask_b, mask_c, mask_d;
    uint32_t flags; /* bit 4 frame without end byte, bit 5 registers in use */
    uint32_t t1_total;
    mws_restore_entry restore[MWS_RESTORE_ENTRIES];
    struct {
        uint8_t id;
        mws_handler_fn fn;
    } slot[MWS_HANDLER_SLOTS];
    void (*byte_cb)(uint8_t b);
    void (*frame_cb)(void);
};
extern mws_ctx *g_mws_ctx;

extern whal_coex_hw *g_whal_coex_hw;
extern whal_coex_state *g_whal_coex_state;
extern whal_mci_ctx *g_whal_mci_ctx;

/* Forgets the contexts (their memory belongs to the arenas a test lays
 * afresh). */
void whal_coex_forget(void);
