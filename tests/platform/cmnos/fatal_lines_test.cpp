/*
 * The source name and line that each kind of stop leaves in the crash
 * record.
 *
 * A crash-dump reader keys on the record's file and line, so where the
 * system fixes them the record must carry exactly those, whatever line the
 * code sits on here.  Each case stops a child for real; the child's exit
 * hook reads the descriptor through the exit record's pointer and prints it,
 * and the parent matches the print and the record's parameter words.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/chipinfo/ChipInfoKVIClient.h"
#include "core/dal/dalsys_log.h"
#include "core/err/err.h"
#include "core/err/err_kvi_client.h"
#include "core/memheap/mem_heap.h"
#include "core/mutex/core_mutex.h"
#include "core/queue/queue.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "rootpd/chipinfo.h"
#include "rootpd/err_kvi_pd.h"
#include "tests/platform/plat_test_util.h"
#include "wal/wal_peer.h"
#include "whal/whal_dev.h"
#include "whal/whal_sring.h"

using namespace plat_test;
using ::testing::ExitedWithCode;

namespace {

/* A macro name in an asserted expression stays a name in the record. */
#define FATAL_LINES_LIMIT 3

volatile uint32_t g_value = 9;

void assert_at() { A_ASSERT_AT(g_value < FATAL_LINES_LIMIT, 4000); }
void assert_src_at() { A_ASSERT_SRC_AT(g_value == 0, "named_src", 4001); }
void fatal_at() { ERR_FATAL_AT(4002, "stop with %d", g_value, 0, 0); }
void fatal_src_at() { ERR_FATAL_SRC_AT("named_src", 4003, "named stop", 1, 2, 3); }

void pool_stop() { cmnos_allocram(17, 8, 0); }

void heap_assert()
{
    static uint8_t mem[62];
    mem_heap_type h{};
    mem_init_heap(&h, mem, sizeof(mem), nullptr);
}

void sring_second_open()
{
    whal_sring r;
    whal_sring_record_init(&r, 7, 0, 4, 8, 0);
    whal_sring_fw_ep_init(&r.ep[0]);
    whal_sring_fw_ep_init(&r.ep[1]);
    whal_sring_start_write(&r);
    whal_sring_start_write(&r);
}

/* The first open names the crash record; the second fails. */
void err_client_open_fails()
{
    rootpd_err_set_open_result(KORA_ENOTFOUND);
    errPdInit();
}

void fatal_msg() { cmnos_fatal_msg("short text"); }
void queue_assert() { q_init(nullptr); }

void core_mutex_without_try_lock()
{
    static const CoreMutexVtable ops = {nullptr, nullptr, nullptr, nullptr};
    static CoreMutex m = {nullptr, &ops, 0};
    CoreMutex_TryLock(&m);
}

void dalsys_fatal_event() { DALSYS_LogEvent(0, DALSYS_LOGEVENT_FATAL_ERROR, "broken"); }

void chipinfo_open_fails()
{
    rootpd_chipinfo_set_open_result(KORA_ENOTFOUND);
    ChipInfo_Invoke(257, 0, 0);
}

void chip_id_of_mac1() { (void)whal_get_chip_id(1); }
void peer_entry_of_none() { (void)wal_get_peer_entry_assert(0xFFFF); }

/* Any line other than 0: where no line is fixed the record keeps the
 * code's own. */
constexpr int kOwnLine = -1;

struct stop_case {
    const char *name;
    void (*stop)();
    int line;
    const char *msg; /* a regular expression */
    const char *file;
    uint32_t param1;
    bool param1_is_tid; /* the heap's stops carry the failing thread's id, never 0 */
};

const stop_case k_cases[] = {
    {"assertion with a fixed line",
     assert_at,
     4000,
     "Assertion g_value < FATAL_LINES_LIMIT failed",
     "fatal_lines_test",
     0,
     false},
    {"assertion with a fixed source and line",
     assert_src_at,
     4001,
     "Assertion g_value == 0 failed",
     "named_src",
     0,
     false},
    {"fatal with a fixed line", fatal_at, 4002, "stop with %d", "fatal_lines_test", 9, false},
    {"fatal with a fixed source and line", fatal_src_at, 4003, "named stop", "named_src", 1, false},
    {"pool allocation failure", pool_stop, 553, "Assertion 0 failed", "cmnos_allocram", 0, false},
    {"heap check",
     heap_assert,
     kOwnLine,
     "In task 0x%x, Assertion heap_mem_size >= \\(2\\*kMinBlockSize-1\\) failed",
     "memheap",
     0,
     true},
    {"SRNG access opened twice", sring_second_open, 1445, "Assertion rw_state->idle failed", "whal_sring", 0, false},
    {"error client open",
     err_client_open_fails,
     80,
     "err_kvi_client_init :kvi_open failed\n",
     "err_kvi_client",
     0,
     false},
    {"fatal message", fatal_msg, 246, "short text", "cmnos_assert", 0, false},
    {"queue check", queue_assert, kOwnLine, "Assertion q_ptr != NULL failed", "queue", 0, false},
    {"core mutex without try-lock", core_mutex_without_try_lock, 103, "", "CoreMutex", 0, false},
    {"device framework fatal event", dalsys_fatal_event, 174, "Assertion 0 failed", "DALSysLogEvent", 0, false},
    {"chip information open", chipinfo_open_fails, 43, "", "ChipInfoKVIClient", 0, false},
    {"chip id of a MAC this image lacks", chip_id_of_mac1, 46, "Assertion 0 failed", "whal_main_mgmt", 0, false},
    {"peer entry of the none id", peer_entry_of_none, 446, "Assertion 0 failed", "wal_peer_mgmt", 0, false},
};

TEST(FatalLines, EachStopRecordsItsSourceAndLine)
{
    for (const stop_case &c : k_cases) {
        SCOPED_TRACE(c.name);
        std::string line = c.line == kOwnLine ? "[1-9][0-9]*" : std::to_string(c.line);
        std::string rec = arm_exit_record();
        EXPECT_EXIT(
            {
                errPdInit();
                print_desc_on_exit();
                c.stop();
                fprintf(stderr, "returned\n");
                _exit(0);
            },
            ExitedWithCode(EXIT_CODE_FATAL),
            "desc line=" + line + " msg=<" + c.msg + "> file=<" + c.file + ">\n$");
        host::exit_record r = read_record(rec);
        EXPECT_EQ(r.status, EXIT_STATUS);
        EXPECT_EQ(r.u32(ERR_FLAGS), FLAGS_RECORDED);
        EXPECT_NE(r.u32(ERR_DESC), 0u);
        if (c.param1_is_tid)
            EXPECT_NE(r.u32(ERR_PARAM1), 0u);
        else
            EXPECT_EQ(r.u32(ERR_PARAM1), c.param1);
    }
}

}  // namespace
