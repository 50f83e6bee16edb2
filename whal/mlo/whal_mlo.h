/*
 * Multi-link register set-up and small MAC controls: the hardware link ids
 * of this chip and its partners in the link registers, the pulse of the
 * rings shared with partner chips, the chip capability query, the
 * microsecond timer load, the transmit option bit and the EMLSR hook.
 *
 * whal_link_regs_init runs once from whal_attach (after the handles and
 * the ring tables exist); whal_link_ids_update from the factory-test
 * thread; the ring pulse from the panic, multi-link reset and WAL
 * multi-link paths, serialised by its own mutex; the others from any WLAN
 * thread.
 */
#pragma once

#include <cstdint>

#include "chips/int/regs.h"
#include "kora/kora.h"

struct whal_dev;

/* Link registers (absolute). */
#define WHAL_LINK_IDS_REG UMAC_INTR_LINK_IDS_REG     /* 3-bit ids: own (2 slots), partner 1 (2), partner 2 (2) */
#define WHAL_LINK_FLAGS_REG UMAC_INTR_LINK_FLAGS_REG /* bits 0-5: the flags of those six slots */
#define WHAL_LINK_OWN0_REG TQM_LINK_OWN0_REG
#define WHAL_LINK_OWN1_REG TQM_LINK_OWN1_REG
#define WHAL_LINK_GROUP_REG TQM_LINK_GROUP_REG
#define WHAL_LINK_GROUP1_REG WBM_LINK_GROUP1_REG
#define WHAL_LINK_CLK_REG SOC_CFG_LINK_CLK_REG
#define WHAL_LINK_MAC_IDS_REG DMAC_LINK_MAC_IDS_REG
/* Chip capability fuses. */
#define WHAL_CHIP_CAP_A 0xA00A0040u
#define WHAL_CHIP_CAP_B 0xA00A0048u
/* Microsecond timer: setting and load bit 12, load value. */
#define WHAL_USEC_TIMER_CTRL USEC_TIMER_BASE
#define WHAL_USEC_TIMER_LOAD USEC_TIMER_LOAD

/* Shared-ring tables: table A is ring-table slots 34-41, table B
 * second-table slots 3-6. */
#define WHAL_MLO_RING_TBL_A_FIRST 34u
#define WHAL_MLO_RING_TBL_B_FIRST 3u

/* Logs dev_id's low byte and enable; nothing else. */
void WhalEmlsrConfig(uint32_t dev_id, uint32_t enable);
/* With both multi-link configuration bytes set: under the shared-ring
 * mutex, bit 15 of the control register of every present shared ring
 * whose mlo_flag is set is set and cleared, in the fixed order. */
void whal_mlo_ring_pulse(void);
/* The link id table (first valid link of each group) and the shared-ring
 * mutex. */
void whal_mlo_lock_init(void);
/* The link id of group g (0-3) that whal_mlo_lock_init stored. */
int8_t whal_mlo_link_id_of_group(uint32_t g);
/* At attach: link ids of the current group, the MAC id fields, MAC 0's
 * link register and lock record, and the two global state mutexes. */
void whal_link_regs_init(void);
/* Re-programs every link register for the current group. */
void whal_link_ids_update(whal_dev *dev);
/* Chip capability sel 0-7 into *out: 0, or -1 with *out untouched. */
int32_t whal_get_chip_cap(uint32_t sel, uint32_t *out);
/* Loads the low word of the system microsecond time into the
 * microsecond timer. */
void whal_sync_usec_timer(void);
/* Handle flag bit 2 and bit 1 of MAC register 0x9224 = on. */
void whal_xmit_opt_mode_set(whal_dev *dev, uint32_t on);

/* MAC 0's link lock record (null before attach). */
struct whal_link_lock {
    kora_mutex_t mutex;
};
whal_link_lock *whal_link_lock_get(uint32_t mac_id);
/* The WHAL global state mutex and the mutex of the second guarded state
 * word, created by whal_link_regs_init. */
kora_mutex_t *whal_global_state_mutex(void);
kora_mutex_t *whal_state_word2_mutex(void);
/* The shared-ring mutex (whal_mlo_lock_init), which the ring pulses of
 * every chip take; recursive. */
kora_mutex_t *whal_mlo_shared_ring_mutex(void);
