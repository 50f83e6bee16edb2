/*
 * Files the PCIe-radio image offers the host through the firmware
 * service's file-save indication: the host pulls the data through the
 * writer the image hands over.
 */
#pragma once

#include <cstdint>

/* (buffer, out length, capacity): 1 while data remain, 0 at the end. */
typedef int (*plat_file_writer_fn)(char *buffer, uint32_t *out_len, uint32_t capacity);

#define PLAT_FILE_NAME_BYTES 16u

struct plat_file_pending {
    char name[PLAT_FILE_NAME_BYTES + 1];
    plat_file_writer_fn writer;
    uint32_t size;
    uint8_t pending;
};

/* Offers the file (name of at most 16 bytes, or null) once: 0, or 2 while
 * another offer is still pending. */
int plat_file_save_ind(const char *name, plat_file_writer_fn writer, uint32_t size);
/* The offer waiting for the host, or null. */
const plat_file_pending *plat_file_save_pending(void);
/* The host has pulled the file (or refused it): the next offer may come. */
void plat_file_save_done(void);

/* The firmware service's file transfer: the sender of a file fills it
 * before announcing the file (indication 0x41); the host's file data
 * requests (0x42) pull it segment by segment through the data callback:
 * (data area, out length, capacity, the callback itself, the next segment
 * id, the response's end byte) -> 1 while more data follow, 0 at the end. */
typedef int (*plat_file_data_fn)(uint8_t *data, uint32_t *out_len, uint32_t capacity, void *self, uint32_t next_seg,
                                 uint8_t *end);
struct plat_file_xfer {
    uint32_t active;
    plat_file_data_fn data_cb;
    uint32_t cur_seg;
    uint32_t file_id;
    uint32_t remaining;
};
extern plat_file_xfer plat_file_state;
