/*
 * The PHY layer's command entry for the WAL: the memory-DPD exchange of
 * PAPRD (command 19 post-processes on "WLAN_MEM_DPD", command 3 continues
 * PAPRD on "WLAN RT0" with the post-processed data) and the calibration
 * frame send (command 44).
 *
 * The entry records each command with its PHY, argument and calling
 * thread; command 19 runs the PAPRD object's memory-DPD processing and
 * command 3 its completion, which runs the DPD state machine on.  It
 * returns 0.  Any thread
 * may call it; the record is written by one caller at a time (the
 * exchange hands over between threads only through raised signals).
 */
#pragma once

#include <cstdint>

#define PHYRF_WAL_CMD_PAPRD_CONTINUE 3u
#define PHYRF_WAL_CMD_MEM_DPD_POST 19u
#define PHYRF_WAL_CMD_CAL_FRAME_SEND 44u

int32_t phyrf_wal_cmd(uint32_t phy_id, uint32_t cmd, void *args);

/* What the entry was given (tests, dumps): the last PHYRF_WAL_CMD_KEEP
 * commands in order. */
#define PHYRF_WAL_CMD_KEEP 8u
struct phyrf_wal_cmd_call {
    uint32_t phy_id;
    uint32_t cmd;
    void *args;
    uint32_t thread_id;
};
struct phyrf_wal_cmd_rec {
    uint32_t calls;
    phyrf_wal_cmd_call last[PHYRF_WAL_CMD_KEEP];
};
phyrf_wal_cmd_rec *phyrf_wal_cmd_rec_get(void);
