/*
 * The WAL device of the PCIe-radio image (source wal_dev_attach), made by
 * the host's WMI init once module init has run, once per WLAN start:
 *  - the device record the WLAN threads get with signal 62: one pdev
 *    record per MAC (at most WAL_RT_PDEVS), nothing armed;
 *  - the TCL classification rules, programmed through MAC 0's register
 *    window (the special-rate option leaves rules 1, 4 and 5 alone);
 *  - when asked, the hardware scheduler's command rings and FES status ring
 *    in the soc arena, programmed through MAC 0's WHAL handle (a short
 *    arena leaves them unlaid, logged);
 *  - with the scheduler's rings, the transmit completion's status ring
 *    (wal_tx_send), whose reader is the completion DSR on "WLAN TAC0" (no
 *    room: logged, and the interrupt then hands the FES ring's space back
 *    itself);
 *  - wlan_tx_compl_isr installed as the routine of the transmit-completion
 *    interrupt (source 15), which then runs on that interrupt's own GSLI
 *    thread, with the WAL transmit context as the context registered for
 *    that source; the interrupt is then raised once in software with the
 *    request that its thread take its WLAN identity.
 *
 * Runs on the thread of the WMI init command, before any thread gets
 * signal 62; nothing here is locked.
 */
#pragma once

#include <cstdint>

#include "pcie_radio/wal/wal_thread_hdlrs.h"

/* The interrupt id of the transmit-completion interrupt. */
#define WAL_TX_COMPL_INTR 15u

/* The scheduler's rings the attach lays: entries of each command ring,
 * words of the FES status ring. */
#define WAL_HWSCH_RING_ENTRIES 32u
#define WAL_HWSCH_FES_WORDS 0x800u

struct wal_dev_attach_cfg {
    uint32_t pdev_count;   /* the device's MACs */
    uint32_t mac_base;     /* MAC 0's register window (0: no rules written) */
    uint32_t special_rate; /* the soc's special-rate option */
    uint32_t hwsch_rings;  /* non-zero: lay the scheduler's rings over MAC 0's handle */
};

/* Lays the device record and returns it (the pdev count capped at
 * WAL_RT_PDEVS). */
wal_dev_rec *wal_dev_attach(const wal_dev_attach_cfg *cfg);
/* The record of this WLAN start, null before its attach. */
wal_dev_rec *wal_dev_get(void);
/* Forgets the record (the pdev records' timers are disarmed first). */
void wal_dev_forget(void);
