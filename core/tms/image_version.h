/*
 * The build's identification records and the image's entry in the shared
 * image-version table.  Each record has the form key "=" value.
 *
 * The table is shared-memory item 469 of 4096 bytes: 32 entries of 128
 * bytes, one per image of the system-on-chip, read by the other processors
 * and the host's tools.  Entry layout (bytes):
 *   0  2  index as two ASCII digits      2  1  ':'
 *   3 72  image version                 75 20  image variant
 *  95  1  ':'                           96 32  OEM image version
 * Each string field is terminated within its size.
 */
#pragma once

#include <cstdint>

extern const char image_version_string[];
extern const char image_variant_string[];
extern const char oem_image_version_string[];
extern const char image_build_uuid_string[];

#define IMAGE_VERSION_SMEM_ITEM 469
#define IMAGE_VERSION_TABLE_SIZE 4096
#define IMAGE_VERSION_ENTRY_SIZE 128
#define IMAGE_VERSION_MAX_ENTRIES 32
#define IMAGE_VERSION_OWN_INDEX 12

#define IMAGE_VERSION_NAME_OFF 3
#define IMAGE_VERSION_NAME_SIZE 72
#define IMAGE_VERSION_VARIANT_OFF 75
#define IMAGE_VERSION_VARIANT_SIZE 20
#define IMAGE_VERSION_OEM_COLON_OFF 95
#define IMAGE_VERSION_OEM_OFF 96
#define IMAGE_VERSION_OEM_SIZE 32
static_assert(IMAGE_VERSION_NAME_OFF + IMAGE_VERSION_NAME_SIZE == IMAGE_VERSION_VARIANT_OFF, "entry layout");
static_assert(IMAGE_VERSION_VARIANT_OFF + IMAGE_VERSION_VARIANT_SIZE == IMAGE_VERSION_OEM_COLON_OFF, "entry layout");
static_assert(IMAGE_VERSION_OEM_OFF + IMAGE_VERSION_OEM_SIZE == IMAGE_VERSION_ENTRY_SIZE, "entry layout");
static_assert(IMAGE_VERSION_ENTRY_SIZE * IMAGE_VERSION_MAX_ENTRIES == IMAGE_VERSION_TABLE_SIZE, "table layout");

enum {
    IMAGE_VERSION_SUCCESS = 0,
    IMAGE_VERSION_ERR_ALLOC = 2,     /* the item cannot be allocated */
    IMAGE_VERSION_ERR_NO_ITEM = 3,   /* the item is not present */
    IMAGE_VERSION_ERR_SIZE = 4,      /* the item is not 4096 bytes */
    IMAGE_VERSION_ERR_INDEX = 5,     /* index above 31 */
};

#define IMAGE_BUILD_ID_SIZE 128
/* The build-identifier record, copied by image_build_id_copy. */
extern char image_build_id[IMAGE_BUILD_ID_SIZE];

/* Allocates item 469 and clears it: 0, or IMAGE_VERSION_ERR_ALLOC. */
int image_version_table_init(void);
/* Writes this image's entry at index: 0 or an IMAGE_VERSION_ERR_* code;
 * nothing is written on error. */
int image_version_record_set(uint32_t index);
/* Copies the value of a key "=" value record (the whole record when it has
 * no '=') into dst: at most size - 1 characters, always terminated. */
void image_version_field_copy(char *dst, uint32_t size, const char *record);

/* Init group 0: this image's entry (index 12) in the image-version table. */
void image_version_set_own(void);
/* Init group 0: copies the build-identifier record to its global. */
void image_build_id_copy(void);
