/*
 * Device configuration properties (DevCfg): the build-time settings of
 * drivers and services, read by device id or by device name.
 *
 * A property set is a binary property directory plus side tables (struct
 * records, named devices).  The framework start (DALSYS_InitMod) calls
 * devcfg_list_create and then devcfg_register_image_props once, before any
 * reader.  A reader gets a handle for its device (dalprop_get_handle by id,
 * dalprop_get_handle_str by name) and then reads values with
 * dalprop_get_value by property name or number.
 *
 * Locking rule: none.  The list is built once before any reader; afterwards
 * the list and the property data are only read, from any thread.  Handles
 * and value pointers point into constant data and stay valid for the life
 * of the image.  The directory is input of the image's build, not trusted
 * code: every offset, index and length read from it is checked against the
 * directory's size and the table it indexes, so a bad directory gives -1,
 * never a stray read.
 */
#pragma once

#include <cstdint>

/* Types of entries in a property list (bits 24-31 of the entry word). */
enum {
    DALPROP_ATTR_TYPE_UINT32 = 0x02,
    DALPROP_ATTR_TYPE_BYTE_SEQ = 0x08,
    DALPROP_ATTR_TYPE_STRING_PTR = 0x11,
    DALPROP_ATTR_TYPE_STRUCT_PTR = 0x12,
    DALPROP_ATTR_TYPE_UINT32_SEQ_PTR = 0x14,
    DALPROP_ATTR_TYPE_BYTE_SEQ_PTR = 0x18,
};
/* Types of values handed out in dalprop_var. */
enum {
    DALPROP_VAL_TYPE_UINT32 = 0x02,
    DALPROP_VAL_TYPE_STRING = 0x10,
    DALPROP_VAL_TYPE_BYTES = 0x11,
    DALPROP_VAL_TYPE_WORDS = 0x12, /* uint32 sequences and struct records */
};

#define DALPROP_END_OF_LIST 0xFF00FF00u
#define DALPROP_NAMED_BIT 0x00800000u
#define DALPROP_KEY_MASK 0x007FFFFFu

/* Offsets of the directory header. */
enum {
    DALPROP_DIR_SIZE = 0,
    DALPROP_DIR_NAME_OFF = 4,
    DALPROP_DIR_STRING_OFF = 8,
    DALPROP_DIR_BYTE_OFF = 12,
    DALPROP_DIR_UINT32_OFF = 16,
    DALPROP_DIR_NUM_DEVICES = 20,
    DALPROP_DIR_DEVICES = 24, /* n x {device id, list offset} */
};

struct DALPROP_StructPtrType {
    uint32_t dwSize;
    const void *pStructPtr;
};
static_assert(sizeof(DALPROP_StructPtrType) == 8, "struct table entry");

struct DALProp_StringDevice {
    const char *pszName;
    uint32_t dwHash;
    uint32_t dwOffset; /* of its property list in the directory */
    uint32_t dwReserved;
    uint32_t dwNumCollision;
    const uint32_t *pdwCollisions; /* indices of same-hash devices */
};
static_assert(sizeof(DALProp_StringDevice) == 24, "string-device entry");

struct DALPROP_PropsInfo {
    const uint8_t *pDALPropsDir;
    const DALPROP_StructPtrType *struct_ptrs;
    uint32_t num_string_devices;
    const DALProp_StringDevice *string_devices;
};
static_assert(sizeof(DALPROP_PropsInfo) == 16, "property set record");

struct dalprop_handle {
    const DALPROP_PropsInfo *props; /* null after a failed lookup */
    uint32_t pbDevicePropsPos;      /* offset of the device's list */
};
static_assert(sizeof(dalprop_handle) == 8, "property handle");

struct dalprop_var {
    uint32_t dwType;
    uint32_t dwLen;
    union {
        uint32_t dwVal;
        const char *pszVal;
        const uint8_t *pbVal;
        const uint32_t *pdwVal;
        const void *pStruct;
    } Val;
};
static_assert(sizeof(dalprop_var) == 12, "property value");

/* One node of the registered sets. */
struct devcfg_node {
    const DALPROP_PropsInfo *props;
    uint32_t key;
    devcfg_node *next;
};
static_assert(sizeof(devcfg_node) == 12, "set-list node");

/* A row of the image's set table: sets with flag 0 are registered. */
struct devcfg_image_set {
    const char *name;
    const DALPROP_PropsInfo *props;
    uint32_t flag;
};

/* ---- this image's property data (devcfg_props.cpp) ------------------------ */

extern const DALPROP_PropsInfo devcfg_image_props;
extern const devcfg_image_set devcfg_image_sets[];
extern const uint32_t devcfg_image_set_count;
/* Size of the image's directory and number of its property names. */
extern const uint32_t devcfg_image_dir_size;
extern const uint32_t devcfg_image_name_count;

/* ---- set list ------------------------------------------------------------- */

void devcfg_list_create(void);
void devcfg_register_image_props(void);
devcfg_node *devcfg_list_append(const DALPROP_PropsInfo *props, uint32_t key);
devcfg_node *devcfg_list_prepend(const DALPROP_PropsInfo *props, uint32_t key);
devcfg_node *devcfg_node_new(const DALPROP_PropsInfo *props);
void devcfg_register_last_in_table(const uint32_t *table, uint32_t key);
const DALPROP_PropsInfo *devcfg_find_props(uint32_t key);
const DALPROP_StructPtrType *devcfg_struct_ptrs(const DALPROP_PropsInfo *props);

/* ---- lookups -------------------------------------------------------------- */

uint32_t dalprop_name_hash(const char *name);
int32_t dalprop_get_handle(uint32_t device_id, dalprop_handle *handle);
int32_t dalprop_get_handle_with_key(uint32_t device_id, dalprop_handle *handle, uint32_t key);
int32_t dalprop_get_handle_in_set(uint32_t device_id, const DALPROP_PropsInfo *props,
                                  dalprop_handle *handle);
int32_t dalprop_get_handle_str(const char *dev_name, dalprop_handle *handle);
/* The handle of a numbered device in whichever registered set holds it,
 * the sets searched in list order (an image's own sets included); 0, or -1
 * with the handle cleared. */
int32_t dalprop_get_value_by_id(uint32_t device_id, dalprop_handle *handle);
/* The same for a named device. */
int32_t dalprop_get_value_by_id(const char *dev_name, dalprop_handle *handle);
int32_t dalprop_get_handle_str_with_key(const char *dev_name, dalprop_handle *handle, uint32_t key);
int32_t dalprop_get_handle_str_in_set(const char *dev_name, dalprop_handle *handle,
                                      const DALPROP_PropsInfo *props);
int32_t dalprop_find_string_device(const char *dev_name, const DALProp_StringDevice **entry,
                                   const DALPROP_PropsInfo *props);
/* Reads one property by name, or by number when name is null. */
int32_t dalprop_get_value(const dalprop_handle *handle, const char *name, uint32_t number,
                          dalprop_var *var);
int32_t dalprop_version_redirect(uint32_t list_pos, const uint8_t *dir, uint32_t *pos_out);

/* The platform version halfword that selects a versioned list (0 unless
 * devcfg_read_platform_version ran), and the high half read beside it. */
extern uint16_t devcfg_platform_version;
extern uint16_t devcfg_platform_version_hi;
int32_t devcfg_read_platform_version(void);
