/*
 * The attached chip's receive command, receive rings, hold bits, filter
 * mode and the DMAC level test of a receive hang.
 *
 * The receive command opens the command window, issues the command and
 * waits a bounded number of short delays for its done bit; a command that
 * never completes is counted (as a PMAC busy failure when the PMAC's busy
 * status says so) and the window closed again.  Ring numbers above 2 and
 * MAC ids other than 0 and 1 make no access where stated.  Run on
 * "WLAN RT0" in the receive recovery and the reset path; no lock.
 */
#pragma once

#include <cstdint>

struct whal_dev;

/* MAC 0 or 1: PMAC status word 0x906020 or 0x909020; other ids 0 without
 * an access. */
uint32_t whal_pmac_status_read(uint32_t mac_id);

/* The caller's command context: its MAC, its failure counts and the
 * response of the last command that answered. */
struct whal_recv_cmd_ctx {
    uint32_t mac_id;
    uint32_t pmac_busy_fails;
    uint32_t timeouts;
    uint32_t resp[2];
};
struct whal_recv_cmd {
    uint32_t word;
    uint16_t field;
};
/* Issues one command; 1 when it completed, else 0 (counted in c). */
uint32_t whal_recv_cmd_issue(whal_recv_cmd_ctx *c, const whal_recv_cmd *r);
constexpr uint32_t WHAL_RECV_CMD_POLLS = 600u;
constexpr int32_t WHAL_RECV_SHORT_DELAY_US = 1;

void whal_recv_hold_write(uint32_t value);
void whal_recv_hold_set(const whal_dev *h);
void whal_recv_hold_clear(void);
/* Clears bit 0 of the receive option word when the option record asks. */
void whal_recv_cfg_opt_clear(void);

void whal_recv_ring_set_enable(uint32_t n, uint32_t enable);
void whal_recv_ring_program(uint32_t n, uint32_t enable, uint32_t value);
void whal_recv_ring_clear_ptrs(uint32_t n);
/* Selector 1: pending entries; else the idle bit.  n above 2: 0. */
uint32_t whal_recv_ring_status(uint32_t n, uint32_t selector);
uint32_t whal_recv_ring_pending(uint32_t n);

/* Stores the mode and value, sets the filter control bit, bit 16 and the
 * mode's bits (2: bits 0 and 1, 1: bit 0, others none) of the mode word,
 * and the filter base word.  A MAC other than 0 takes MAC 1's words. */
void whal_recv_set_filter_mode(const whal_dev *h, uint32_t mode, uint32_t value);
struct whal_recv_filter_state {
    uint32_t mode, value;
};
extern whal_recv_filter_state g_whal_recv_filter[2];
/* Clears bit 6 of MAC 0's mode word, or of MAC 1's for any other id. */
void whal_recv_mode_bit6_clear(uint32_t mac_id);

/* The DMAC level counter of MAC 0 or 1 read three times with a short
 * delay between: 1 (hung) when the readings are equal and not zero.
 * Other MACs 0 without an access. */
uint32_t whal_recv_dmac_level_hung(uint32_t mac_id);

/* The window words of the post-reset receive configuration: with flag
 * bit 0 the error masks and the receive words (0xC2A4 gains bits 25 and
 * 27), then the two receive timers, then the option clear. */
void whal_recv_reset_config(const whal_dev *h, uint32_t flags);
