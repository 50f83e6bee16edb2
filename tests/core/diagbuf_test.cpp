/*
 * The diag buffer: length limits, the free-space boundary, record and wrap
 * layouts (golden bytes), chained logs with their prefixes, shortening,
 * commits and drains through the diag driver stand-in, and the fatal
 * checks of broken guards and indexes.
 *
 * Most tests run on a ring of their own (a control block and data area in
 * the test), which diagbuf_mpd_init hands to the buffer; the drain tests
 * use the driver's shared mapping, as the client does.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "core/diag/diag_lsm.h"
#include "core/diag/diagbuf_mpd.h"
#include "core/diag/diagpkt.h"
#include "core/err/err_kvi_client.h"
#include "core/osal/osal.h"
#include "core/rcinit/rcevt.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "rootpd/diag_drv.h"
#include "rootpd/timers.h"
#include "tests/core/kvi_client_test_util.h"

namespace {

using bytes = std::vector<uint8_t>;

constexpr uint32_t BIG = 32640;  /* the stand-in driver's data area */

struct test_ring {
    diagbuf_mpd_type cb;
    alignas(8) uint8_t data[BIG];
};

test_ring ring;

void ring_setup(uint32_t size, uint8_t mode = DIAGBUF_MPD_MODE_NORMAL)
{
    memset(&ring, 0, sizeof(ring));
    ring.cb.base = (uint32_t)(uintptr_t)ring.data;
    ring.cb.iSize = size;
    ring.cb.threshold = 0xFFFFFFFF;   /* no drains unless a test wants them */
    ring.cb.mode = mode;
    diagbuf_mpd_init(&ring.cb);
}

bytes at(const void *p, size_t n)
{
    const uint8_t *b = (const uint8_t *)p;
    return bytes(b, b + n);
}

class DiagBuf : public ::testing::Test {
protected:
    void SetUp() override { ring_setup(BIG); }
    void TearDown() override { diagbuf_mpd_init(nullptr); }
};

}  // namespace

/* ---- reservation ---------------------------------------------------------------- */

TEST_F(DiagBuf, LengthLimitsAndClosedChannel)
{
    struct row {
        uint32_t size;
        uint32_t length;
        bool ok;
    } rows[] = {
        {BIG, 15904, true},   /* the largest record */
        {BIG, 15905, false},  /* refused ("Attempt to alloc too much") */
        {BIG, 1, true},
        {1000, 1001, false},  /* longer than the ring: refused */
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.length);
        ring_setup(r.size);
        void *p = diagbuf_mpd_alloc(0x79, r.length, 0, 1, 0, 0);
        EXPECT_EQ(p != nullptr, r.ok);
        EXPECT_EQ(ring.cb.alloc_count_p1, r.ok ? 1u : 0u);
        EXPECT_EQ(ring.cb.drop_count_p1, 0u);   /* refusals are not drops */
        EXPECT_EQ(ring.cb.iHead, r.ok ? (r.length + 9) & ~3u : 0u);
    }
    diagbuf_mpd_init(nullptr);
    EXPECT_EQ(diagbuf_mpd_alloc(0x79, 8, 0, 1, 0, 0), nullptr);
}

TEST_F(DiagBuf, FreeSpaceMustExceedTotalPlusReservePlus320)
{
    /* length 20: total 28.  Free space = iSize - (iHead - iTail). */
    struct row {
        uint32_t free_space;
        uint32_t reserve;
        uint8_t priority;
        bool ok;
    } rows[] = {
        {28 + 320, 0, 1, false},       /* exactly total + 320 fails */
        {28 + 324, 0, 1, true},
        {28 + 320 + 100, 100, 2, false},
        {28 + 324 + 100, 100, 2, true},
    };
    const uint32_t size = 4096;
    for (const row &r : rows) {
        SCOPED_TRACE(r.free_space);
        ring_setup(size);
        ring.cb.iTail = 100;
        ring.cb.iHead = 100 + size - r.free_space;
        uint32_t head = ring.cb.iHead;
        void *p = diagbuf_mpd_alloc(0x79, 20, r.reserve, r.priority, 0, 0);
        EXPECT_EQ(p != nullptr, r.ok);
        uint32_t allocs = r.priority == 2 ? ring.cb.alloc_count_p2 : ring.cb.alloc_count_p1;
        uint32_t drops = r.priority == 2 ? ring.cb.drop_count_p2 : ring.cb.drop_count_p1;
        EXPECT_EQ(allocs, r.ok ? 1u : 0u);
        EXPECT_EQ(drops, r.ok ? 0u : 1u);
        EXPECT_EQ(ring.cb.iHead, r.ok ? head + 28 : head);
    }
}

TEST_F(DiagBuf, AFullCircularRingIsEmptiedAndCountsAReset)
{
    ring_setup(4096, DIAGBUF_MPD_MODE_CIRCULAR);
    ring.cb.iTail = 5000;
    ring.cb.iHead = (5000 + 4096 - 100) % 8192;   /* 100 bytes free */
    EXPECT_EQ(diagbuf_mpd_alloc(0x79, 20, 0, 1, 0, 0), nullptr);
    EXPECT_EQ(ring.cb.iHead, 0u);
    EXPECT_EQ(ring.cb.iTail, 0u);
    EXPECT_EQ(ring.cb.reset_count, 1u);
    EXPECT_EQ(ring.cb.drop_count_p1, 1u);
    /* The next writer gets the emptied ring. */
    EXPECT_NE(diagbuf_mpd_alloc(0x79, 20, 0, 1, 0, 0), nullptr);
}

TEST_F(DiagBuf, CountersSaturate)
{
    ring.cb.alloc_count_p2 = 0xFFFFFFFF;
    ASSERT_NE(diagbuf_mpd_alloc(0x79, 4, 0, 2, 0, 0), nullptr);
    EXPECT_EQ(ring.cb.alloc_count_p2, 0xFFFFFFFFu);
}

/* ---- layouts ------------------------------------------------------------------------ */

TEST_F(DiagBuf, RecordHeaderGuardAndCommitGoldenBytes)
{
    uint8_t *p = (uint8_t *)diagbuf_mpd_alloc(0x79, 5, 0, 1, 0, 0);
    ASSERT_EQ(p, ring.data + 4);
    /* total 12: header, 5 bytes, guard, 1 pad byte.  Header 0x8900: state
     * 0, pad 1, stream bit 11 and bit 15. */
    EXPECT_EQ(at(ring.data, 11), (bytes{0x00, 0x89, 0x05, 0x00, 0x79, 0, 0, 0, 0, 0xDE, 0xAD}));
    memcpy(p + 1, "\x01\x02\x03\x04", 4);
    diagbuf_mpd_commit(p);
    EXPECT_EQ(at(ring.data, 11),
              (bytes{0x01, 0x89, 0x05, 0x00, 0x79, 0x01, 0x02, 0x03, 0x04, 0xDE, 0xAD}));
    EXPECT_EQ(ring.cb.used, 5u);
    EXPECT_EQ(ring.cb.iHead, 12u);

    /* Chain and prefix kinds, stream bits and the flag. */
    uint8_t *q = (uint8_t *)diagbuf_mpd_alloc(0x92, 8, 0, 2, 2, 1);
    ASSERT_EQ(q, ring.data + 16);
    EXPECT_EQ(diagbuf_mpd_get_header(q), 0x8000 | 0x0800 | (2 << 8) | (1 << 6) | (2 << 4));
    diagbuf_mpd_set_stream(q, 2);
    EXPECT_EQ(diagbuf_mpd_get_header(q), 0x1000 | (2 << 8) | (1 << 6) | (2 << 4));
    diagbuf_mpd_set_flag(q);
    EXPECT_EQ(at(ring.data + 12, 4), (bytes{0x60, 0x92, 0x08, 0x00}));
}

TEST_F(DiagBuf, ARecordThatWouldCrossTheEndLeavesAWrapMarker)
{
    const uint32_t size = 1024;
    ring_setup(size);
    ring.cb.iTail = size - 8;
    ring.cb.iHead = size - 8; /* position 1016, empty */
    uint8_t *p = (uint8_t *)diagbuf_mpd_alloc(0x79, 20, 0, 1, 0, 0);
    ASSERT_EQ(p, ring.data + 4);                /* at position 0 of the next lap */
    EXPECT_EQ(at(ring.data + size - 8, 4), (bytes{0x02, 0x00, 0x04, 0x00}));
    EXPECT_EQ(ring.cb.iHead, size + 28);
    /* A record that fits to the end exactly leaves no marker. */
    ring_setup(size);
    ring.cb.iTail = size - 28;
    ring.cb.iHead = size - 28;
    ASSERT_EQ(diagbuf_mpd_alloc(0x79, 20, 0, 1, 0, 0), ring.data + size - 24);
    EXPECT_EQ(ring.cb.iHead, size);
}

TEST_F(DiagBuf, AWrapIsRefusedWhenTheRestOfTheLapWouldReachUnreadRecords)
{
    /* 250 bytes in use, 774 free: room for the 420-byte record and the
     * headroom, but not when the 400 bytes left in the lap are skipped. */
    ring_setup(1024);
    ring.cb.iTail = 374;
    ring.cb.iHead = 624;
    EXPECT_EQ(diagbuf_mpd_alloc(0x79, 411, 0, 1, 0, 0), nullptr);
    EXPECT_EQ(ring.cb.iHead, 624u);
    EXPECT_EQ(ring.cb.drop_count_p1, 1u);
}

TEST_F(DiagBuf, ChainedLogsCarryTheirPrefixGoldenBytes)
{
    uint32_t id = 0x11223344;
    uint8_t *log = (uint8_t *)diagbuf_mpd_alloc_chain(0x10, 20, 0, 1, 1, 1, &id);
    ASSERT_EQ(log, ring.data + 16 + 4);
    /* Prefix record: header 0x0A00 (pad 2, bit 11), length 8, payload,
     * guard, pad. */
    EXPECT_EQ(at(ring.data, 14), (bytes{0x00, 0x0A, 0x08, 0x00, 0x10, 0x01, 0x04, 0x00, 0x44, 0x33,
                                        0x22, 0x11, 0xDE, 0xAD}));
    /* Log record: chain kind 2, prefix kind 1, pad 2, bits 11 and 15. */
    EXPECT_EQ(at(ring.data + 16, 5), (bytes{0x60, 0x8A, 0x14, 0x00, 0x10}));
    EXPECT_EQ(at(log + 20, 2), (bytes{0xDE, 0xAD}));
    EXPECT_EQ(diagbuf_mpd_prefix_of(log), ring.data + 4);
    EXPECT_EQ(ring.cb.iHead, 16u + 28u);
    EXPECT_EQ(ring.cb.alloc_count_p1, 1u);

    /* Name prefix: the log handle's name from byte 14. */
    struct fake_ulog {
        void *next;
        char name[24];
        void *self;
    } ulog = {nullptr, "wlan_fw", nullptr};
    ulog.self = &ulog;
    uint8_t *named = (uint8_t *)diagbuf_mpd_alloc_chain(0x10, 16, 0, 1, 2, 2, &ulog);
    ASSERT_NE(named, nullptr);
    uint8_t *prefix = (uint8_t *)diagbuf_mpd_prefix_of(named);
    ASSERT_EQ(prefix, ring.data + 44 + 4);
    bytes want(38, 0);
    want[0] = 0x10, want[1] = 2, want[2] = 4, want[4] = 7;
    memcpy(&want[14], "wlan_fw", 7);
    EXPECT_EQ(at(prefix, 40), ([&] { bytes w = want; w.push_back(0xDE); w.push_back(0xAD); return w; }()));
    EXPECT_EQ(diagbuf_mpd_get_header(named) & 0xF0, (2u << 6) | (2u << 4));

    /* Bad arguments reserve nothing. */
    uint32_t head = ring.cb.iHead;
    EXPECT_EQ(diagbuf_mpd_alloc_chain(0x10, 16, 0, 1, 3, 1, &id), nullptr);   /* stream */
    EXPECT_EQ(diagbuf_mpd_alloc_chain(0x10, 16, 0, 1, 1, 3, &id), nullptr);   /* kind */
    EXPECT_EQ(diagbuf_mpd_alloc_chain(0x10, 16, 0, 1, 1, 1, nullptr), nullptr);
    fake_ulog not_a_log = {nullptr, "x", nullptr};                           /* no self */
    EXPECT_EQ(diagbuf_mpd_alloc_chain(0x10, 16, 0, 1, 1, 2, &not_a_log), nullptr);
    EXPECT_EQ(ring.cb.iHead, head);
    /* Kind 0 is a plain record. */
    uint8_t *plain = (uint8_t *)diagbuf_mpd_alloc_chain(0x10, 16, 0, 1, 1, 0, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(diagbuf_mpd_prefix_of(plain), nullptr);
}

/* ---- shorten ------------------------------------------------------------------------- */

TEST_F(DiagBuf, ShortenRewritesLengthPadAndGuardAndLeavesAHole)
{
    struct row {
        uint32_t new_len;
        bytes head;        /* header and length of the record */
        bytes hole;        /* the 4 bytes at +16 */
        uint32_t guard_at; /* payload offset of the guard */
    } rows[] = {
        {20, {0x00, 0x8A, 0x14, 0x00}, {0, 0, 0, 0}, 20},        /* same: unchanged */
        {30, {0x00, 0x8A, 0x14, 0x00}, {0, 0, 0, 0}, 20},        /* larger: unchanged */
        {8, {0x00, 0x8A, 0x08, 0x00}, {0x03, 0x00, 0x08, 0x00}, 8},  /* 12 bytes freed */
        {19, {0x00, 0x8B, 0x13, 0x00}, {0, 0, 0, 0}, 19},        /* same total: no hole */
        {0, {0x03, 0x00, 0x18, 0x00}, {0, 0, 0, 0}, 20},         /* all: a hole of 24 */
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.new_len);
        ring_setup(BIG);
        uint8_t *p = (uint8_t *)diagbuf_mpd_alloc(0x79, 20, 0, 1, 0, 0);
        ASSERT_NE(p, nullptr);
        diagbuf_mpd_shorten(p, r.new_len);
        EXPECT_EQ(at(ring.data, 4), r.head);
        EXPECT_EQ(at(ring.data + 16, 4), r.hole);
        EXPECT_EQ(at(p + r.guard_at, 2), (bytes{0xDE, 0xAD}));
        if (r.new_len != 0 && r.new_len < 20) {
            diagbuf_mpd_commit(p);   /* the moved guard passes the check */
            EXPECT_EQ(ring.cb.used, r.new_len);
        }
    }
}

TEST_F(DiagBuf, ShortenToZeroOfAChainedLogCoversItsPrefixToo)
{
    uint32_t id = 7;
    uint8_t *log = (uint8_t *)diagbuf_mpd_alloc_chain(0x10, 20, 0, 1, 1, 1, &id);
    ASSERT_NE(log, nullptr);
    diagbuf_mpd_shorten(log, 0);
    /* Prefix 16 bytes + log 28 bytes = one hole of 40 after its header. */
    EXPECT_EQ(at(ring.data, 4), (bytes{0x03, 0x00, 40, 0x00}));
    /* A hole is never committed. */
    diagbuf_mpd_commit(ring.data + 4);
    EXPECT_EQ(ring.cb.used, 0u);
    EXPECT_EQ(at(ring.data, 2), (bytes{0x03, 0x00}));
}

TEST_F(DiagBuf, PointersOutsideTheDataAreaAreIgnored)
{
    uint8_t *p = (uint8_t *)diagbuf_mpd_alloc(0x79, 8, 0, 1, 0, 0);
    ASSERT_NE(p, nullptr);
    uint8_t outside[16] = {};
    for (void *bad : {(void *)outside, (void *)ring.data, (void *)(ring.data + BIG), (void *)(p + 1)}) {
        diagbuf_mpd_commit(bad);
        diagbuf_mpd_shorten(bad, 0);
        diagbuf_mpd_set_flag(bad);
        EXPECT_EQ(diagbuf_mpd_get_length(bad), 0u);
    }
    EXPECT_EQ(ring.cb.used, 0u);
    EXPECT_EQ(at(ring.data, 4), (bytes{0x00, 0x8A, 0x08, 0x00}));
}

/* ---- drains through the driver ------------------------------------------------------- */

namespace {

/* Opens "/dev/diag" and maps its shared buffer, as the client does. */
diagbuf_mpd_type *open_shared(void)
{
    rootpd_diag_reset();
    diag_kvi_handle = kora_kvi_open("/dev/diag", nullptr, 0);
    uint32_t shared = 0;
    const uint32_t args[3] = {(uint32_t)(uintptr_t)&shared, DIAGBUF_MPD_SIZE, 2};
    kora_kvi_handle_invoke(diag_kvi_handle, 264, args, 3);
    diagbuf_mpd_type *cb = (diagbuf_mpd_type *)(uintptr_t)shared;
    diagbuf_mpd_init(cb);
    return cb;
}

void close_shared(void)
{
    diagbuf_mpd_init(nullptr);
    kora_kvi_close(diag_kvi_handle);
    diag_kvi_handle = -1;
    rootpd_diag_reset();
}

size_t count_method(const std::vector<rootpd_diag_call> &calls, uint32_t m)
{
    size_t n = 0;
    for (const auto &c : calls)
        n += c.method == m;
    return n;
}

}  // namespace

TEST(DiagBufDrain, TheThresholdAsksTheDriverToDrainCommittedRecordsInOrder)
{
    diagbuf_mpd_type *cb = open_shared();
    ASSERT_NE(cb, nullptr);
    EXPECT_EQ(cb->base, (uint32_t)(uintptr_t)(rootpd_diag_shared() + ROOTPD_DIAG_DATA_OFFSET));
    cb->threshold = 100;
    /* A shortened-away record leaves a hole the driver skips; a record not
     * yet committed stops the drain until it is. */
    uint8_t *a = (uint8_t *)diagbuf_mpd_alloc(0x79, 40, 0, 1, 0, 0);
    uint8_t *gone = (uint8_t *)diagbuf_mpd_alloc(0x79, 40, 0, 1, 0, 0);
    uint8_t *late = (uint8_t *)diagbuf_mpd_alloc(0x92, 30, 0, 1, 0, 0);
    uint8_t *b = (uint8_t *)diagbuf_mpd_alloc(0x79, 70, 0, 1, 0, 0);
    ASSERT_TRUE(a && gone && late && b);
    a[1] = 0xA1;
    b[1] = 0xB1;
    diagbuf_mpd_commit(a);
    diagbuf_mpd_shorten(gone, 0);   /* asks for a drain: a goes */
    auto recs = rootpd_diag_take_records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0][1], 0xA1);
    rootpd_diag_take_calls();
    diagbuf_mpd_commit(b);          /* 110 bytes: threshold */
    EXPECT_EQ(count_method(rootpd_diag_take_calls(), 265), 1u);
    EXPECT_EQ(cb->used, 0u);
    EXPECT_TRUE(rootpd_diag_take_records().empty());   /* late is still open */
    diagbuf_mpd_commit(late);
    diagbuf_mpd_drain();
    recs = rootpd_diag_take_records();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].size(), 30u);
    EXPECT_EQ(recs[0][0], 0x92);
    EXPECT_EQ(recs[1][1], 0xB1);
    EXPECT_EQ(cb->iTail, cb->iHead);
    close_shared();
}

TEST(DiagBufDrain, RecordsKeepFlowingAcrossTheWrap)
{
    diagbuf_mpd_type *cb = open_shared();
    ASSERT_NE(cb, nullptr);
    cb->threshold = 1;   /* every commit drains */
    uint32_t n = 0;
    for (uint32_t i = 0; i < 3 * cb->iSize / 1000; i++) {
        uint8_t *p = (uint8_t *)diagbuf_mpd_alloc(0x79, 997, 0, 1, 0, 0);
        ASSERT_NE(p, nullptr) << i;
        p[1] = (uint8_t)i;
        diagbuf_mpd_commit(p);
        n++;
    }
    auto recs = rootpd_diag_take_records();
    ASSERT_EQ(recs.size(), n);
    for (uint32_t i = 0; i < n; i++)
        EXPECT_EQ(recs[i][1], (uint8_t)i);
    EXPECT_EQ(cb->drop_count_p1, 0u);
    close_shared();
}

TEST(DiagBufDrain, TheDrainTimerDrainsAQuietWriter)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            kora_sim::set_virtual_clock(true);
            osal_init();
            diagbuf_mpd_type *cb = open_shared();
            cb->drain_period = 10;
            int made = diagbuf_mpd_create_drain_timer();
            uint8_t *p = (uint8_t *)diagbuf_mpd_alloc(0x79, 8, 0, 1, 0, 0);
            diagbuf_mpd_commit(p);
            osal_timer_cnt_t left = osal_get_remaining(&cb->drain_timer);
            kora_sim::advance_ticks(kora_us_to_ticks(10000));
            size_t recs = 0;
            for (int i = 0; i < 2000 && recs == 0; i++) {
                recs = rootpd_diag_take_records().size();
                if (recs == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            fprintf(stderr, "made=%d left=%u recs=%u after=%u\n", made, left, (unsigned)recs,
                    osal_get_remaining(&cb->drain_timer));
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "made=0 left=10 recs=1 after=0\n");
}

/* ---- fatal checks ---------------------------------------------------------------------- */

namespace {

enum fatal_case { BROKEN_GUARD, BROKEN_LOG_GUARD, BAD_HEAD, BAD_TAIL, TOO_SMALL_RING };

void run_fatal(fatal_case c)
{
    errPdInit();
    kora_sim::set_exit_hook(kvi_client_test::print_fatal_desc);
    ring_setup(1024);
    switch (c) {
    case BROKEN_GUARD: {
        uint8_t *p = (uint8_t *)diagbuf_mpd_alloc(0x79, 8, 0, 1, 0, 0);
        memset(p, 0x55, 9);   /* one byte too far */
        diagbuf_mpd_commit(p);
        break;
    }
    case BROKEN_LOG_GUARD: {
        uint8_t *p = (uint8_t *)diagbuf_mpd_alloc(0x10, 16, 0, 1, 0, 0);
        p[6] = 0x5F, p[7] = 0x11;
        p[17] = 0;
        diagbuf_mpd_commit(p);
        break;
    }
    case BAD_HEAD:
        ring.cb.iHead = 2048;
        diagbuf_mpd_alloc(0x79, 8, 0, 1, 0, 0);
        break;
    case BAD_TAIL:
        ring.cb.iTail = 5000;
        diagbuf_mpd_alloc(0x79, 8, 0, 1, 0, 0);
        break;
    case TOO_SMALL_RING:
        ring.cb.iSize = 100;
        diagbuf_mpd_alloc(0x79, 96, 0, 1, 0, 0);
        break;
    }
}

}  // namespace

TEST(DiagBufDeath, BrokenGuardsAndImpossibleIndexesStopTheDomain)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct row {
        fatal_case c;
        const char *want;
    } rows[] = {
        {BROKEN_GUARD, "fatal msg=<error fatal in diagbuf_mpd_check_overrun_pattern hdr = %p, "
                       "mpf_head = %d, mpd_tail = %d> file=<diagbuf_mpd>"},
        {BROKEN_LOG_GUARD, "fatal msg=<diagbuf_mpd_check_overrun_pattern: Log %04X : pri %d> "
                           "file=<diagbuf_mpd>"},
        {BAD_HEAD, "fatal msg=<Assertion iHead < 2 \\* iSize failed> file=<diagbuf_mpd>"},
        {BAD_TAIL, "fatal msg=<Assertion iTail < 2 \\* iSize failed> file=<diagbuf_mpd>"},
        {TOO_SMALL_RING, "fatal msg=<diagbuf_mpd_alloc: buffer_used \\(%d\\) > "
                         "diagmpd_buf->diagbuf_size \\(%d\\)> file=<diagbuf_mpd>"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.c);
        EXPECT_EXIT(
            {
                run_fatal(r.c);
                _exit(0);
            },
            ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL), r.want);
    }
}

/* The drain timer is the root domain's: a timer it will not define stops
 * the channel's opening, and one it will not start stops the first commit
 * that needs the timer running. */
TEST(DiagBufDeath, DrainTimerTheRootDomainRefusesStopsTheDomain)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            errPdInit();
            kora_sim::set_exit_hook(kvi_client_test::print_fatal_desc);
            kora_sim::set_process_id(2);
            rcevt_init();
            rootpd_timers_refuse(TIMERS_DEF, TIMERS_INVALID);
            Diag_LSM_Init();
            _exit(0);
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL),
        "fatal msg=<Failed to create drain timer for Userpd > file=<diag_lsm>");
    EXPECT_EXIT(
        {
            errPdInit();
            kora_sim::set_exit_hook(kvi_client_test::print_fatal_desc);
            osal_init();
            diagbuf_mpd_type *cb = open_shared();
            cb->drain_period = 10;
            if (diagbuf_mpd_create_drain_timer() != OSAL_SUCCESS)
                _exit(2);
            rootpd_timers_refuse(TIMERS_SET, TIMERS_INVALID);
            uint8_t *p = (uint8_t *)diagbuf_mpd_alloc(0x79, 8, 0, 1, 0, 0);
            diagbuf_mpd_commit(p);
            _exit(0);
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL),
        "fatal msg=<Assertion OSAL_SUCCESS == return_val failed> file=<diagbuf_mpd>");
}
