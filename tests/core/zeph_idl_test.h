// A small test service for the ZEPH codec, written by hand the way the
// interface generator would write it: request 0x20 exercises every element
// kind, request 0x21 the range checks, response 0x20 the result TLV and
// indication 0x30 a fixed array.  Shared by the codec tests and the
// decoder's fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/zeph/zeph_idl.h"

namespace zeph_test {

struct pair {
    uint8_t x;
    uint8_t pad;
    uint16_t y;
};

struct req20 {
    uint32_t a;        // TLV 0x01, mandatory u32
    uint8_t b_valid;
    uint32_t b;        // TLV 0x10, 1-byte enum, sign-extended
    uint8_t c_valid;
    uint32_t c_len;
    uint16_t c[4];     // TLV 0x11, variable u16 array, at most 4
    uint8_t s_valid;
    char s[9];         // TLV 0x12, string of at most 8
    uint8_t u_valid;
    uint32_t u;        // TLV 0x13, 1-byte enum, unsigned
    uint8_t st_valid;
    uint32_t st_len;
    pair st[2];        // TLV 0x14, variable array of structures, at most 2
};
static_assert(offsetof(req20, b) == 8 && offsetof(req20, c_len) == 16 && offsetof(req20, c) == 20 &&
                  offsetof(req20, s_valid) == 28 && offsetof(req20, s) == 29 &&
                  offsetof(req20, u_valid) == 38 && offsetof(req20, u) == 40 &&
                  offsetof(req20, st_valid) == 44 && offsetof(req20, st_len) == 48 &&
                  offsetof(req20, st) == 52 && sizeof(req20) == 60,
              "offsets the program below names");

struct req21 {
    uint32_t m;       // TLV 0x01, mandatory, range checked
    uint8_t o_valid;
    uint32_t o;       // TLV 0x10, optional, range checked
};

struct resp20 {
    uint16_t result;  // TLV 0x02, the result structure
    uint16_t error;
    uint32_t v;       // TLV 0x03, mandatory
};

struct ind30 {
    uint8_t bytes[3]; // TLV 0x01, fixed array of 3
};

// Range check of request 0x21: 7 drops the TLV, 9 is error 5, 3 becomes 4.
inline int32_t range_check(uint8_t v[8])
{
    if (v[0] == 7)
        return -2;
    if (v[0] == 9)
        return 5;
    if (v[0] == 3) {
        v[0] = 4;
        return -1;
    }
    return 0;
}

inline const uint8_t k_pair_prog[] = {0x00, 0, 0x01, 2, ZEPH_IDL_STRUCT_END};
inline const uint8_t k_result_prog[] = {0x01, 0, 0x01, 2, ZEPH_IDL_STRUCT_END};

inline const uint8_t k_req20_prog[] = {
    0x01, 0x02, 0,                         // 0x01: u32 at 0
    0x44, 0x10, 0x04, 8,                   // 0x10: 1-byte enum at 8, flag 4 back
    0x48, 0x11, 0x51, 20, 4, 4,            // 0x11: u16 var array at 20, max 4, count 4 back
    0x41, 0x12, 0x56, 29, 8,               // 0x12: string at 29, max 8
    0x42, 0x13, 0x0C, 0x04, 40,            // 0x13: unsigned 1-byte enum at 40
    0xC8, 0x14, 0x57, 52, 2, 4, 0x00, 0x00 // 0x14 (last): struct array at 52, max 2, type 0
};
inline const uint8_t k_req21_prog[] = {
    0x01, 0x0A, 0x80, 0x40, 0, 0, 0, 0, 0,       // 0x01: range-checked u32 at 0
    0xC4, 0x10, 0x0A, 0x80, 0x40, 8, 0, 0, 0, 0, // 0x10 (last): range-checked u32 at 8
};
inline const uint8_t k_resp20_prog[] = {
    0x02, 0x07, 0, 0x01, 0x00, // 0x02: result structure (type 1)
    0x83, 0x02, 4,             // 0x03 (last): u32 at 4
};
inline const uint8_t k_ind30_prog[] = {0x81, 0x40, 0, 3};

inline const zeph_idl_struct_entry k_types[] = {
    {sizeof(pair), k_pair_prog},
    {4, k_result_prog},
};
inline const zeph_idl_struct_entry k_msgs[] = {
    {sizeof(req20), k_req20_prog},
    {sizeof(req21), k_req21_prog},
    {sizeof(resp20), k_resp20_prog},
    {sizeof(ind30), k_ind30_prog},
};
inline const zeph_idl_range_fn k_range_fns[] = {range_check};
// Entry 0 of the referenced tables is the table itself, which the codec
// never needs to look up; this file references no other.
inline const zeph_idl_type_table k_table = {2, 4, 1, {}, k_types, k_msgs, nullptr, k_range_fns};

inline const zeph_idl_msg_entry k_reqs[] = {{0x20, 0, 100}, {0x21, 1, 20}};
inline const zeph_idl_msg_entry k_resps[] = {{0x20, 2, 14}};
inline const zeph_idl_msg_entry k_inds[] = {{0x30, 3, 6}};

inline zeph_idl_service_object make_service(uint32_t version = 6)
{
    return zeph_idl_service_object{version, 2, 0x99, 120, 2, 1, 1, 0, k_reqs, k_resps, k_inds,
                                   &k_table, 1, nullptr};
}

}  // namespace zeph_test
