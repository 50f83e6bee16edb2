/*
 * The PHY layer's command entry for the WAL: the memory-DPD exchange of
 * PAPRD (command 19 post-processes on "WLAN_MEM_DPD", command 3 continues
 * PAPRD on "WLAN RT0" with the post-processed data) and the calibration
 * frame send (command 44).
 *
 * The entry records each command with its PHY, argument and calling
 * thread; command 19 runs the PAPRD object's memory-DPD processing and
 * command 3 its completion, which runs the DPD state machine on; command
 * 44 hands the calibration frame's request (phyrf_wal_cal_frame_args) to
 * the PAPRD layer's frame send.  It returns 0.  Any thread
 * may call it; the record is written by one caller at a time (the
 * exchange hands over between threads only through raised signals).
 */
#pragma once

#include <cstdint>

#define PHYRF_WAL_CMD_PAPRD_CONTINUE 3u
#define PHYRF_WAL_CMD_MEM_DPD_POST 19u
#define PHYRF_WAL_CMD_CAL_FRAME_SEND 44u

int32_t phyrf_wal_cmd(uint32_t phy_id, uint32_t cmd, void *args);

/* The arguments of command 44, as the WAL's calibration frame send hook
 * gives them: the request, the pdev's configuration word, the calibration
 * frame's descriptor area, the calibration count and its address. */
struct phyrf_paprd_req;
struct phyrf_wal_cal_frame_args {
    const phyrf_paprd_req *req;
    uint32_t cfg_word;
    void *desc;
    uint32_t count;
    uint32_t *count_p;
};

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
