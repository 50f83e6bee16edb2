/*
 * Packet routing of the receive path (wal_rx_offload.cpp): the host's
 * routing types installed as, or removed from, the receive classifier's
 * rules.  Callers: the pdev WMI handler on "WLAN BE".
 */
#pragma once

#include <cstdint>

#define WAL_RX_ROUTE_OP_DELETE 1u
#define WAL_RX_ROUTE_TYPES 20u

/* For each set bit 0-19 of bitmap (higher bits ignored): operation 1
 * deletes the type's rules, any other operation installs them with the
 * action wal_rx_route_action(ring, value) and the metadata type (2 bits).
 * Returns 0, or 1 for a pdev index the soc does not have. */
uint32_t wal_rx_offload_cfg(uint32_t pdev_idx, uint32_t bitmap, uint32_t op, uint32_t ring, uint32_t meta_type,
                            uint32_t value);
/* The action word: (ring x 8 + 6) in bits 0-7, bit 10, value in bits 16-31. */
uint32_t wal_rx_route_action(uint32_t ring, uint32_t value);
