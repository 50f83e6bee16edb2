/*
 * The statistics producers of the PCIe-radio image (source htt_stats_tlv):
 * the producer table entries this image serves, each appending its TLVs
 * (header word: tag in bits 0-11, payload bytes in 12-23) to the upload
 * buffer and committing it.
 *
 * Served here: type 4, one TLV 0x25 {MAC id, time in microseconds} for the
 * lowest sub-item of the request's mask (mask 0, or more than 14 bits,
 * asks all 14): items 0-13 give the TLV and a commit with status 1; a
 * lowest item above 13 gives neither.  A request with the reset flag
 * uploads nothing and clears nothing.
 */
#pragma once

#include <cstdint>

#include "pcie_radio/platform/htt/htt_core.h"

#define HTT_STATS_TAG_ITEM_TIME 0x25u
#define HTT_STATS_ITEMS 14u

void htt_stats_type4(htt_stats_req *req);
/* Fills the image's producer table. */
void htt_stats_producers_register(void);
