/*
 * ZEPH message encoding: the table-driven codec between a service's message
 * structures and the TLVs that follow the 7-byte ZEPH header on the wire.
 *
 * An IDL service object describes each request, response and indication of
 * one service as a compact byte program of element descriptors; the two
 * interpreters here walk that program.  The objects and their tables are
 * constant data generated from the service's interface definition (the
 * generator is not part of the image); the codec keeps no state, so any
 * thread may call it.  What must never happen: a read or write outside the
 * TLV buffer, the output buffer or the message structure, whatever the
 * bytes on the wire say.  Every such case is an error code below.
 */
#pragma once

#include <cstddef>
#include <cstdint>

/* Negative results of the codec. */
enum {
    ZEPH_IDL_LIB_ERR_BUFFER_TOO_SMALL = -41, /* structure or output too small, < 3 bytes for a TLV header */
    ZEPH_IDL_LIB_ERR_ARRAY_TOO_LONG = -42,
    ZEPH_IDL_LIB_ERR_UNRECOGNIZED_MSG_ID = -43,
    ZEPH_IDL_LIB_ERR_DUPLICATE_TLV = -44,
    ZEPH_IDL_LIB_ERR_MALFORMED = -45,
    ZEPH_IDL_LIB_ERR_MISSING_TLV = -46,
    ZEPH_IDL_LIB_ERR_BAD_ARGUMENT = -47,
    ZEPH_IDL_LIB_ERR_VERSION = -48,
    ZEPH_IDL_LIB_ERR_UNKNOWN_TLV = -49,
    ZEPH_IDL_LIB_ERR_NEEDS_VERSION_5 = -50,
    ZEPH_IDL_LIB_ERR_RANGE_CHECK = -51,
};

enum { ZEPH_IDL_REQUEST = 0, ZEPH_IDL_RESPONSE = 1, ZEPH_IDL_INDICATION = 2 };

/* Range check of one element: its value in a zero-filled 8-byte buffer.
 * 0 accepts; -1 (decoding) writes the buffer back into the element; -2
 * (decoding) marks the enclosing optional TLV absent; a positive result is
 * returned as the error. */
typedef int32_t (*zeph_idl_range_fn)(uint8_t value[8]);

/* A structure type or a message: size of the in-memory structure and its
 * element program. */
struct zeph_idl_struct_entry {
    uint32_t size;
    const uint8_t *program;
};
static_assert(sizeof(zeph_idl_struct_entry) == 8, "type array entries are 8 bytes");

struct zeph_idl_type_table {
    uint16_t n_types;
    uint16_t n_msgs;
    uint8_t n_refs;
    uint8_t unused[3];
    const zeph_idl_struct_entry *types;
    const zeph_idl_struct_entry *msgs;
    /* Entry 0 is this table; further entries are tables of other interface
     * files whose types this one uses. */
    const zeph_idl_type_table *const *refs;
    const zeph_idl_range_fn *range_fns; /* null when the file has none */
};
static_assert(sizeof(zeph_idl_type_table) == 24, "type table header is 24 bytes");
static_assert(offsetof(zeph_idl_type_table, types) == 8 && offsetof(zeph_idl_type_table, msgs) == 12 &&
                  offsetof(zeph_idl_type_table, refs) == 16 &&
                  offsetof(zeph_idl_type_table, range_fns) == 20,
              "type table pointers at bytes 8, 12, 16 and 20");

/* Message list entry, sorted by message id.  The reference's bits 12-15
 * pick an entry of the type table's referenced tables, bits 0-11 a message
 * of that table. */
struct zeph_idl_msg_entry {
    uint16_t msg_id;
    uint16_t msg_ref;
    uint16_t max_len;
};
static_assert(sizeof(zeph_idl_msg_entry) == 6, "message list entries are 6 bytes");

struct zeph_idl_service_object {
    uint32_t library_version; /* 1 to 6 */
    uint32_t idl_version;     /* low 8 bits enter the instance word */
    uint32_t service_id;
    uint32_t max_msg_len;
    uint16_t n_req, n_resp, n_ind;
    uint16_t unused;
    const zeph_idl_msg_entry *req, *resp, *ind;
    const zeph_idl_type_table *types;
    uint32_t word10;                         /* versions 5 and 6 only */
    const zeph_idl_service_object *parent;   /* versions 5 and 6 only */
};
static_assert(sizeof(zeph_idl_service_object) == 48, "service object is 12 words");
static_assert(offsetof(zeph_idl_service_object, n_req) == 16 &&
                  offsetof(zeph_idl_service_object, req) == 24 &&
                  offsetof(zeph_idl_service_object, types) == 36 &&
                  offsetof(zeph_idl_service_object, parent) == 44,
              "service object layout");

/* Header byte of a TLV entry in a message program. */
#define ZEPH_IDL_TLV_LAST 0x80u
#define ZEPH_IDL_TLV_OPTIONAL 0x40u
/* The end byte of a structure-type program. */
#define ZEPH_IDL_STRUCT_END 0x20u

/* Element flags F. */
#define ZEPH_IDL_TYPE_MASK 0x7u
#define ZEPH_IDL_FLAGS_2ND_BYTE 0x8u
#define ZEPH_IDL_VAR_LEN 0x10u
#define ZEPH_IDL_SZ_IS_16 0x20u
#define ZEPH_IDL_ARRAY 0x40u
#define ZEPH_IDL_OFFSET_16 0x80u
#define ZEPH_IDL_UTF16_STRING 0x100u
#define ZEPH_IDL_OFFSET_24 0x200u
#define ZEPH_IDL_UNSIGNED 0x400u
#define ZEPH_IDL_ARRAY_FROM_LEN 0x800u
#define ZEPH_IDL_COUNT_ONLY 0x1000u
#define ZEPH_IDL_NO_COUNT_PREFIX 0x2000u
#define ZEPH_IDL_SZ_IS_32 0x4000u
#define ZEPH_IDL_FLAGS_3RD_BYTE 0x8000u
#define ZEPH_IDL_RANGE_CHECKED 0x400000u

enum {
    ZEPH_IDL_T_INT8 = 0,
    ZEPH_IDL_T_INT16 = 1,
    ZEPH_IDL_T_INT32 = 2,
    ZEPH_IDL_T_INT64 = 3,
    ZEPH_IDL_T_1_BYTE_ENUM = 4,
    ZEPH_IDL_T_2_BYTE_ENUM = 5,
    ZEPH_IDL_T_STRING = 6,
    ZEPH_IDL_T_STRUCT = 7,
};

int32_t zeph_idl_get_idl_version(const zeph_idl_service_object *obj, uint32_t *out);
int32_t zeph_idl_get_service_id(const zeph_idl_service_object *obj, uint32_t *out);
int32_t zeph_idl_get_max_service_len(const zeph_idl_service_object *obj, uint32_t *out);
int32_t zeph_idl_get_max_msg_len(const zeph_idl_service_object *obj, uint32_t msg_type,
                                 uint16_t msg_id, uint32_t *out);
int32_t zeph_idl_get_msg_struct_len(const zeph_idl_service_object *obj, uint32_t msg_type,
                                    uint16_t msg_id, uint32_t *out);
int32_t zeph_idl_get_max_struct_len(const zeph_idl_service_object *obj, uint32_t *out);
int32_t zeph_idl_get_parent(const zeph_idl_service_object *obj,
                            const zeph_idl_service_object **out);
int32_t zeph_idl_inherit(zeph_idl_service_object *obj, const zeph_idl_service_object *parent);
int32_t zeph_idl_get_word10(const zeph_idl_service_object *obj, uint32_t *out);

int32_t zeph_idl_encode(const zeph_idl_service_object *obj, uint32_t msg_type, uint16_t msg_id,
                        const void *c_struct, uint32_t c_struct_len, void *buf, uint32_t buf_len,
                        uint32_t *out_len);
int32_t zeph_idl_decode(const zeph_idl_service_object *obj, uint32_t msg_type, uint16_t msg_id,
                        const void *buf, uint32_t buf_len, void *c_struct, uint32_t c_struct_len);

/* The 7-byte result TLV every response carries: 0x02, length 4, result,
 * error (16 bits each, little-endian). */
int32_t zeph_idl_encode_resp_result(uint16_t result, uint16_t error, void *buf, uint32_t buf_len);
uint32_t zeph_idl_resp_result_len(void);
