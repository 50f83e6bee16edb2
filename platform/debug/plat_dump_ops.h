/*
 * The debug machinery's sections that belong to the layers above the
 * platform: the PHY/RF layer's crash capture and debug capture, the MAC's
 * locks and stop marks, and the WAL soc's device stop, pdevs and host
 * channel.  The crash dump, the live dump, the PHY co-processor dump, the
 * latency profile, the hardware tracer and the trace ring reach them
 * through these tables, which each layer registers at its attach (as the
 * system's event-handler tables are filled), so the platform includes none
 * of them.
 *
 * Before its layer registers, a table reads as that layer's absence: the
 * PHY's dump is disabled and its capture empty, the MAC has no locks and
 * nothing to mark, the WAL has no pdev, no device to stop and no host
 * channel (a trace chunk is dropped).  A registered table has every row set.
 */
#pragma once

#include <cstdint>

struct wal_pdev;

/* The room the crash dump keeps for the PHY's debug capture. */
#define PLAT_DUMP_PHY_CAPTURE_BYTES 0x10000u

/* The PHY/RF layer's, for PHY 0. */
struct plat_dump_phy_ops {
    /* The largest debug capture, in bytes. */
    uint32_t capture_size;
    /* Whether the PHY's parts of the crash dump are enabled. */
    bool (*dump_enabled)(void);
    /* Copies the debug capture into dst (at most *len bytes), stores the
     * bytes written in *len; 0 on success. */
    int32_t (*capture_dump)(void *dst, uint32_t *len);
    /* The crash capture, the crash settings profile and the finishing call. */
    void (*crash_capture)(uint64_t ticks);
    /* Runs a settings profile; its status is not used. */
    void (*run_profile)(uint32_t profile, void *params);
    /* The cold-boot calibration state block (word 10 selects the trace path). */
    uint32_t *(*cold_boot_cal_state)(void);
    /* Programs one sub-block's trace selection from its entry. */
    void (*trace_entry_program)(const void *entry);
    /* Stops the PHY's trace (the baseband's debug command). */
    void (*trace_stop)(void);
};

/* The MAC layer's, for MAC 0. */
struct plat_dump_mac_ops {
    /* Takes (gives back) the MAC's mutex and register lock. */
    void (*lock)(void);
    void (*unlock)(void);
    /* Marks the MAC layer stopped and the PHY's crash register. */
    void (*stop_mark)(void);
    /* Copies the register index pairs into dst. */
    void (*reg_index_dump)(uint32_t *dst);
    /* The MAC's own crash call, run by the type-2 callback. */
    void (*crash_call)(void);
};

/* The WAL's. */
struct plat_dump_wal_ops {
    /* Marks the device stopping; true when its MACs drained, so their
     * locks may be taken. */
    bool (*dev_stop)(void);
    /* Tells the multi-link partners that this chip crashes. */
    void (*ml_crash_notify)(void);
    /* The soc's pdevs: their count and one by index (null when absent). */
    uint32_t (*pdev_count)(void);
    wal_pdev *(*pdev_get)(uint32_t idx);
    /* Wakes the MAC from power save for a register access. */
    void (*mac_wake)(void);
    /* Posts one packet-info record of type and length at data to the host. */
    void (*pkt_info_post)(void *data, uint32_t type, uint32_t length);
};

/* A null table puts back the layer's absence. */
void plat_dump_phy_ops_register(const plat_dump_phy_ops *ops);
void plat_dump_mac_ops_register(const plat_dump_mac_ops *ops);
void plat_dump_wal_ops_register(const plat_dump_wal_ops *ops);
/* The registered tables, or their layer's absence; never null. */
const plat_dump_phy_ops *plat_dump_phy_ops_get(void);
const plat_dump_mac_ops *plat_dump_mac_ops_get(void);
const plat_dump_wal_ops *plat_dump_wal_ops_get(void);
