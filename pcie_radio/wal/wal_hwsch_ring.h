/*
 * The WAL's set-up of the hardware scheduler's memory in the PCIe-radio
 * image: every command ring and the FES status ring with its head word
 * allocated from arena 3, their records filled and the scheduler told
 * where they lie; and the commands the transmit path posts, built with
 * their schedule ids.
 */
#pragma once

#include <cstdint>

#include "pcie_radio/whal/whal_hwsch.h"

/* Rings of entries entries (2 or more) and a FES ring of fes_words words;
 * 0, or -1 (the rings' records untouched from the first that failed) when
 * the sizes are unusable, the arena is short or memory has no bus
 * address. */
int wal_hwsch_ring_setup(whal_dev *dev, uint32_t entries, uint32_t fes_words);
/* cmd cleared and made a command of type (below WHAL_HWSCH_CMD_TYPES) for
 * queue with the next schedule id of kind and its TLV buffer at bus
 * address tlv_bus (0: none); returns the id (without its check value), or
 * 0xFFFFFFFF with cmd untouched for a bad type or queue. */
uint32_t wal_hwsch_cmd_build(whal_hwsch_cmd *cmd, whal_dev *dev, uint32_t queue, uint32_t type, uint32_t kind,
                             uint64_t tlv_bus = 0);
