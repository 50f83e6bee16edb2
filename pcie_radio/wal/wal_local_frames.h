/*
 * The local frames of the PCIe-radio image (source wal_local_frames): the
 * descriptors of the frames the firmware makes itself, in one pool taken
 * from the soc arena at each WLAN main init.  A frame's descriptor is taken
 * with wal_local_frame_alloc and given back with wal_local_frame_free.
 *
 * Locking rule: the free list changes only under its mutex; any thread
 * takes and gives back.
 */
#pragma once

#include <cstdint>

#define WAL_LOCAL_FRAMES 32u

struct lframe_desc {
    lframe_desc *next;
    uint8_t *frame;
    uint16_t len;
    uint8_t vdev_id;
    uint8_t in_use;
};

/* Takes the pool and puts every descriptor on the free list. */
void wal_local_frames_init(void);
/* A free descriptor, or null when none is left (or before the init). */
lframe_desc *wal_local_frame_alloc(void);
/* Gives a taken descriptor back; null, one of no pool or one already free
 * changes nothing. */
void wal_local_frame_free(lframe_desc *d);
uint32_t wal_local_frames_free_count(void);
