// The firmware service's codec tables: every message against its maximum
// encoded length, golden bytes for a few messages, decode errors, and the
// service object's words and lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "core/zeph/zeph_idl.h"
#include "platform/service/wlfw_service_v01.h"
#include "tests/support/byte_cat.h"

namespace {

using bytes = std::vector<uint8_t>;

// Shorthand for the service object under test; the tests below reach the lists, type tables and
// codec calls through it.
const zeph_idl_service_object *svc()
{
    return wlfw_get_service_object_v01();
}

// The maximum encoded length of every message, as the interface defines it.
struct max_row {
    // Doubles as an index into the name table of row_name, so the three kinds have to be 0, 1 and
    // 2 in the order request, response, indication.
    uint32_t kind;
    uint16_t id;
    uint16_t max;
};
constexpr uint32_t R = ZEPH_IDL_REQUEST, A = ZEPH_IDL_RESPONSE, I = ZEPH_IDL_INDICATION;
// A maximum counts the TLV headers of 3 bytes (type and 16-bit length) as well as the values.
// Indication 0x35 shows it: 3 header bytes, 1 count byte and 52 segments of 35 bytes give 1824, a
// segment being size 4, type 4, config count 1 and two configs of 13. Request 0x36 is 3 + 1 + 52 *
// 17 = 888. A response with nothing but its result is 3 + 4 = 7, and a message without TLVs is 0.
const max_row k_max_rows[] = {
    {R, 0x20, 90}, {A, 0x20, 18}, {I, 0x21, 0}, {R, 0x22, 22}, {A, 0x22, 7}, {R, 0x23, 1110},
    {A, 0x23, 7}, {R, 0x24, 0}, {A, 0x24, 1171}, {R, 0x25, 6182}, {A, 0x25, 18}, {R, 0x26, 43},
    {A, 0x26, 7}, {R, 0x27, 6185}, {A, 0x27, 7}, {I, 0x28, 21}, {R, 0x29, 14}, {A, 0x29, 6188},
    {I, 0x2A, 21}, {I, 0x2B, 12}, {I, 0x2C, 21}, {R, 0x2D, 18}, {A, 0x2D, 37}, {R, 0x2E, 0},
    {A, 0x2E, 7}, {R, 0x2F, 4}, {A, 0x2F, 7}, {R, 0x30, 21}, {A, 0x30, 6156}, {R, 0x31, 6163},
    {A, 0x31, 7}, {R, 0x32, 11}, {A, 0x32, 7}, {R, 0x33, 9}, {A, 0x33, 7}, {R, 0x34, 581},
    {A, 0x34, 7}, {I, 0x35, 1824}, {R, 0x36, 888}, {A, 0x36, 171}, {I, 0x37, 0}, {I, 0x38, 23},
    {I, 0x39, 144}, {R, 0x3A, 0}, {A, 0x3A, 7}, {R, 0x3B, 11}, {A, 0x3B, 29}, {R, 0x3C, 18},
    {A, 0x3C, 7}, {I, 0x3D, 4}, {I, 0x3E, 11}, {I, 0x3F, 1824}, {R, 0x40, 892}, {A, 0x40, 7},
    {I, 0x41, 921}, {R, 0x42, 7}, {A, 0x42, 6174}, {R, 0x43, 4}, {A, 0x43, 7}, {R, 0x44, 6167},
    {A, 0x44, 7}, {R, 0x45, 25}, {A, 0x45, 7}, {I, 0x46, 888}, {R, 0x47, 0}, {A, 0x47, 18},
    {R, 0x48, 11}, {A, 0x48, 7}, {R, 0x49, 296}, {A, 0x49, 7}, {R, 0x4A, 6153}, {A, 0x4A, 7},
    {I, 0x4B, 6164}, {R, 0x4C, 0}, {A, 0x4C, 43}, {I, 0x4D, 29}, {R, 0x4E, 14}, {A, 0x4E, 7},
    {R, 0x4F, 7}, {A, 0x4F, 7}, {R, 0x50, 7}, {A, 0x50, 7}, {R, 0x58, 7}, {A, 0x58, 7},
    {I, 0x51, 35}, {I, 0x52, 0}, {R, 0x53, 7}, {A, 0x53, 7}, {R, 0x59, 7}, {A, 0x59, 7},
    {R, 0x5D, 7}, {A, 0x5D, 7}, {R, 0x5E, 7}, {A, 0x5E, 7}, {I, 0x54, 387}, {R, 0x55, 4},
    {A, 0x55, 7}, {R, 0x56, 6174}, {A, 0x56, 7}, {R, 0x57, 0}, {A, 0x57, 29}, {R, 0x5A, 18},
    {A, 0x5A, 7}, {R, 0x60, 18}, {A, 0x60, 7}, {R, 0x5B, 25}, {A, 0x5B, 7}, {I, 0x5C, 7},
    {R, 0x5F, 122}, {A, 0x5F, 7},
};

// ---- a filler that walks a message's program ------------------------------------
// It sets every optional TLV's valid flag, every variable array's count to
// its maximum, every string to its maximum length, and gives every wire
// byte a nonzero value (below 0x80, so that sign extension of 1- and 2-byte
// values cannot change the slot).  Bytes that never reach the wire stay 0,
// so a decode of the encoding must give back the same bytes.

struct desc {
    // One decoded element descriptor. off is the place of the data in the enclosing struct, max
    // the array or string capacity, and count_dist the number of bytes from the data back to its
    // element count. type_idx and ref are filled in for struct elements only and select a type and
    // the table it lives in.
    uint32_t flags = 0, off = 0, max = 0, count_dist = 0, type_idx = 0, ref = 0;
};

// Reads one descriptor and returns the position just after it. Descriptors have no length field,
// so the flags alone decide how many bytes follow; one optional part read wrongly would shift the
// reading of everything behind it.
const uint8_t *parse(const uint8_t *p, desc &d)
{
    // The same desc may be reused by a caller, so parts absent from this descriptor must go back
    // to 0.
    d = desc{};
    d.flags = *p++;
    // The second and third flag bytes are merged in at bits 8 and 16. The test for a third byte
    // uses the merged word and is reached only when a second byte exists.
    if (d.flags & ZEPH_IDL_FLAGS_2ND_BYTE) {
        d.flags |= (uint32_t)*p++ << 8;
        if (d.flags & ZEPH_IDL_FLAGS_3RD_BYTE)
            d.flags |= (uint32_t)*p++ << 16;
    }
    // Offsets past 255 need the two-byte, low-byte-first form; the value at offset 1172 of the
    // capability answer is one of them.
    if (d.flags & ZEPH_IDL_OFFSET_16) {
        d.off = p[0] | p[1] << 8;
        p += 2;
    } else {
        d.off = *p++;
    }
    // The array bound follows the offset and has its own width flag, independent of the offset's
    // width.
    if (d.flags & ZEPH_IDL_ARRAY) {
        if (d.flags & ZEPH_IDL_SZ_IS_16) {
            d.max = p[0] | p[1] << 8;
            p += 2;
        } else {
            d.max = *p++;
        }
    }
    // A variable-length string has no separate count member, since its terminator marks the end.
    // Its descriptor therefore carries no distance byte, and taking one here would swallow the
    // start of the next descriptor.
    uint32_t type = d.flags & ZEPH_IDL_TYPE_MASK;
    if ((d.flags & ZEPH_IDL_VAR_LEN) && type != ZEPH_IDL_T_STRING)
        d.count_dist = *p++;
    // Two bytes pack a 12-bit type index and a 4-bit table number: the first byte is the low part
    // of the index, the high nibble of the second its upper four bits, the low nibble the table.
    // The bytes 00 01 thus mean type 0 of table 1.
    if (type == ZEPH_IDL_T_STRUCT) {
        d.type_idx = p[0] | (p[1] >> 4) << 8;
        d.ref = p[1] & 0xF;
        p += 2;
    }
    return p;
}

// Recursive walk over the same programs the codec runs: fill_message handles the TLV level, fill
// one element, and fill_struct the members of a nested struct, which calls fill again.
struct filler {
    const zeph_idl_type_table *tt;
    // Running state of value(). A fresh filler starts again at 1, so the contents of a message
    // don't depend on which tests ran before.
    uint8_t next = 1;

    // Steps through 1 to 127 and wraps from 127 to 1, so 0 is never produced. The first call
    // returns 2, because next starts at 1 and is advanced before it is returned.
    uint8_t value() { return next = (uint8_t)(next % 0x7F + 1); }

    // Table number 0 means the table the filler was given; other numbers go through that table's
    // reference list.
    const zeph_idl_struct_entry &type_of(const desc &d)
    {
        const zeph_idl_type_table *t = d.ref == 0 ? tt : tt->refs[d.ref];
        return t->types[d.type_idx];
    }

    // A struct program is a plain run of descriptors without TLV headers, closed by an end marker
    // in the place of a flags byte. The marker has to be tested before parse, which would take it
    // for flags.
    void fill_struct(const zeph_idl_struct_entry &st, uint8_t *addr)
    {
        const uint8_t *p = st.program;
        while (*p != ZEPH_IDL_STRUCT_END) {
            desc d;
            p = parse(p, d);
            fill(d, addr + d.off);
        }
    }

    // addr is the address of the element's data, not of its count or valid flag. The count is
    // found backwards from it, and the valid flag is set by fill_message.
    void fill(const desc &d, uint8_t *addr)
    {
        uint32_t type = d.flags & ZEPH_IDL_TYPE_MASK;
        // A string of max characters needs max + 1 bytes in the struct, the last one for the
        // terminator.
        if (type == ZEPH_IDL_T_STRING) {
            for (uint32_t i = 0; i < d.max; i++)
                addr[i] = (uint8_t)('a' + i % 26);
            addr[d.max] = 0;
            return;
        }
        // A fixed array has n equal to max but no count member to write. For a variable one the
        // count is a 32-bit word in front of the data: in request 0x36 the count is at 0 and the
        // rows start at 8, so the distance is 8, the gap being alignment for the 64-bit address.
        uint32_t n = (d.flags & ZEPH_IDL_ARRAY) ? d.max : 1;
        if (d.flags & ZEPH_IDL_VAR_LEN)
            memcpy(addr - d.count_dist, &n, 4);
        // Sizes indexed by the type code. Codes 4 and 5 take 4 bytes in memory but 1 and 2 on the
        // wire. Strings have returned by now and structs take their size from the type table, so
        // neither kind indexes these arrays.
        static const uint32_t k_mem[] = {1, 2, 4, 8, 4, 4};
        static const uint32_t k_wire[] = {1, 2, 4, 8, 1, 2};
        // The stride for structs is the in-memory size including tail padding, not the sum of the
        // members.
        uint32_t unit = type == ZEPH_IDL_T_STRUCT ? type_of(d).size : k_mem[type];
        for (uint32_t i = 0; i < n; i++) {
            uint8_t *e = addr + i * unit;
            if (type == ZEPH_IDL_T_STRUCT) {
                fill_struct(type_of(d), e);
                continue;
            }
            // Only the low wire bytes are set, which on a little-endian host are the first ones.
            // The upper bytes of codes 4 and 5 stay 0, because the codec could not carry them and
            // the round trip would lose them.
            for (uint32_t b = 0; b < k_wire[type]; b++)
                e[b] = value();
        }
    }

    // Walks the TLVs of a message. There is no end marker at this level; the loop stops after the
    // TLV whose header has the last bit, so a message without TLVs, which has a null program, must
    // not be passed in.
    void fill_message(const uint8_t *p, uint8_t *base)
    {
        for (;;) {
            // The header byte holds the optional and last bits, and in its low four bits the
            // distance from the data back to the valid flag.
            uint8_t h = *p++;
            if (h & ZEPH_IDL_TLV_OPTIONAL)
                p++;  // the type
            desc d;
            p = parse(p, d);
            // For an optional variable array the distance spans the count too. In response 0x36
            // the flag is at 8, the count at 12 and the rows at 16, so 16 - 8 leads back to the
            // flag.
            if (h & ZEPH_IDL_TLV_OPTIONAL)
                base[d.off - (h & 0xF)] = 1;
            fill(d, base + d.off);
            if (h & ZEPH_IDL_TLV_LAST)
                return;
        }
    }
};

// The message description of a list entry, as the codec finds it.
const zeph_idl_struct_entry *find_msg(uint32_t kind, uint16_t id)
{
    // Picks the list by kind and scans it linearly; an id that isn't listed gives nullptr.
    const zeph_idl_msg_entry *list = kind == R ? svc()->req : kind == A ? svc()->resp : svc()->ind;
    uint32_t n = kind == R ? svc()->n_req : kind == A ? svc()->n_resp : svc()->n_ind;
    for (uint32_t i = 0; i < n; i++) {
        if (list[i].msg_id != id)
            continue;
        const zeph_idl_type_table *t = svc()->types;
        // The top four bits of msg_ref are the table number and the low twelve the message index,
        // so 0x1002 is message 2 of table 1. Number 0 stays in the service's own table.
        if (list[i].msg_ref >> 12)
            t = t->refs[list[i].msg_ref >> 12];
        return &t->msgs[list[i].msg_ref & 0xFFF];
    }
    return nullptr;
}

class wlfw_max_message : public ::testing::TestWithParam<max_row> {};

// Ties three sources together for one message: the expected maximum, the maximum the codec
// reports, and the length produced by encoding a completely filled struct. It then decodes that
// encoding and compares the whole struct.
TEST_P(wlfw_max_message, full_structure_encodes_to_its_maximum_and_back)
{
    const max_row &row = GetParam();
    uint32_t len = 0;
    ASSERT_EQ(zeph_idl_get_max_msg_len(svc(), row.kind, row.id, &len), 0);
    EXPECT_EQ(len, row.max);
    const zeph_idl_struct_entry *msg = find_msg(row.kind, row.id);
    ASSERT_NE(msg, nullptr);
    ASSERT_EQ(zeph_idl_get_msg_struct_len(svc(), row.kind, row.id, &len), 0);
    EXPECT_EQ(len, msg->size);

    // Starting from zeros matters for the comparison at the end, where padding and the unused
    // upper bytes of narrow values are compared as well.
    bytes full(msg->size, 0);
    // A null program marks a message without TLVs; the filler would dereference it, and its
    // maximum can only be 0.
    if (msg->program != nullptr)
        filler{svc()->types}.fill_message(msg->program, full.data());
    else
        EXPECT_EQ(row.max, 0u);

    // The 64 spare bytes let an encoding longer than the expected maximum succeed and show up as a
    // wrong length, instead of ending in an error for lack of room.
    bytes wire(row.max + 64, 0xEE);
    uint32_t out = 0;
    ASSERT_EQ(zeph_idl_encode(svc(), row.kind, row.id, full.data(), full.size(), wire.data(), wire.size(),
                              &out),
              0);
    EXPECT_EQ(out, row.max);

    // The 0xCC pattern makes any byte the decoder leaves untouched differ from full, so the
    // decoder has to clear padding and unused space too.
    bytes back(msg->size, 0xCC);
    ASSERT_EQ(zeph_idl_decode(svc(), row.kind, row.id, wire.data(), out, back.data(), back.size()), 0);
    EXPECT_EQ(back, full);

    // The maximum is a bound the encoder cannot exceed: one byte less of
    // room fails, never writes past it.
    if (row.max > 0) {
        bytes tight(row.max - 1);
        EXPECT_LT(zeph_idl_encode(svc(), row.kind, row.id, full.data(), full.size(), tight.data(), tight.size(),
                                  &out),
                  0);
    }
}

// Builds names such as req_20 or ind_4B. googletest wants parameter names that are unique and made
// of letters, digits and underscores, so the same kind and id cannot appear in two rows.
std::string row_name(const ::testing::TestParamInfo<max_row> &info)
{
    static const char *k_kind[] = {"req", "resp", "ind"};
    char b[32];
    snprintf(b, sizeof(b), "%s_%02X", k_kind[info.param.kind], info.param.id);
    return b;
}

INSTANTIATE_TEST_SUITE_P(all, wlfw_max_message, ::testing::ValuesIn(k_max_rows), row_name);

TEST(wlfw_service, every_listed_message_has_a_maximum_row)
{
    // 110 is the sum of the service's 45 requests, 45 responses and 20 indications. With the row
    // count fixed and the loop below finding a row for each listed message, a new message has to
    // be added to the table as well.
    EXPECT_EQ(sizeof(k_max_rows) / sizeof(k_max_rows[0]), 110u);
    for (uint32_t kind = R; kind <= I; kind++) {
        const zeph_idl_msg_entry *list = kind == R ? svc()->req : kind == A ? svc()->resp : svc()->ind;
        uint32_t n = kind == R ? svc()->n_req : kind == A ? svc()->n_resp : svc()->n_ind;
        for (uint32_t i = 0; i < n; i++) {
            bool found = false;
            for (const max_row &r : k_max_rows)
                found |= r.kind == kind && r.id == list[i].msg_id;
            EXPECT_TRUE(found) << "kind " << kind << " id 0x" << std::hex << list[i].msg_id;
        }
    }
}

// ---- golden bytes ------------------------------------------------------------------------

template <typename T>
bytes image(const std::function<void(T &)> &set)
{
    // The result is compared byte for byte with decoder output, so the buffer starts zeroed,
    // padding included. The struct is built inside the vector's storage and its destructor is
    // never run, so T has to be a plain record that owns nothing.
    bytes b(sizeof(T), 0);
    T *m = new (b.data()) T;
    set(*m);
    return b;
}

// Shared by golden_cases and record_cases. structure is the complete in-memory message, and its
// size is also the struct length handed to the codec.
struct golden {
    const char *name;
    uint32_t kind;
    uint16_t id;
    bytes structure;
    bytes wire;
};

std::vector<golden> golden_cases()
{
    std::vector<golden> g;
    // Both TLVs here are optional and are sent because their valid flags are set. Values go out
    // low byte first: 0x444D4F4E becomes 4E 4F 4D 44.
    g.push_back({"register with fw ready and unique id", R, 0x20,
                 image<wlfw_ind_register_req_msg>([](auto &m) {
                     m.fw_ready_enable_valid = 1;
                     m.fw_ready_enable = 1;
                     m.client_id_valid = 1;
                     m.client_id = 0x444D4F4E;
                 }),
                 {0x10, 0x01, 0x00, 0x01, 0x15, 0x04, 0x00, 0x4E, 0x4F, 0x4D, 0x44}});
    g.push_back({"mode 0 with hw_debug", R, 0x22,
                 image<wlfw_wlan_mode_req_msg>([](auto &m) {
                     // mode is mandatory and has no valid flag, so its value 0 still takes a full
                     // 7-byte TLV.
                     m.mode = 0;
                     m.hw_debug_valid = 1;
                     m.hw_debug = 1;
                 }),
                 {0x01, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x01, 0x00, 0x01}});
    g.push_back({"capability with firmware version", A, 0x24,
                 image<wlfw_cap_resp_msg>([](auto &m) {
                     m.fw_version_info_valid = 1;
                     m.fw_version_info.fw_version = 0x140C864B;
                     // Copies the terminator as well, but the wire doesn't carry it. Inside a
                     // struct a string is preceded by a length byte, here 4, which makes the TLV 4
                     // + 1 + 4 = 9 bytes long.
                     memcpy(m.fw_version_info.fw_build_timestamp, "text", 5);
                 }),
                 {0x02, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00,  // result success
                  0x13, 0x09, 0x00, 0x4B, 0x86, 0x0C, 0x14, 0x04, 't', 'e', 'x', 't'}});
    g.push_back({"memory request with two entries", I, 0x35,
                 image<wlfw_request_mem_ind_msg>([](auto &m) {
                     // The TLV length of 32 is 1 count byte, 9 bytes for the entry without
                     // configs, and 9 + 13 for the entry with one. Unused array slots are not
                     // sent.
                     m.mem_seg_len = 2;
                     m.mem_seg[0].size = 0x400000;
                     m.mem_seg[0].type = 4;
                     m.mem_seg[1].size = 0x2000;
                     m.mem_seg[1].type = 10;
                     m.mem_seg[1].mem_cfg_len = 1;
                     m.mem_seg[1].mem_cfg[0].offset = 0x1122334455667788ull;
                     m.mem_seg[1].mem_cfg[0].size = 0x100;
                     m.mem_seg[1].mem_cfg[0].secure_flag = 1;
                 }),
                 {0x01, 0x20, 0x00, 0x02,                                      // TLV 0x01, 32 bytes, 2 entries
                  0x00, 0x00, 0x40, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00,         // 4 MB, type 4, no config
                  0x00, 0x20, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x01,         // 8 KB, type 10, one config
                  0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x00, 0x01, 0x00, 0x00, 0x01}});
    g.push_back({"one memory segment from the host", R, 0x36,
                 image<wlfw_respond_mem_req_msg>([](auto &m) {
                     // Length 0x12 is 1 count byte plus one segment of 17: address 8, size 4, type
                     // 4 and a flag byte, which is left at 0.
                     m.mem_seg_len = 1;
                     m.mem_seg[0].addr = 0xB0001000;
                     m.mem_seg[0].size = 0x400000;
                     m.mem_seg[0].type = 4;
                 }),
                 {0x01, 0x12, 0x00, 0x01, 0x00, 0x10, 0x00, 0xB0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40,
                  0x00, 0x04, 0x00, 0x00, 0x00, 0x00}});
    g.push_back({"failed result 48", A, 0x22,
                 image<wlfw_generic_resp_msg>([](auto &m) {
                     // result and error are 32-bit in the struct and 16-bit on the wire, so 48 is
                     // sent as 30 00.
                     m.resp.result = 1;
                     m.resp.error = 48;
                 }),
                 {0x02, 0x04, 0x00, 0x01, 0x00, 0x30, 0x00}});
    return g;
}

TEST(wlfw_service, golden_bytes_both_ways)
{
    for (const golden &c : golden_cases()) {
        SCOPED_TRACE(c.name);
        // 256 bytes exceed the longest wire image among the cases; the vector is cut to the
        // reported length before comparing.
        bytes wire(256, 0);
        uint32_t out = 0;
        ASSERT_EQ(zeph_idl_encode(svc(), c.kind, c.id, c.structure.data(), c.structure.size(), wire.data(),
                                  wire.size(), &out),
                  0);
        wire.resize(out);
        EXPECT_EQ(wire, c.wire);
        bytes back(c.structure.size(), 0xCC);
        // Decodes the expected bytes rather than the encoder's output, so matching mistakes in the
        // two directions can't cancel out.
        ASSERT_EQ(zeph_idl_decode(svc(), c.kind, c.id, c.wire.data(), c.wire.size(), back.data(), back.size()), 0);
        EXPECT_EQ(back, c.structure);
    }
}

// ---- the records' layouts --------------------------------------------------------------
// Each record has the target's layout, 64-bit members on 8-byte boundaries:
// the wire decodes into a record of the size the firmware hands its
// service layer, with every value at its offset, and the record encodes
// back to the same wire.  The records are spelled out byte by byte.

bytes le(uint64_t v, uint32_t n)
{
    // Low byte first, whatever the host's byte order. n may be at most 8, as a larger one would
    // shift past the width of v. le(0x200000, 4) gives 00 00 20 00.
    bytes b(n);
    for (uint32_t i = 0; i < n; i++)
        b[i] = (uint8_t)(v >> (8 * i));
    return b;
}

struct at {
    uint32_t off;
    bytes value;
};

// Bytes not named in values are 0. Each value has to fit, off plus its length staying within size,
// because the copy does no bounds check.
bytes record(uint32_t size, std::initializer_list<at> values)
{
    bytes b(size, 0);
    for (const at &a : values)
        std::copy(a.value.begin(), a.value.end(), b.begin() + a.off);
    return b;
}

using test_bytes::cat;

// The success result TLV that opens the responses below; in the record it is the 8 zero bytes at
// offset 0.
const bytes k_ok = {0x02, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00};

std::vector<golden> record_cases()
{
    std::vector<golden> g;
    // The result takes bytes 0 to 7 and the valid flag byte 8; 7 bytes of padding then bring the
    // 64-bit mask to 16.
    g.push_back({"registration answer: 24 bytes, the mask at 16",
                 A,
                 0x20,
                 record(24, {{8, {1}}, {16, le(0x0102030405060708ull, 8)}}),
                 cat({k_ok, {0x10, 0x08, 0x00}, le(0x0102030405060708ull, 8)})});
    // TLV 0x28 is 8 bytes on the wire, while the record sets only the first 4 at 1172; the rest
    // are zeros on both sides.
    g.push_back({"capability answer: 0x4A0 bytes",
                 A,
                 0x24,
                 record(0x4A0, {{244, {1}}, {248, le(0x1122334455667788ull, 8)}, {1168, {1}}, {1172, le(2, 4)}}),
                 cat({k_ok, {0x1a, 0x08, 0x00}, le(0x1122334455667788ull, 8), {0x28, 0x08, 0x00}, le(2, 8)})});
    // A row is 20 bytes on the wire (4 + 8 + 8) but 24 in memory, where 4 bytes of padding follow
    // its first member. Two rows and the count byte give the TLV length 41, and 16 + 8 * 24 gives
    // the record size 208.
    g.push_back({"host memory answer's response: 208 bytes, rows of 24 from 16",
                 A,
                 0x36,
                 record(208,
                        {{8, {1}},
                         {12, le(2, 4)},
                         {16, le(3, 4)},
                         {24, le(0x1122334455667788ull, 8)},
                         {32, le(0x1000, 8)},
                         {40, le(4, 4)},
                         {48, le(0xA0000000u, 8)},
                         {56, le(0x2000, 8)}}),
                 cat({k_ok,
                      {0x10, 41, 0x00, 0x02},
                      le(3, 4),
                      le(0x1122334455667788ull, 8),
                      le(0x1000, 8),
                      le(4, 4),
                      le(0xA0000000u, 8),
                      le(0x2000, 8)})});
    g.push_back({"device information: 56 bytes, the BAR at 16, its size at 28",
                 A,
                 0x4C,
                 record(56, {{8, {1}}, {16, le(0x123456789Aull, 8)}, {24, {1}}, {28, le(0x200000, 4)}}),
                 cat({k_ok, {0x10, 0x08, 0x00}, le(0x123456789Aull, 8), {0x11, 0x04, 0x00}, le(0x200000, 4)})});
    // The string in TLV 0x1e is a TLV of its own, so the TLV length 2 is its only length; unlike
    // the build timestamp inside a struct, it has no length byte in front.
    g.push_back({"host capability: 568 bytes",
                 R,
                 0x34,
                 record(568,
                        {{176, {1}},
                         {177, {2}},
                         {182, {1}},
                         {183, {'a', 'p'}},
                         {345, {1}},
                         {352, le(9, 8)},
                         {476, {1}},
                         {477, {1}}}),
                 {0x1c, 0x01, 0x00, 0x02, 0x1e, 0x02, 0x00, 'a',  'p',  0x27, 0x08, 0x00,
                  0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2e, 0x01, 0x00, 0x01}});
    // The second row starts at 8 + 24 = 32 and its flag byte sits at 32 + 16 = 48. On the wire the
    // length 0x23 is 1 + 2 * 17.
    g.push_back({"host memory answer: rows of 24 from 8",
                 R,
                 0x36,
                 record(8 + 52 * 24,
                        {{0, le(2, 4)},
                         {8, le(0xB0001000u, 8)},
                         {16, le(0x400000, 4)},
                         {20, le(4, 4)},
                         {32, le(0xB0800000u, 8)},
                         {40, le(0x40000, 4)},
                         {44, le(2, 4)},
                         {48, {1}}}),
                 cat({{0x01, 0x23, 0x00, 0x02},
                      le(0xB0001000u, 8),
                      le(0x400000, 4),
                      le(4, 4),
                      {0},
                      le(0xB0800000u, 8),
                      le(0x40000, 4),
                      le(2, 4),
                      {1}})});
    // A row holds size, type and config count in 12 bytes, 4 bytes of padding, and two configs of
    // 16, making 48. The second row begins at 56, so its first config is at 72. The total is 8 +
    // 52 * 48 = 2504.
    g.push_back(
        {"memory request: 2504 bytes, rows of 48 from 8",
         I,
         0x35,
         record(2504,
                {{0, le(2, 4)},
                 {8, le(0x400000, 4)},
                 {12, le(4, 4)},
                 {56, le(0x2000, 4)},
                 {60, le(10, 4)},
                 {64, le(1, 4)},
                 {72, le(0x1122334455667788ull, 8)},
                 {80, le(0x100, 4)},
                 {84, {1}}}),
         {0x01, 0x20, 0x00, 0x02, 0x00, 0x00, 0x40, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x0A,
          0x00, 0x00, 0x00, 0x01, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x00, 0x01, 0x00, 0x00, 0x01}});
    return g;
}

TEST(wlfw_service, records_have_the_targets_layout)
{
    for (const golden &c : record_cases()) {
        SCOPED_TRACE(c.name);
        bytes back(c.structure.size(), 0xCC);
        ASSERT_EQ(zeph_idl_decode(svc(), c.kind, c.id, c.wire.data(), c.wire.size(), back.data(), back.size()), 0);
        EXPECT_EQ(back, c.structure);
        bytes wire(2048, 0);
        uint32_t out = 0;
        // Encodes from the spelled-out record, not from the decoded copy, so the two directions
        // are checked independently.
        ASSERT_EQ(zeph_idl_encode(
                      svc(), c.kind, c.id, c.structure.data(), c.structure.size(), wire.data(), wire.size(), &out),
                  0);
        wire.resize(out);
        EXPECT_EQ(wire, c.wire);
    }
}

// The result TLV can be written in two ways, by the table-driven encoder and by this direct
// helper; both must give the same 7 bytes.
TEST(wlfw_service, result_tlv_matches_the_codecs_own_result_writer)
{
    uint8_t own[7];
    ASSERT_EQ(zeph_idl_encode_resp_result(1, 48, own, sizeof(own)), 0);
    int seen = 0;
    for (const golden &c : golden_cases()) {
        if (c.kind == A && c.id == 0x22) {
            EXPECT_EQ(bytes(own, own + 7), c.wire);
            seen++;
        }
    }
    // Without this count the test would pass with nothing compared if the 0x22 response were
    // dropped from the golden cases.
    EXPECT_EQ(seen, 1);
}

// ---- decode errors -------------------------------------------------------------------------

struct bad_case {
    const char *name;
    uint32_t kind;
    uint16_t id;
    bytes wire;
    // The exact error code, so a failure for a different reason does not count as a match.
    int32_t rc;
};

TEST(wlfw_service, bad_input_gets_the_codecs_error)
{
    // The array cases announce one element too many and send none of the excess: 53 segments
    // against 52, bytes 01 18 for 6145 against 6144, three configs against two. Their bytes run
    // out as well, so expecting ARRAY_TOO_LONG also fixes that the bound is checked before the
    // remaining length. A count within bounds but short of data, such as one segment with 4 of its
    // 17 bytes, is MALFORMED.
    const bad_case cases[] = {
        {"mode request without its mode", R, 0x22, {0x10, 0x01, 0x00, 0x01}, ZEPH_IDL_LIB_ERR_MISSING_TLV},
        {"response without its result", A, 0x20, {}, ZEPH_IDL_LIB_ERR_MISSING_TLV},
        {"initiate cal update without total size", I, 0x2A, {0x01, 0x04, 0x00, 1, 0, 0, 0},
         ZEPH_IDL_LIB_ERR_MISSING_TLV},
        {"53 memory segments", R, 0x36, {0x01, 0x01, 0x00, 53}, ZEPH_IDL_LIB_ERR_ARRAY_TOO_LONG},
        {"6145 bytes of board data", R, 0x25,
         {0x01, 0x01, 0x00, 0x00, 0x13, 0x02, 0x00, 0x01, 0x18}, ZEPH_IDL_LIB_ERR_ARRAY_TOO_LONG},
        {"three configs in one memory request entry", I, 0x35,
         {0x01, 0x0A, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 3}, ZEPH_IDL_LIB_ERR_ARRAY_TOO_LONG},
        {"17-character file name", I, 0x41,
         {0x01, 0x04, 0x00, 1, 0, 0, 0, 0x02, 0x04, 0x00, 1, 0, 0, 0, 0x11, 0x11, 0x00, 'a', 'a', 'a', 'a', 'a',
          'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a'},
         ZEPH_IDL_LIB_ERR_ARRAY_TOO_LONG},
        {"TLV longer than the message", R, 0x22, {0x01, 0x04, 0x00, 0x00, 0x00}, ZEPH_IDL_LIB_ERR_MALFORMED},
        {"TLV header cut short", R, 0x22, {0x01, 0x04, 0x00, 0, 0, 0, 0, 0x10, 0x01}, ZEPH_IDL_LIB_ERR_MALFORMED},
        {"u32 in a 3-byte TLV", R, 0x42, {0x01, 0x03, 0x00, 0, 0, 0}, ZEPH_IDL_LIB_ERR_MALFORMED},
        {"segment array shorter than its count", R, 0x36, {0x01, 0x05, 0x00, 1, 0, 0, 0, 0},
         ZEPH_IDL_LIB_ERR_MALFORMED},
    };
    for (const bad_case &c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t size = 0;
        ASSERT_EQ(zeph_idl_get_msg_struct_len(svc(), c.kind, c.id, &size), 0);
        // The output has the full struct length, so the struct buffer's size is not what makes
        // decoding fail.
        bytes out(size);
        EXPECT_EQ(zeph_idl_decode(svc(), c.kind, c.id, c.wire.data(), c.wire.size(), out.data(), out.size()), c.rc);
    }
}

// ---- the object -------------------------------------------------------------------------------

TEST(wlfw_service, object_words)
{
    const zeph_idl_service_object *o = svc();
    uint32_t v = 0;
    EXPECT_EQ(o->library_version, 6u);
    ASSERT_EQ(zeph_idl_get_idl_version(o, &v), 0);
    EXPECT_EQ(v, 1u);
    ASSERT_EQ(zeph_idl_get_service_id(o, &v), 0);
    EXPECT_EQ(v, 0x45u);
    ASSERT_EQ(zeph_idl_get_max_service_len(o, &v), 0);
    EXPECT_EQ(v, 6188u);
    ASSERT_EQ(zeph_idl_get_word10(o, &v), 0);
    EXPECT_EQ(v, 1u);
    // Starts out non-null, so the null seen afterwards must have been written by the getter.
    const zeph_idl_service_object *parent = o;
    ASSERT_EQ(zeph_idl_get_parent(o, &parent), 0);
    EXPECT_EQ(parent, nullptr);
    EXPECT_EQ(o->n_req, 45);
    EXPECT_EQ(o->n_resp, 45);
    EXPECT_EQ(o->n_ind, 20);
    ASSERT_EQ(zeph_idl_get_max_struct_len(o, &v), 0);
    // The constant has to follow the message structs: when the largest one grows or shrinks, it
    // must change with it.
    EXPECT_EQ(v, WLFW_MAX_MSG_STRUCT_SIZE);
}

TEST(wlfw_service, lists_sorted_and_the_largest_maximum_is_the_services)
{
    const zeph_idl_service_object *o = svc();
    const zeph_idl_msg_entry *lists[] = {o->req, o->resp, o->ind};
    const uint16_t counts[] = {o->n_req, o->n_resp, o->n_ind};
    uint32_t largest = 0;
    for (int k = 0; k < 3; k++) {
        for (uint32_t i = 0; i < counts[k]; i++) {
            // Strictly less, so a duplicate id within a list fails too, not just a wrong order.
            if (i > 0) {
                EXPECT_LT(lists[k][i - 1].msg_id, lists[k][i].msg_id) << "list " << k << " entry " << i;
            }
            EXPECT_LT(lists[k][i].msg_ref & 0xFFF, o->types->n_msgs);
            largest = std::max<uint32_t>(largest, lists[k][i].max_len);
        }
    }
    // Ties the service-wide limit to the lists; the 6188 bytes of response 0x29 set it.
    EXPECT_EQ(largest, o->max_msg_len);
}

TEST(wlfw_service, type_tables)
{
    const zeph_idl_type_table *t = svc()->types;
    EXPECT_EQ(t->n_types, 25);
    EXPECT_EQ(t->n_msgs, 110);
    ASSERT_EQ(t->n_refs, 2);
    // Entry 0 of a table's reference list is the table itself, and entry 1 here is the table with
    // the common messages.
    EXPECT_EQ(t->refs[0], t);
    // The position in this array is the type index used by the programs, so the order matters.
    // Types 6 and 7 are separate entries that share one struct.
    const uint32_t sizes[] = {
        sizeof(wlfw_ce_tgt_pipe_cfg_s), sizeof(wlfw_ce_svc_pipe_cfg_s), sizeof(wlfw_shadow_reg_cfg_s),
        sizeof(wlfw_shadow_reg_v2_cfg_s), sizeof(wlfw_rri_over_ddr_cfg_s), sizeof(wlfw_msi_cfg_s),
        sizeof(wlfw_mem_cfg_s), sizeof(wlfw_mem_cfg_s), sizeof(wlfw_mem_seg_s), sizeof(wlfw_mem_seg_resp_s),
        sizeof(wlfw_rf_chip_info_s), sizeof(wlfw_rf_board_info_s), sizeof(wlfw_soc_info_s),
        sizeof(wlfw_fw_version_info_s), sizeof(wlfw_host_ddr_range_s), sizeof(wlfw_m3_segment_info_s),
        sizeof(wlfw_dev_mem_info_s), sizeof(wlfw_host_mlo_chip_info_s), sizeof(wlfw_host_mlo_chip_v2_info_s),
        sizeof(wlfw_pmu_param_s), sizeof(wlfw_pmu_cfg_s), sizeof(wlfw_shadow_reg_v3_cfg_s),
        sizeof(wlfw_share_mem_info_s), sizeof(wlfw_host_pcie_link_info_s), sizeof(wlfw_rd_card_chain_cap_s)};
    for (uint32_t i = 0; i < 25; i++) {
        EXPECT_EQ(t->types[i].size, sizes[i]) << "S" << i;
        EXPECT_NE(t->types[i].program, nullptr) << "S" << i;
    }

    const zeph_idl_type_table *c = t->refs[1];
    EXPECT_EQ(c->n_types, 1);
    EXPECT_EQ(c->n_msgs, 4);
    ASSERT_EQ(c->n_refs, 1);
    EXPECT_EQ(c->refs[0], c);
    EXPECT_EQ(c->types[0].size, sizeof(wlfw_resp_result));
    // Two descriptors that differ only in their last byte, the offset: result at 0 and error at 4.
    const uint8_t result_prog[] = {0x0D, 0x04, 0x00, 0x0D, 0x04, 0x04, ZEPH_IDL_STRUCT_END};
    EXPECT_EQ(0, memcmp(c->types[0].program, result_prog, sizeof(result_prog)));
}

// The common messages work through a list that references table 1.
TEST(wlfw_service, common_messages_through_reference_one)
{
    // 0x1000 selects message 0 of table 1, while 0x1002 and 0x1003 below select messages 2 and 3.
    const zeph_idl_msg_entry resps[] = {{0x01, 0x1000, 7}};
    const zeph_idl_msg_entry reqs[] = {{0x01, 0x1002, 7}, {0x02, 0x1003, 7}};
    // Filled by position; the counts 2, 1 and 0 must match the lists reqs, resps and null. It
    // borrows the real service's type table because table 1 is reached through that table's
    // references.
    zeph_idl_service_object o = {6, 1, 0x99, 7, 2, 1, 0, 0, reqs, resps, nullptr, svc()->types, 1, nullptr};

    wlfw_generic_resp_msg r{};
    r.resp = {1, 0xFFFF};
    uint8_t wire[16];
    uint32_t out = 0;
    ASSERT_EQ(zeph_idl_encode(&o, A, 0x01, &r, sizeof(r), wire, sizeof(wire), &out), 0);
    EXPECT_EQ(bytes(wire, wire + out), (bytes{0x02, 0x04, 0x00, 0x01, 0x00, 0xFF, 0xFF}));
    wlfw_generic_resp_msg back{};
    ASSERT_EQ(zeph_idl_decode(&o, A, 0x01, wire, out, &back, sizeof(back)), 0);
    EXPECT_EQ(back.resp.result, 1u);
    EXPECT_EQ(back.resp.error, 0xFFFFu);  // held unsigned: no sign extension

    wlfw_u32_req_msg u{0x01020304};
    ASSERT_EQ(zeph_idl_encode(&o, R, 0x01, &u, sizeof(u), wire, sizeof(wire), &out), 0);
    EXPECT_EQ(bytes(wire, wire + out), (bytes{0x01, 0x04, 0x00, 0x04, 0x03, 0x02, 0x01}));
    wlfw_u32_opt_req_msg none{};
    // The message's only member is optional and unset, so encoding succeeds with an empty result:
    // a length of 0 is not an error.
    ASSERT_EQ(zeph_idl_encode(&o, R, 0x02, &none, sizeof(none), wire, sizeof(wire), &out), 0);
    EXPECT_EQ(out, 0u);
}

}  // namespace
