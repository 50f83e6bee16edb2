/*
 * The calibration frame of a pdev: the frame the PHY layer's PAPRD
 * calibration sends through the transmit path, and the handlers of the
 * transmit path's answers (messages 72 and 121 on "WLAN RT0").
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct phyrf_paprd_req;

#define WAL_CAL_FRAME_BYTES 1500u
#define WAL_CAL_FRAME_LEN 1136u
#define WAL_CAL_FRAME_ADDR_OFF 4u
#define WAL_CAL_FRAME_MAX_COUNT 7u

/* The send hook is the PHY layer's command entry: message 72 gives it the
 * PHY id, command 44 and the frame's arguments (phyrf_wal_cal_frame_args). */
typedef int32_t (*wal_cal_frame_send_fn)(uint32_t phy_id, uint32_t cmd, void *args);
typedef void (*wal_cal_frame_done_fn)(const void *msg, uint32_t length);

struct wal_cal_frame_ctx {
    wal_pdev *pdev;
    uint8_t *frame;         /* WAL_CAL_FRAME_BYTES; bytes 4-9 the pdev's address */
    uint32_t addr_words[3]; /* the two header addresses */
    uint32_t length;
    uint8_t *desc; /* the 128-byte aligned descriptor area */
    uint8_t pending;
    uint32_t elapsed_ms;
    uint32_t spare[2];
    wal_cal_frame_send_fn send_hook;
    wal_cal_frame_done_fn done_hook;
};

/* The global calibration count the PHY layer keeps (0 above 7). */
extern uint32_t g_wal_cal_count;

/* Creates the pdev's context (soc arena), its frame and descriptor area,
 * and hands the frame to the pdev's HALPHY packets as their buffer. */
void wal_cal_frame_attach(wal_pdev *pdev);
wal_cal_frame_ctx *wal_cal_frame_ctx_of(const wal_pdev *pdev);
/* Message 72 on "WLAN RT0" (data: the 76-byte completion). */
void wal_cal_frame_req_hdlr(void *arg, void *payload, uint16_t length);
/* Message 121 on "WLAN RT0" (data: the 76-byte DPD start). */
void wal_cal_frame_done_hdlr(void *arg, void *payload, uint16_t length);
/* The calibration context of PHY 0 (null, with an error trace, for
 * another PHY id or without context). */
wal_cal_frame_ctx *wal_phy_cal_ctx_get(uint32_t phy_id);
/* Stops PHY 0's receive DMA (reason 1, with the WBM kick); 0, or 1 for
 * another PHY id. */
uint32_t wal_phy_rx_dma_stop(uint32_t phy_id);
