/*
 * Rate control by bandwidth class in the attached radio.
 *
 * Where the integrated rate control keeps one entry per bandwidth index,
 * this build keeps one per bandwidth class (wal_rate_ext.h): eleven
 * entries of rate flags, rate index and power, a mask of the classes that
 * hold a rate and the current (highest) class.  Every loop over classes
 * splits a class into its bandwidth index and punctured mode, writes both
 * into the entry's flags word (bits 21-26 cleared first) and looks the
 * rate up with the punctured mode.
 *
 * A punctured class gets a rate only for an EHT rate while the factory
 * test's static puncture configuration is active (static_punct_active);
 * otherwise only the unpunctured classes 0, 1, 3, 6 and 10 are filled.
 * The series list that the transmit descriptor code reads holds the
 * bandwidth index of each series' class, one byte for each of the eleven
 * possible series, then the count.
 *
 * Runs on the scheduler's thread for one schedule record at a time; pure
 * functions of the record and static_punct_active, no locks.  Classes,
 * bandwidths and codes are bounded before they index a table.
 */
#pragma once

#include <cstdint>

#include "ext_radio/wal/wal_rate_ext.h"

/* The per-class part of a rate schedule and its compacted series. */
struct wal_rc_class_sched {
    uint32_t series_rc_flags[BW_CLASS_CNT];
    uint16_t series_rix[BW_CLASS_CNT];
    uint8_t series_power[BW_CLASS_CNT];
    uint16_t series_mask;
    uint8_t series_count;
    uint32_t rc_flags[BW_CLASS_CNT];
    uint16_t rix[BW_CLASS_CNT];
    uint8_t power[BW_CLASS_CNT];
    uint16_t class_mask; /* bit c: class c holds a rate */
    uint32_t cur_class;  /* the highest class that holds one */
};

/* The bandwidth of each series in series order, then the count. */
struct wal_rc_class_series_list {
    uint8_t bw[BW_CLASS_CNT];
    uint8_t count;
};

/* The class of a series from its flags word (bits 21-23 bandwidth, 24-26
 * punctured mode); WAL_BW_CLASS_NONE for a bandwidth field above 4. */
uint32_t wal_rc_class_of_flags(uint32_t rc_flags);

/* Enters a rate for class c: the flags get the class's bandwidth and
 * punctured mode; the mask and current class follow.  No effect for a
 * class of 11 or more. */
void wal_rc_class_mark(wal_rc_class_sched *rs, uint32_t c, uint16_t rix, uint32_t rc_flags, uint8_t power);

/* Fills the classes from the unpunctured class of lo_bw to that of hi_bw
 * (at most 320 MHz) with rate_code's row, a punctured class only for an
 * EHT rate_code while static_punct_active is set; returns how many it
 * filled. */
uint32_t wal_rc_peer_sched_class_fill(wal_rc_class_sched *rs, uint16_t rate_code, uint32_t lo_bw, uint32_t hi_bw,
                                      uint32_t rc_flags, uint8_t power);

/* Copies each class that holds a rate, in class order, into the next
 * series slot, sets the series mask and count and writes each series'
 * bandwidth index into list (when given). */
void wal_rc_sched_series_compact(wal_rc_class_sched *rs, wal_rc_class_series_list *list);

/* Caps the rates of classes 0 to 6 (up to 160 MHz) at nss_cap streams (1
 * or 2) and mcs_cap; the 320 MHz classes are not touched.  1 when a rate
 * changed. */
uint32_t wal_rc_peer_rate_cap_apply(wal_rc_class_sched *rs, uint32_t nss_cap, uint32_t mcs_cap);

/* A fixed EHT rate code at class c: MCS 14 and 15 take one stream, and MCS
 * 14 (the duplicated mode) falls back to MCS 0 on class 2 or below or on a
 * punctured class.  Other codes come back unchanged. */
uint16_t wal_rc_eht_fixed_code_adjust(uint32_t c, uint16_t rate_code);
