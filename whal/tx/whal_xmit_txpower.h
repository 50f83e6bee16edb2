/*
 * The per-MAC transmit configuration words the descriptor fillers read.
 *
 * The words belong to the pdev (the factory-test commands set them), so
 * the WAL keeps them and registers its reader at the pdev attach; the
 * fillers ask through whal_xmit_txpower_cfg.  Until a reader is
 * registered every word reads 0, as it does outside the factory-test
 * mode.  Registered on "WLAN BE" during the attach, before any descriptor
 * is filled; read on the transmit threads.
 */
#pragma once

#include <cstdint>

/* One of the MAC's transmit configuration words by selector (the WAL's
 * wlan_pdev_get_txpower_cfg). */
typedef uint32_t (*whal_xmit_txpower_cfg_fn)(uint32_t mac_id, uint32_t sel);

/* Registers the reader (null: none, every word reads 0). */
void whal_xmit_txpower_cfg_register(whal_xmit_txpower_cfg_fn fn);
/* The registered reader, or null. */
whal_xmit_txpower_cfg_fn whal_xmit_txpower_cfg_reader(void);
/* The word of mac_id at selector sel, 0 without a reader. */
uint32_t whal_xmit_txpower_cfg(uint32_t mac_id, uint32_t sel);
