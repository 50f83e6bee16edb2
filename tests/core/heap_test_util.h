/*
 * Helpers of the heap tests: block headers as the heap lays them out, and
 * the fatal stops of children read back from their exit records.
 *
 * A heap stop keeps its text in the descriptor, whose address the record
 * holds.  The child is the same executable at another load address, so it
 * notes its own address of an anchor function and its thread id before it
 * stops; the parent moves the descriptor address by the difference and
 * reads the descriptor in its own copy of the binary.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/err/err.h"
#include "core/memheap/mem_heap.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "tests/core/err_test_util.h"

namespace heap_test {

inline const mem_block_header_type *hdr(const void *p)
{
    return reinterpret_cast<const mem_block_header_type *>(static_cast<const uint8_t *>(p) - 16);
}
inline mem_block_header_type *hdr_rw(void *p)
{
    return reinterpret_cast<mem_block_header_type *>(static_cast<uint8_t *>(p) - 16);
}
inline uint32_t addr(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

/* The used-header identity, from the raw bytes at ptr - 16. */
inline bool used_identity_holds(const void *p, uint16_t magic_used)
{
    const uint8_t *h = static_cast<const uint8_t *>(p) - 16;
    uint16_t w[4];
    memcpy(w, h, sizeof(w));
    uint32_t a = addr(h);
    return ((a & 0xFFFF) ^ w[0] ^ w[1] ^ w[2] ^ w[3] ^ magic_used) == (a >> 16);
}

/* What the parent learns of a child's fatal stop. */
struct fatal_stop {
    uint32_t status = 0;
    uint32_t flags = 0;
    uint32_t param1 = 0;
    uint32_t param2 = 0;
    uint32_t param3 = 0;
    uint32_t child_tid = 0;
    uint32_t line = 0;
    std::string msg;
    std::string file;
    std::string aux;
};

inline void anchor_fn() {}

/* Child side: note the anchor address and the thread id. */
inline void note_child(const std::string &note)
{
    FILE *f = fopen(note.c_str(), "w");
    if (f == nullptr)
        return;
    fprintf(f, "%u %u\n", addr(reinterpret_cast<const void *>(&anchor_fn)),
            static_cast<uint32_t>(kora_thread_get_id()));
    fclose(f);
}

inline fatal_stop read_stop(const std::string &rec_path, const std::string &note)
{
    fatal_stop out;
    host::exit_record r = err_test::read_record(rec_path);
    unsigned anchor = 0, tid = 0;
    FILE *f = fopen(note.c_str(), "r");
    if (f != nullptr) {
        if (fscanf(f, "%u %u", &anchor, &tid) != 2)
            anchor = 0;
        fclose(f);
        std::remove(note.c_str());
    }
    EXPECT_NE(anchor, 0u) << "the child left no note";
    out.status = r.status;
    out.flags = r.u32(err_test::ERR_FLAGS);
    out.param1 = r.u32(err_test::ERR_PARAM1);
    out.param2 = r.u32(err_test::ERR_PARAM2);
    out.param3 = r.u32(err_test::ERR_PARAM3);
    out.child_tid = tid;
    out.aux = r.text(err_test::ERR_AUX, 512);
    uint32_t desc = r.u32(err_test::ERR_DESC);
    if (anchor == 0 || desc == 0)
        return out;
    uint32_t local = desc - anchor + addr(reinterpret_cast<const void *>(&anchor_fn));
    const auto *d = reinterpret_cast<const err_fatal_desc *>(static_cast<uintptr_t>(local));
    out.line = d->line;
    out.msg = d->msg;
    out.file = d->file;
    return out;
}

inline uint32_t fatal_status() { return 0x20000u | ((uint32_t)(kora_process_get_id() & 0xFF) << 8); }

inline std::string heap_msg(const char *expr) { return std::string("In task 0x%x, Assertion ") + expr + " failed"; }

/* Checks a stop of the heap with the given expression. */
inline void expect_heap_stop(const fatal_stop &s, const char *expr, const char *file = "memheap")
{
    EXPECT_EQ(s.status, fatal_status());
    EXPECT_EQ(s.flags, 0x0Bu);
    EXPECT_EQ(s.msg, heap_msg(expr));
    EXPECT_EQ(s.file, file);
    EXPECT_EQ(s.param1, s.child_tid);
    EXPECT_EQ(s.aux, "");
}

}  // namespace heap_test
