/*
 * The WAL handlers of the PCIe-radio image that the WLAN thread bodies
 * run (source wal_thread_hdlrs): the pdev records of the real-time
 * thread's pdev timer, the pdev event registration, the transmit-completion
 * interrupt (its wrapper and handler, below; the DSR is wal_tx_send's),
 * the transmit data engine's record (its watchdog timer, mode word and
 * enable byte) and its watchdog handler, the transmit scheduler's
 * device-ready step and the transmit-send code's pdev event handler.
 * Each keeps what it was given and counts its calls; none programs the
 * MAC or moves a frame (the interrupt's handler only reads the FES status
 * ring and hands its ranges to the DSR).
 */
#pragma once

#include <cstdint>

#include "pcie_radio/platform/cmnos/cmnos_timer.h"

#define WAL_RT_PDEVS 3u
#define WAL_PDEV_EVT_CHAN 0x200u
#define WAL_PDEV_EVT_UP 0x400u

struct wal_rt_pdev {
    uint32_t count_word;
    uint8_t second_rec[16];
    uint8_t count_byte;
    cmnos_timer timer;
    uint32_t timer_flags; /* bit 0 set up, 1 allowed, 2 stopped by a change, 3 armed */
    cmnos_timer *second_timer;
    uint32_t second_handler;
    uint32_t second_period;
    uint32_t chan_mhz;
    uint32_t caps; /* bit 3: the second timer runs on 6 GHz */
    uint32_t timer_runs;
    uint32_t tx_de_words[2]; /* the pdev's transmit-data-engine record */
};

/* The device record the WLAN device layer installs (null before). */
struct wal_dev_rec {
    uint32_t pdev_count;
    wal_rt_pdev *pdev[WAL_RT_PDEVS];
    uint32_t tx_de_skip; /* non-zero: the data engine's step touches no pdev */
};

/* The transmit data engine's record. */
struct wal_tx_de_rec {
    cmnos_timer wdog_timer;
    uint32_t wdog_count; /* the watchdog's count, kept by its handler */
    uint32_t wdog_runs;
    uint16_t mode;
    uint8_t enable;
};
extern wal_tx_de_rec wal_tx_de;

typedef void (*wal_pdev_evt_fn)(void *pdev, uint32_t event, const uint32_t *words);
struct wal_thread_hdlr_log {
    uint32_t evt_regs;
    wal_pdev_evt_fn evt_fn;
    uint32_t evt_mask;
    void *evt_pdev;
    uint32_t isr_calls;
    void *isr_ctx;
    uint32_t sched_ready;
    uint32_t tx_send_pdev_events;
    uint32_t tx_send_last_event;
    uint32_t tx_power_updates;
};
extern wal_thread_hdlr_log wal_thread_hdlrs;

/* The transmit-completion interrupt of pdev 0.  Other paths set request
 * bits (atomically) before they raise the interrupt; the wrapper takes and
 * clears the bits it read, serves them (bit 0: the interrupt's thread takes
 * WLAN identity WAL_TX_ISR_THREAD_ID) and then runs the handler, which
 * walks the FES status ring through the MAC layer, hands the space back
 * and, when it took TLVs, commits their records to the completion DSR
 * (signal 1 of "WLAN TAC0").  Counters for whoever looks. */
#define WAL_TX_ISR_REQ_IDENTITY 1u
#define WAL_TX_ISR_THREAD_ID 10u
#define WAL_TX_DSR_THREAD_ID 6u
#define WAL_TX_DSR_SIGNAL 1u
struct wal_tx_isr_rec {
    uint32_t req;      /* pending request bits */
    uint32_t runs;     /* handler runs */
    uint32_t fes_tlvs; /* FES status TLVs taken */
    uint32_t done_tlvs;
    uint32_t commits;    /* batches handed to the DSR */
    uint32_t fes_errors; /* walks the MAC layer stopped on an inconsistent ring */
};
extern wal_tx_isr_rec wal_tx_isr;
void wal_tx_isr_request(uint32_t bits);
/* The status processing proper: the TLVs it took. */
uint32_t tx_send_completion_isr_hdlr(void *ctx);

void wal_pdev_register_event_handler(void *pdev, wal_pdev_evt_fn fn, uint32_t mask);
void wal_rt_pdev_timer_hdlr(cmnos_timer *timer, void *pdev);
void tx_send_completion_isr_hdlr_wrapper(void *ctx, uint32_t zero);
/* The transmit data engine's watchdog (no argument): counts its expiries. */
void wal_tx_de_wdog_timer_hdlr(cmnos_timer *timer, void *arg);
void wal_tx_sched_dev_ready(void *dev);
/* The transmit-send code's handler of the device's pdev events. */
void wal_tx_send_pdev_event_hdlr(void *dev, uint32_t event, const uint32_t *words);
void whalXmitSetTxPowerLimits(uint32_t on);
void wal_thread_hdlrs_reset(void);
