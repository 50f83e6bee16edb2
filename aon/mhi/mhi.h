/*
 * The MHI device side of the radio chip: the MHI context, the device core
 * (MMIO, doorbells, MSIs, system errors, the channel interface for this
 * program's clients) and the state machine with its power management.
 *
 * mhi_init (start-up list 2) builds the context, registers the PCIe
 * notification callback and starts the "MHI CORE" thread, which owns
 * every state change.  Interrupt handlers (the PCIe core's MHI interrupt,
 * the PCIe notifications) only record and signal the thread.
 */
#pragma once

#include <stdint.h>

#include "kora/aon/aonk.h"

/* MHI states (the published MHI register interface). */
enum : uint32_t {
    MHI_STATE_RESET = 0,
    MHI_STATE_READY = 1,
    MHI_STATE_M0 = 2,
    MHI_STATE_M1 = 3,
    MHI_STATE_M2 = 4,
    MHI_STATE_M3 = 5,
    MHI_STATE_SYSERR = 0xFF,
};

/* D states (PCI power management). */
enum : uint32_t { MHI_LINK_D0 = 0, MHI_LINK_D1 = 1, MHI_LINK_D2 = 2, MHI_LINK_D3HOT = 3, MHI_LINK_D3COLD = 4 };

/* State-machine triggers: bit numbers of the pending mask. */
enum mhi_sm_trig : uint32_t {
    MHI_SM_TRIG_DEVICE_WAKE = 0,
    MHI_SM_TRIG_LINK_INACT = 1,
    MHI_SM_TRIG_HW_ACC_WAKEUP = 2,
    MHI_SM_TRIG_CORE_WAKEUP = 3,
    MHI_SM_TRIG_D_STATE = 4,
    MHI_SM_TRIG_PERST_DEASSERT = 5,
    MHI_SM_TRIG_LINK_UP = 6,
    MHI_SM_TRIG_LINK_DOWN = 7,
    MHI_SM_TRIG_M_STATE = 8,
    MHI_SM_TRIG_MANUAL = 9,
    MHI_SM_TRIG_LINK_ACT = 10,
    MHI_SM_TRIG_BW_WAKEUP = 12,
    MHI_SM_TRIG_BW_RESPONSE = 13,
};

/* Runtime variables of one state-machine run. */
struct mhi_sm_rtv {
    uint32_t cur_m, new_m;
    uint32_t old_d, new_d;
    uint32_t old_dw, new_dw;
    uint8_t d_changed;
    uint8_t hw_acc_wakeup, core_wakeup, link_inactivity, perst_deasserted, link_activity, bw_change_response;
};

/* The target configuration (constant). */
struct mhi_target_info {
    uint32_t type;
    uint32_t mhi_irq;
    uint32_t mmio_base;
    uint32_t num_channels;
    uint32_t inact_len_release; /* device_wake released, after M3 */
    uint32_t inact_len_m2;      /* M2 entry, after a sleep exit */
};

constexpr uint32_t MHI_MAX_CHANNELS = 128;
constexpr uint32_t MHI_SERVED_CHANNELS = 32;
constexpr uint32_t MHI_MAX_EVENT_RINGS = 8;
/* Bytes of one context of the published layout (channel, event and
 * command contexts alike) and of one ring element. */
constexpr uint32_t MHI_CTX_BYTES = 44;
constexpr uint32_t MHI_ELEMENT_BYTES = 16;

/* Channel callbacks: event codes. */
constexpr uint32_t MHI_READ_DB = 19;
struct mhi_cb_record {
    uint32_t channel;
    uint32_t event;
    void *user;
};
typedef void (*mhi_cb_fn)(const mhi_cb_record *r);
struct mhi_client_cb {
    mhi_cb_fn cb;
    void *user;
};

/* Results of the channel interface. */
constexpr uint32_t MHI_SUCCESS = 0, MHI_ERROR = 1, MHI_BAD_PARAM = 2, MHI_INVALID_CHANNEL = 3, MHI_INVALID_DATA = 7,
                   MHI_QUEUED = 11;

struct mhi_rw_request {
    void *buf;
    uint32_t bytes;
};

struct mhi_channel_ctx {
    uint8_t open;
    mhi_client_cb cb;
    uint32_t queued; /* requests waiting on the channel's ring */
};

struct mhi_event_ring {
    uint8_t active;
    uint8_t timer_running;
    uint32_t moderation_ms;
    uint32_t vector;
    aonk_mutex lock;
    aonk_timer timer;
};

struct mhi_ctx {
    int initialised;
    const mhi_target_info *target;
    uint32_t mmio;
    uint32_t num_channels;
    uint32_t pending;         /* bit 0 MHI control interrupt, bit 1 command-ring doorbell */
    uint32_t chdb_pending[4]; /* channel doorbells to read */
    uint32_t erdb_pending;    /* event-ring doorbells */
    uint32_t device_wake_db;  /* device_wake value last seen */
    uint32_t ch_pending[4];   /* channels with a doorbell read to issue */
    /* Command ring (from the command context). */
    uint8_t cmd_running;
    uint64_t cmd_base, cmd_len;
    uint32_t cmd_rd_index;
    mhi_channel_ctx *channels;
    mhi_event_ring rings[MHI_MAX_EVENT_RINGS];
    uint32_t num_rings;
    aonk_mutex sm_lock;
    aonk_mutex lock;
    aonk_mutex link_lock;
    aonk_signal event; /* of the "MHI CORE" thread */
    uint32_t m_state;
    uint32_t sm_trig_pending;
    mhi_sm_rtv rtv;
    uint8_t wakeup_pending, core_work_pending, ie_pending_at_sleep;
    uint8_t link_hw_enabled, inact_armed, clients_enabled, clients_reenabled, err_notify_in_progress;
    uint8_t bw_change;
    uint32_t d_state;      /* the D state the MHI layer took over */
    uint32_t link_d_state; /* the D state the PCIe layer reported last */
    uint32_t device_wake;  /* the device_wake level */
    uint64_t inact_armed_at_us;
    uint32_t inact_armed_len_us;
    uint32_t sleep_mode; /* 0 none, 1 low-power mode, 2 D3cold sleep */
    uint32_t transitions[8];
    uint64_t transition_at_us[8];
    uint32_t sleep_entries;
};

extern mhi_ctx *mhiCtx;
extern const mhi_target_info mhi_target_config;

/* Device core. */
void mhi_init(void);
void mhi_core_init(void);
void mhi_core_isr(void *ctx);
void mhi_core_scheduler(void);
void mhi_core_ack_interrupts(void);
void mhi_core_process_pending_channeldb_reads(void);
void mhi_core_ch_pendingset(uint32_t ch);
void mhi_core_sys_error(void);
void mhi_core_reset(void);
uint32_t mhi_core_resume(void);
void mhi_core_deinit(void);
void mhi_core_send_interrupt(mhi_event_ring *ring, int delayed);
void mhi_core_send_delayed_interrupt(void *ring);
uint32_t mhi_core_send_event(void);
/* Raises MSI vector (the low 5 bits of vector). */
void mhi_core_raise_msi(uint32_t vector);
/* Reads the host's context arrays (bounds-checked against host memory);
 * 0, or -1 when one of them lies outside it. */
int mhi_core_map_contexts(void);

uint32_t mhi_channel_open(uint32_t ch, const mhi_client_cb *cb);
uint32_t mhi_channel_close(uint32_t ch);
uint32_t mhi_channel_abort(uint32_t ch);
uint32_t mhi_channel_read(uint32_t ch, void *buf, uint32_t bytes, uint32_t *bytes_read);
uint32_t mhi_channel_rw_multiple(uint32_t ch, const mhi_rw_request *reqs, uint32_t count);

uint32_t mhi_clients_enable(uint32_t mode);
uint32_t mhi_clients_disable(uint32_t mode);
uint32_t mhi_clients_pending(void);

/* MMIO. */
uint32_t mhi_mmio_read(uint32_t off);
void mhi_mmio_write(uint32_t off, uint32_t value);
uint64_t mhi_mmio_read64(uint32_t off);
void mhi_mmio_set_state(uint32_t state);
void mhi_mmio_init(uint32_t base);
void mhi_mmio_reset(void);
void mhi_mmio_mask_interrupts(void);
void mhi_mmio_unmask_interrupts(void);

/* Link and state machine. */
void mhi_link_init(void);
void mhi_link_notifications(uint32_t notification, void *arg);
void mhi_sm_init(void);
void mhi_sm_set_trig_pending(uint32_t trig, int run);
void mhi_sm_clear_trig_pending(uint32_t trig);
int mhi_sm_set_runtime_variables(mhi_sm_rtv *rtv);
void mhi_sm_run_state_machine(void);
void mhi_sm_wakeup_from_M2(void);
void mhi_sm_wakeup_from_M3(void);
/* Arms (enable) or disarms the link-inactivity timer. */
void mhi_sm_inact_timer(int enable, uint32_t length);

/* Power management. */
int mhi_pm_init(void);
int mhi_pm_process_d_state_change(uint32_t old_d, uint32_t new_d, uint32_t m_state, uint32_t wakeup_pending);
int mhi_pm_enter_sleep_mode(uint32_t mode);
int mhi_pm_exit_sleep_mode(void);
void mhi_pm_wakeup_host(void);
void mhi_pm_wakeup_received_fromHost(void);
void mhi_pm_core_wakeup(void);
void mhi_pm_set_d_state(uint32_t d);
uint32_t mhi_pm_get_d_state(void);
uint32_t mhi_pm_get_device_wake_gpio_state(void);

/* The hardware accelerator's hooks: each logs its name. */
void mhi_hw_acc_reset(void);
void mhi_hw_acc_start(void);
void mhi_hw_acc_enable_pm(void);
void mhi_hw_acc_disable_pm(void);
uint32_t mhi_hw_acc_suspend(void);
void mhi_hw_acc_resume(void);
