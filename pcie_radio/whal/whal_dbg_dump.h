/*
 * The PCIe-radio image's MAC debug capture at a crash: once per boot it
 * stops the beacon engine, marks the platform's dump object, reads the
 * debug buses of the MAC, the UMAC and the PHY into a capture table kept
 * for the crash dump, and records its stage and time stamps so a dump
 * shows how far it got.  Also the small operations the crash hooks use.
 */
#pragma once

#include <cstdint>

#include "pcie_radio/whal/whal_dev.h"

#define WHAL_DUMP_STAMPS 30u
#define WHAL_DUMP_MARKER 0xBABECAFEu
#define WHAL_DUMP_STAGE_LAST 13u
/* Polls of the platform's dump object before the marking goes on
 * without it. */
#define WHAL_DUMP_MARK_POLLS 1000u

/* The capture groups, in the order of their tables. */
enum whal_dump_group : uint32_t {
    WHAL_DUMP_BLOCK0,
    WHAL_DUMP_BLOCK1,
    WHAL_DUMP_BLOCK2,
    WHAL_DUMP_BLOCK3,
    WHAL_DUMP_BLOCK4,
    WHAL_DUMP_BLOCK5,
    WHAL_DUMP_BLOCK6,
    WHAL_DUMP_PHY_A,
    WHAL_DUMP_PHY_B,
    WHAL_DUMP_PHY_C,
    WHAL_DUMP_COMMON_D,
    WHAL_DUMP_COMMON_E,
    WHAL_DUMP_COMMON_F,
    WHAL_DUMP_COMMON_G,
    WHAL_DUMP_GROUPS
};
#define WHAL_DUMP_ROWS_MAX 81u

/* One captured row: the select written and, per MAC, the captured byte and
 * word (only MAC 0 is captured). */
struct whal_dump_row {
    uint32_t select;
    struct {
        uint8_t byte;
        uint8_t pad[3];
        uint32_t word;
    } mac[1];
};
struct whal_dump_capture {
    whal_dump_row row[WHAL_DUMP_GROUPS][WHAL_DUMP_ROWS_MAX];
    uint32_t rows[WHAL_DUMP_GROUPS]; /* rows captured per group */
    whal_dump_row phy_a_extra;
};

/* The progress record. */
struct whal_dump_progress {
    uint32_t stage;
    uint32_t start;
    uint32_t stamp[WHAL_DUMP_STAMPS];
    uint8_t index;
};

/* The platform's dump object: its marker and flag words. */
struct whal_dump_obj {
    uint32_t marker;
    uint32_t flag;
};
/* The platform parts the capture calls; null ones are skipped. */
struct whal_dump_platform {
    whal_dump_obj *(*dump_object)(void); /* null until the object exists */
    void (*beacon_ctrl)(uint32_t op);    /* the beacon engine's control */
    void (*umac_table_dump)(void);
    void (*radio_crash_dump)(void);
    void (*run_regdump)(void); /* every register-dump program */
    void (*save_tracer)(void);
    void (*dump_hook)(void);
};
#define WHAL_BEACON_CTRL_STOP 5u

/* Sets the platform parts and forgets the run-once bytes, the record, the
 * capture and the UMAC table's buffer (start-up, tests). */
void whal_dump_init(const whal_dump_platform *plat);

whal_dump_progress *whal_dump_progress_get(void);
const whal_dump_capture *whal_dump_capture_get(void);
/* Stores the low word of the cycle timer at the ring's index and advances
 * it (restarting at 0 after the last). */
void whal_dump_stamp(void);

void whal_mac_debug_dump(void);
/* Captures one MAC block (0-6; any other the 64-row block 0). */
void whal_mac_dbg_capture_block(whal_dev *dev, uint32_t block);
/* Captures one group (blocks through their own call); full picks group
 * F's 49 rows over its 4. */
void whal_mac_dbg_capture_group(uint32_t group, bool full);
void whal_beacon_stop_for_dump(void);
/* Once per boot: the dump object marked, waiting for it a bounded time. */
void whal_dump_mark_once(void);
void whal_dump_mark(void);
/* The three masked MAC-0 registers the snapshot keeps. */
struct whal_dump_snapshot {
    uint32_t r11014, r900c, ra034;
};
void whal_dump_regs_snapshot(void);
const whal_dump_snapshot *whal_dump_snapshot_get(void);

/* Copies the results of mac's register-dump program (MAC 0's: the MAC
 * program; none for another MAC) into buf of buf_words words, runs the
 * radio component's crash dump and writes WHAL_DUMP_COPY_END after the
 * copied words and, for MAC 0, WHAL_DUMP_COPY_FAR_BYTES further on.  Without
 * a buffer or a radio component it does nothing; a copy or an end word that
 * would not fit the buffer is cut to it or left out.  Returns the words
 * copied. */
#define WHAL_DUMP_COPY_END 0xCAFED00Du
#define WHAL_DUMP_COPY_FAR_BYTES 40960u
uint32_t whal_dump_copy_programs(uint32_t mac, uint32_t *buf, uint32_t buf_words);
/* The UMAC's six status words as 16-bit values, kept for the dump. */
void whal_dump_umac_status(void);
const uint16_t *whal_dump_umac_status_get(void);

/* The UMAC table's buffer (UMAC_TBL_ENTRIES x UMAC_TBL_WORDS words; null:
 * none) and its dump: each entry's number to the table's select, then its
 * first word masked to 23 bits and its 16 further words into the entry's
 * row.  Without a buffer nothing is read. */
void whal_umac_table_dump_buffer_set(uint32_t *buf);
void whal_umac_table_dump(void);
