/*
 * Remote device calls through the root domain's DAL dispatcher (D12): the
 * dispatcher connection, the four attach requests and the words they
 * send, the remote handle and its 100-slot table, detach, the
 * "SystemTimer" device read through the remote path, and the KVI copies.
 *
 * No local driver list is registered here, so every attach misses locally
 * and goes to the dispatcher stand-in, which records each invocation.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/dal/dal_device.h"
#include "core/dal/dal_remote.h"
#include "core/dal/dal_timetick.h"
#include "kora/kora.h"
#include "rootpd/kvi_dal_dispatcher.h"
#include "tests/core/dal/dal_test_util.h"

/* The image's remote side and the root domain's dispatcher number the same
 * calls in headers of their own: they must agree.  Each side's numbers are
 * enumerators of its own type, compared as numbers. */
template <typename A, typename B>
constexpr bool same(A a, B b)
{
    // Both sides go through long long because it holds the value of an enumerator of either
    // signedness up to 32 bits, so the comparison is by number and is not upset by a sign change.
    return (long long)a == (long long)b;
}
// A mismatch stops the build here instead of sending an attach to the wrong method at run time.
// The tests below also spell the numbers out (129, 131, 132, 133), so renumbering both headers
// together would still be noticed.
static_assert(same(DAL_REMOTE_ATTACH, KVI_DAL_ATTACH) && same(DAL_REMOTE_ATTACH_EX, KVI_DAL_ATTACH_EX) &&
              same(DAL_REMOTE_STRING_ATTACH, KVI_DAL_STRING_ATTACH) &&
              same(DAL_REMOTE_STRING_ATTACH_EX, KVI_DAL_STRING_ATTACH_EX));
// A table slot k is sent as method base + k. With the base at 128 and 100 slots the methods run
// from 128 to 227, and the slot tests below rely on both ends.
static_assert(same(DAL_REMOTE_METHOD_BASE, KVI_DAL_METHOD_BASE) && same(DAL_REMOTE_SLOTS, KVI_DAL_SLOTS) &&
              same(DAL_REMOTE_M_INIT, KVI_DAL_M_INIT) && same(DAL_REMOTE_M_INFO, KVI_DAL_M_INFO) &&
              same(DAL_REMOTE_M_SYS_REQUEST, KVI_DAL_M_SYS_REQUEST) &&
              same(DAL_REMOTE_M_FIRST_DEVICE_OP, KVI_DAL_M_FIRST_DEVICE_OP));
// Slot numbers travel as part of the method number, so if the two sides disagreed, a request for
// one timer operation would arrive as another one.
static_assert(same(DAL_TIMETICK_FREQ_HZ, KVI_DAL_TIMETICK_FREQ_HZ) &&
              same(DAL_TIMETICK_VERSION, KVI_DAL_TIMETICK_VERSION) &&
              same(DAL_TIMETICK_SLOT_GET_FREQ, KVI_DAL_TIMETICK_SLOT_GET_FREQ) &&
              same(DAL_TIMETICK_SLOT_GET, KVI_DAL_TIMETICK_SLOT_GET) &&
              same(DAL_TIMETICK_SLOT_GET_TIMETICK64, KVI_DAL_TIMETICK_SLOT_GET_TIMETICK64) &&
              same(DAL_TIMETICK_SLOT_CVT_TO_TIMETICK32, KVI_DAL_TIMETICK_SLOT_CVT_TO_TIMETICK32) &&
              same(DAL_TIMETICK_SLOT_CVT_FROM_TIMETICK32, KVI_DAL_TIMETICK_SLOT_CVT_FROM_TIMETICK32) &&
              same(DAL_TIMETICK_SLOT_CVT_TO_TIMETICK64, KVI_DAL_TIMETICK_SLOT_CVT_TO_TIMETICK64) &&
              same(DAL_TIMETICK_SLOT_CVT_FROM_TIMETICK64, KVI_DAL_TIMETICK_SLOT_CVT_FROM_TIMETICK64) &&
              same(DAL_TIMETICK_UNIT_USEC, KVI_DAL_TIMETICK_UNIT_USEC) &&
              same(DAL_TIMETICK_UNIT_SEC, KVI_DAL_TIMETICK_UNIT_SEC));

namespace {

constexpr DALDEVICEID kChipInfo = 0x0200006F; /* served by the dispatcher */
// With the connection open the dispatcher answers this id with DAL_ERROR_DEVICE_NOT_FOUND. With it
// closed the attach already fails on this side with DAL_ERROR.
constexpr DALDEVICEID kUnknown = 0x0BADBEEF;

class DalRemote : public ::testing::Test {
protected:
    // Holds only the list pointers. The driver lists they point at are neither copied nor changed.
    const DALREG_DriverInfoList *saved_[DALSYSCMN_MAX_MOD_LISTS];
    void SetUp() override
    {
        // The copy has to come before the clearing, or TearDown would put back an empty table.
        std::memcpy(saved_, DALSYSCMN_ModDriverLists, sizeof saved_);
        std::memset(DALSYSCMN_ModDriverLists, 0, sizeof DALSYSCMN_ModDriverLists);
        // The connection may still be open from the test before, since TearDown leaves it open.
        // Init succeeds in both cases, so the next check asks only for a positive handle and not
        // for a new one.
        ASSERT_EQ(DALRemoteInit(), DAL_SUCCESS);
        ASSERT_GT(gRemoteDALInitHandle, 0);
        // Resetting last keeps an open made by this SetUp out of the counters, so a test starts
        // from zero opens, closes and invocations.
        rootpd_dal_reset();
    }
    void TearDown() override
    {
        std::memcpy(DALSYSCMN_ModDriverLists, saved_, sizeof saved_);
    }

    /* The invocations recorded since SetUp (or the last reset). */
    static std::vector<rootpd_dal_invocation> calls() { return rootpd_dal_state_get().log; }
};

// Valid only for a handle made by a remote attach: DALRemoteHandle starts with the DalDeviceHandle
// part, so both have the same address. A local handle has no kvi_handle word behind it.
DALRemoteHandle *remote(DalDeviceHandle *h) { return (DALRemoteHandle *)h; }

/* ---- the dispatcher connection -------------------------------------------------- */

TEST_F(DalRemote, InitOpensTheDispatcherOnceAndDeInitClosesIt)
{
    int32_t h = gRemoteDALInitHandle;
    EXPECT_EQ(DALRemoteInit(), DAL_SUCCESS);
    EXPECT_EQ(gRemoteDALInitHandle, h);
    EXPECT_EQ(rootpd_dal_state_get().dispatcher_opens, 0u) << "already open: no second open";

    // Closing sets the handle to -1, and that value marks the connection as not open. The second
    // DeInit below therefore succeeds without another close, and the count stays at 1.
    EXPECT_EQ(DALRemoteDeInit(), DAL_SUCCESS);
    EXPECT_EQ(gRemoteDALInitHandle, -1);
    EXPECT_EQ(rootpd_dal_state_get().dispatcher_closes, 1u);
    EXPECT_EQ(DALRemoteDeInit(), DAL_SUCCESS) << "not open: nothing to do";
    EXPECT_EQ(rootpd_dal_state_get().dispatcher_closes, 1u);

    // Opening again shows that a closed connection can be reused. The counter reads 1 and not 2
    // because the reset in SetUp came after the first open.
    EXPECT_EQ(DALRemoteInit(), DAL_SUCCESS);
    EXPECT_GT(gRemoteDALInitHandle, 0);
    EXPECT_EQ(rootpd_dal_state_get().dispatcher_opens, 1u);
}

TEST_F(DalRemote, EveryAttachBeforeInitFailsWithMinusOneAndSendsNothing)
{
    // The connection is left closed at the end of this test. That does no harm to the next one,
    // because SetUp opens it again.
    ASSERT_EQ(DALRemoteDeInit(), DAL_SUCCESS);
    uint32_t mark = dal_test::log_mark();
    // A junk value that is not null makes it visible that a failed attach writes null to the
    // caller's handle. It is set again before the second attach for the same reason.
    DalDeviceHandle *h = (DalDeviceHandle *)0x1234;
    EXPECT_EQ(DAL_DeviceAttach(kUnknown, &h), DAL_ERROR);
    EXPECT_EQ(h, nullptr);
    h = (DalDeviceHandle *)0x1234;
    EXPECT_EQ(DAL_StringDeviceAttach(DAL_TIMETICK_DEVICE_NAME, &h), DAL_ERROR);
    EXPECT_EQ(h, nullptr);
    // These two go straight to the inner functions. The handle is already null by now, so only the
    // return value says anything here.
    EXPECT_EQ(_DoRemoteDeviceAttachEx(nullptr, kChipInfo, 1, &h), DAL_ERROR);
    EXPECT_EQ(_DoRemoteStringDeviceAttachEx(nullptr, "x", 1, &h), DAL_ERROR);
    EXPECT_EQ(rootpd_dal_state_get().invocations, 0u);

    std::vector<std::string> who;
    uint32_t now = g_dalsys_log_count.load();
    // The loop runs until i equals now instead of testing for less, so it still works when the
    // 32-bit write counter wraps. It needs fewer than DALSYS_LOG_RECORDS records since the mark,
    // or older ones would have been overwritten.
    for (uint32_t i = mark; i != now; i++) {
        const DALSYSLogRecord &r = g_dalsys_log[i % DALSYS_LOG_RECORDS];
        if (std::strcmp(r.format, "%s: remote DAL handle is NULL") == 0)
            who.push_back(dal_test::arg_string(&r, 0));
    }
    // Comparing the whole list checks the order and the number too: one record for each of the
    // four calls, with DAL_DeviceAttach and DAL_StringDeviceAttach ending up in the inner
    // functions named here.
    EXPECT_EQ(who, (std::vector<std::string>{"_DoRemoteDeviceAttach", "_DoRemoteStringDeviceAttach",
                                             "_DoRemoteDeviceAttachEx",
                                             "_DoRemoteStringDeviceAttachEx"}));
}

/* ---- the four attaches ---------------------------------------------------------------- */

TEST_F(DalRemote, AttachByIdInvokes129WithTheId)
{
    DalDeviceHandle *h = nullptr;
    ASSERT_EQ(DAL_DeviceAttach(kChipInfo, &h), DAL_SUCCESS);
    auto c = calls();
    // Exactly one invocation: the failed local lookup sends nothing, and the attach is not
    // followed by an Init.
    ASSERT_EQ(c.size(), 1u);
    EXPECT_TRUE(c[0].on_dispatcher);
    EXPECT_EQ(c[0].method, 129u);
    EXPECT_EQ(c[0].args, std::vector<uint32_t>{kChipInfo});
    // The positive result is the device's own KVI handle. It is compared below with the word
    // stored in the new object, and later calls are invoked on it.
    ASSERT_GT(c[0].result, 0);

    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->dwDalHandleId, DALDEVICE_REMOTE_HANDLE_ID);
    EXPECT_FALSE(DALISLOCALHANDLE(h));
    // The handle points into the shared table DALRemote_Vtbl, so remote devices differ in their
    // kvi_handle word and not in their functions.
    EXPECT_EQ(h->pVtbl, &DALRemote_Vtbl.std);
    EXPECT_EQ(h->pClientCtxt, &remote(h)->kvi_handle) << "third word: its own KVI-handle word";
    EXPECT_EQ(h->dwVtblLen, 0u);
    EXPECT_EQ(remote(h)->kvi_handle, c[0].result);
    EXPECT_EQ(rootpd_dal_state_get().device_attaches, 1u);

    // The detach shows up in the detach counter but not in the invocation log, which still holds
    // only the attach.
    EXPECT_EQ(DAL_DeviceDetach(h), DAL_SUCCESS);
    EXPECT_EQ(rootpd_dal_state_get().device_detaches, 1u);
    EXPECT_EQ(calls().size(), 1u) << "no Init or DeInit is sent from this side";
}

TEST_F(DalRemote, AttachByNameInvokes132WithTheNameAndItsLengthWithoutTheZero)
{
    DalDeviceHandle *h = nullptr;
    ASSERT_EQ(DAL_StringDeviceAttach(DAL_TIMETICK_DEVICE_NAME, &h), DAL_SUCCESS);
    auto c = calls();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].method, 132u);
    ASSERT_EQ(c[0].args.size(), 2u);
    // Arguments are recorded as 32-bit words, so a pointer is compared after the same narrowing.
    EXPECT_EQ(c[0].args[0], (uint32_t)(uintptr_t)DAL_TIMETICK_DEVICE_NAME);
    // "SystemTimer" has 11 letters; with the closing zero it would be 12.
    EXPECT_EQ(c[0].args[1], 11u);
    EXPECT_EQ(c[0].name, "SystemTimer");
    EXPECT_EQ(h->dwDalHandleId, DALDEVICE_REMOTE_HANDLE_ID);
    EXPECT_EQ(DAL_DeviceDetach(h), DAL_SUCCESS);
}

TEST_F(DalRemote, VersionedAttachesInvoke131And133)
{
    // Static storage gives the argument a fixed address that the recorded word can be compared
    // with.
    static const char arg[] = "client-arg";
    DalDeviceHandle *h = nullptr;
    ASSERT_EQ(DAL_DeviceAttachEx(arg, kChipInfo, 0x00010000, &h), DAL_SUCCESS);
    auto c = calls();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].method, 131u);
    // The order is client argument, device id, version. The by-name form below puts the name
    // pointer in the place of the id and, unlike method 132, sends no length.
    EXPECT_EQ(c[0].args,
              (std::vector<uint32_t>{(uint32_t)(uintptr_t)arg, kChipInfo, 0x00010000}));
    EXPECT_EQ(c[0].arg_string, "client-arg");
    EXPECT_EQ(DAL_DeviceDetach(h), DAL_SUCCESS);

    // Starts the log and the counters again, so the balance at the end covers one successful
    // attach by name and the two refusals.
    rootpd_dal_reset();
    ASSERT_EQ(DAL_StringDeviceAttachEx(nullptr, DAL_TIMETICK_DEVICE_NAME, 0x00010000, &h),
              DAL_SUCCESS);
    c = calls();
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].method, 133u);
    EXPECT_EQ(c[0].args,
              (std::vector<uint32_t>{0, (uint32_t)(uintptr_t)DAL_TIMETICK_DEVICE_NAME, 0x00010000}));
    EXPECT_EQ(c[0].name, "SystemTimer");
    EXPECT_EQ(DAL_DeviceDetach(h), DAL_SUCCESS);

    /* The root domain checks the version: a newer major is refused. */
    h = (DalDeviceHandle *)0x1234;
    EXPECT_EQ(DAL_DeviceAttachEx(nullptr, kChipInfo, 0x00020000, &h), DAL_ERROR_VERSION_MISMATCH);
    EXPECT_EQ(h, nullptr);
    h = (DalDeviceHandle *)0x1234;
    // Only the low half differs from the accepted 0x00010000, and this too is refused.
    EXPECT_EQ(DAL_StringDeviceAttachEx(nullptr, DAL_TIMETICK_DEVICE_NAME, 0x00010001, &h),
              DAL_ERROR_VERSION_MISMATCH);
    EXPECT_EQ(h, nullptr);
    // Equal counts show that the refused attaches left no device open.
    EXPECT_EQ(rootpd_dal_state_get().device_attaches, rootpd_dal_state_get().device_detaches);
}

TEST_F(DalRemote, AFailedInvocationIsLoggedAndReturned)
{
    uint32_t mark = dal_test::log_mark();
    DalDeviceHandle *h = nullptr;
    // Calls the inner function to see its own error code and its own treatment of the handle,
    // without the public attach around it.
    EXPECT_EQ(_DoRemoteDeviceAttach(kUnknown, &h), DAL_ERROR_DEVICE_NOT_FOUND);
    EXPECT_EQ(h, nullptr) << "handle out untouched";
    const DALSYSLogRecord *r =
        dal_test::logged_since(mark, "%s: kora_kvi_handle_invoke failed remoteKviRet:0x%x");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(dal_test::arg_string(r, 0), "_DoRemoteDeviceAttach");
    // Read as a signed number this word is -82, since 0x100000000 - 0xFFFFFFAE is 0x52. The log
    // keeps the result of the invocation itself, not the DAL code that the caller gets.
    EXPECT_EQ(r->args[1], 0xFFFFFFAEu);
}

/* ---- the remote table ---------------------------------------------------------------- */

TEST_F(DalRemote, SlotKInvokesMethod128PlusKWithTheWordsAfterTheHandle)
{
    DalDeviceHandle *h = nullptr;
    ASSERT_EQ(DAL_DeviceAttach(kChipInfo, &h), DAL_SUCCESS);
    // Kept before the slot calls, so that each recorded invocation can be matched to this device
    // and told from one on the dispatcher.
    int kvi = remote(h)->kvi_handle;
    rootpd_dal_reset();

    // Fetches slot k as a function with the caller word, the handle and ten more words, the full
    // set that the checks below expect to be forwarded.
    auto slot = [h](uint32_t k) { return DalDevice_Slot<DALResult(uint32_t, DalDeviceHandle *, uint32_t,
                                                                  uint32_t, uint32_t, uint32_t,
                                                                  uint32_t, uint32_t, uint32_t,
                                                                  uint32_t, uint32_t, uint32_t)>(h, k); };
    // Slot 9 comes directly after the standard slots and slot 99 is the last one: 128 + 9 = 137
    // and 128 + 99 = 227. Slot 50 stands for the middle, with 178.
    slot(9)(DAL_CALLER_LOCAL, h, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
    slot(99)(DAL_CALLER_LOCAL, h, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20);
    slot(50)(DAL_CALLER_LOCAL, h, 0xA, 0xB, 0, 0, 0, 0, 0, 0, 0, 0);
    auto c = calls();
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].method, 137u);
    // The caller word and the handle are dropped; the ten words after them arrive in order.
    EXPECT_EQ(c[0].args, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(c[1].method, 227u);
    EXPECT_EQ(c[1].args, (std::vector<uint32_t>{11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
    EXPECT_EQ(c[2].method, 178u);
    for (const auto &i : c) {
        EXPECT_FALSE(i.on_dispatcher);
        EXPECT_EQ(i.handle, kvi) << "invoked on the device's own KVI handle";
        EXPECT_EQ(i.device, "0x0200006f");
    }

    /* A masked handle value reaches the same device. */
    slot(9)((uint32_t)DAL_CALLER_LOCAL, (DalDeviceHandle *)((uintptr_t)h | 1), 0, 0, 0, 0, 0, 0,
            0, 0, 0, 0);
    // Bit 0 was set in the handle passed above. The call must clear it before reading kvi_handle,
    // or it would read one byte off and invoke on a wrong handle.
    EXPECT_EQ(calls().back().handle, kvi);
    EXPECT_EQ(DAL_DeviceDetach(h), DAL_SUCCESS);
}

TEST_F(DalRemote, SlotsZeroAndOneReturnMinusOneAndSendNothing)
{
    DalDeviceHandle *h = nullptr;
    ASSERT_EQ(DAL_DeviceAttach(kChipInfo, &h), DAL_SUCCESS);
    rootpd_dal_reset();
    DalDeviceHandle *out = nullptr;
    // Taken straight from the table. Attaching and detaching go through the DAL_ functions, so
    // these two slots only report failure, and the out handle keeps its value.
    EXPECT_EQ(h->pVtbl->Attach(nullptr, kChipInfo, &out, 0), DAL_ERROR);
    EXPECT_EQ(h->pVtbl->Detach(DAL_CALLER_LOCAL, h), DAL_ERROR);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(rootpd_dal_state_get().invocations, 0u);
    EXPECT_EQ(rootpd_dal_state_get().device_detaches, 0u) << "the device stays attached";
    EXPECT_EQ(DAL_DeviceDetach(h), DAL_SUCCESS);
    EXPECT_EQ(rootpd_dal_state_get().device_detaches, 1u);
}

// On a device handle the numbers 130 to 136 mean the standard slots 2 to 8, while on the
// dispatcher 131 to 133 are attaches. Which one is meant depends on the handle invoked.
TEST_F(DalRemote, StandardSlotsInvoke130To136WithTheirOwnWords)
{
    DalDeviceHandle *h = nullptr;
    ASSERT_EQ(DAL_StringDeviceAttach(DAL_TIMETICK_DEVICE_NAME, &h), DAL_SUCCESS);
    rootpd_dal_reset();
    DalDeviceInfo info = {};
    uint32_t need = 0;
    EXPECT_EQ(DalDevice_Init(h), 0);
    EXPECT_EQ(DalDevice_Open(h, 1), 0);
    EXPECT_EQ(DalDevice_Info(h, &info, sizeof info), 0);
    EXPECT_EQ(DalDevice_PowerEvent(h, 5, 6), 0);
    // The device answers this request with an error, but the six words are still sent and are
    // checked below.
    EXPECT_EQ(DalDevice_SysRequest(h, 1, &info, 2, &info, 3, &need), DAL_ERROR);
    EXPECT_EQ(DalDevice_Close(h), 0);
    EXPECT_EQ(DalDevice_DeInit(h), 0);
    auto c = calls();
    // The log follows the order of the calls, not of the slots: Close is slot 5 and DeInit slot 3,
    // hence 133 and then 131 at the end.
    ASSERT_EQ(c.size(), 7u);
    const uint32_t ip = (uint32_t)(uintptr_t)&info;
    EXPECT_EQ(c[0].method, 130u);
    EXPECT_TRUE(c[0].args.empty());
    EXPECT_EQ(c[1].method, 132u);
    EXPECT_EQ(c[1].args, std::vector<uint32_t>{1});
    EXPECT_EQ(c[2].method, 134u);
    EXPECT_EQ(c[2].args, (std::vector<uint32_t>{ip, 40}));
    EXPECT_EQ(c[3].method, 135u);
    EXPECT_EQ(c[3].args, (std::vector<uint32_t>{5, 6}));
    EXPECT_EQ(c[4].method, 136u);
    EXPECT_EQ(c[4].args, (std::vector<uint32_t>{1, ip, 2, ip, 3, (uint32_t)(uintptr_t)&need}));
    EXPECT_EQ(c[5].method, 133u);
    EXPECT_EQ(c[6].method, 131u);
    // The pointer went out as a plain word, and the device's answer was written through it into
    // the caller's structure.
    EXPECT_EQ(info.sizeOfInfo, 40u);
    EXPECT_EQ(info.Version, DAL_TIMETICK_VERSION);
    EXPECT_STREQ(info.Name, "SystemTimer");
    EXPECT_EQ(DAL_DeviceDetach(h), DAL_SUCCESS);
}

TEST_F(DalRemote, DetachOfANegativeKviHandleKeepsTheObject)
{
    // Built by hand on the stack with a handle of -1, a value that no successful attach gives.
    // Because of its storage, a detach that freed the object would be an error.
    DALRemoteHandle obj = {{DALDEVICE_REMOTE_HANDLE_ID, &DALRemote_Vtbl.std, nullptr, 0}, -1};
    obj.h.pClientCtxt = &obj.kvi_handle;
    EXPECT_EQ(_DoRemoteDeviceDetach(&obj.h), DAL_ERROR);
    EXPECT_EQ(DAL_DeviceDetach(&obj.h), DAL_SUCCESS) << "DAL_DeviceDetach ignores the result";
    EXPECT_EQ(obj.h.dwDalHandleId, DALDEVICE_REMOTE_HANDLE_ID);
}

/* ---- "SystemTimer" through the remote path ----------------------------------------- */

TEST_F(DalRemote, SystemTimerReadsASaneTimeAndConvertsMicrosecondsAt19Point2)
{
    DalDeviceHandle *h = nullptr;
    ASSERT_EQ(DAL_StringDeviceAttach(DAL_TIMETICK_DEVICE_NAME, &h), DAL_SUCCESS);

    uint32_t freq = 0;
    EXPECT_EQ(DalTimetick_GetFreq(h, &freq), DAL_SUCCESS);
    EXPECT_EQ(freq, 19200000u);

    // The remote reading is taken between two local ones. Since it comes from the same counter, it
    // has to lie between them.
    uint64_t before = kora_timer_get_ticks();
    uint64_t t = 0;
    EXPECT_EQ(DalTimetick_GetTimetick64(h, &t), DAL_SUCCESS);
    uint64_t after = kora_timer_get_ticks();
    EXPECT_LE(before, t);
    EXPECT_LE(t, after);
    uint64_t t2 = 0;
    EXPECT_EQ(DalTimetick_GetTimetick64(h, &t2), DAL_SUCCESS);
    EXPECT_GE(t2, t) << "the counter never runs backwards";
    uint32_t lo = 0;
    EXPECT_EQ(DalTimetick_Get(h, &lo), DAL_SUCCESS);
    // The unsigned difference stays right when the low word wraps between the two readings. The
    // limit of 19200000 ticks is one second.
    EXPECT_EQ(lo - (uint32_t)t2 < 19200000u, true) << "low word of the same counter";

    // Ticks are microseconds times 19.2, rounded down: 1 gives 19 (from 19.2) and 5 gives exactly
    // 96. The last input needs more than 32 bits and gives 82463372083 (from .2 more).
    const struct {
        uint64_t us, ticks;
    } cases[] = {
        {0, 0}, {1, 19}, {5, 96}, {20, 384}, {50, 960}, {100, 1920}, {1000, 19200},
        {1000000, 19200000}, {1000000000, 19200000000ULL}, {0x100000000ULL, 82463372083ULL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.us);
        // Starts at 1 so that the case with a result of 0 shows that the output was written.
        uint64_t ticks = 1;
        EXPECT_EQ(DalTimetick_CvtToTimetick64(h, c.us, DAL_TIMETICK_UNIT_USEC, &ticks), DAL_SUCCESS);
        EXPECT_EQ(ticks, c.ticks);
    }
    // This is a copy of the log, so the reference taken from it stays valid while later calls add
    // records. Its last entry is the conversion of 0x100000000, whose low word is 0 and high word
    // 1.
    auto c = calls();
    const auto &cvt = c.back();
    EXPECT_EQ(cvt.method, 128u + DAL_TIMETICK_SLOT_CVT_TO_TIMETICK64);
    EXPECT_EQ(cvt.args[0], 0u) << "a 64-bit argument goes low word first";
    EXPECT_EQ(cvt.args[1], 1u);
    EXPECT_EQ(cvt.args[2], DAL_TIMETICK_UNIT_USEC);

    uint64_t v = 0;
    // One millisecond is 19200 ticks, so 3 give 57600. One second is 19200000, so 2 give 38400000.
    // The tick unit passes the value through unchanged.
    EXPECT_EQ(DalTimetick_CvtToTimetick64(h, 3, DAL_TIMETICK_UNIT_MSEC, &v), DAL_SUCCESS);
    EXPECT_EQ(v, 57600u);
    EXPECT_EQ(DalTimetick_CvtToTimetick64(h, 2, DAL_TIMETICK_UNIT_SEC, &v), DAL_SUCCESS);
    EXPECT_EQ(v, 38400000u);
    EXPECT_EQ(DalTimetick_CvtToTimetick64(h, 77, DAL_TIMETICK_UNIT_TICK, &v), DAL_SUCCESS);
    EXPECT_EQ(v, 77u);
    EXPECT_EQ(DalTimetick_CvtFromTimetick64(h, 19200000000ULL, DAL_TIMETICK_UNIT_USEC, &v),
              DAL_SUCCESS);
    EXPECT_EQ(v, 1000000000u);
    // 19200 * 7 + 5 is five ticks over 7 ms, and the rest is dropped.
    EXPECT_EQ(DalTimetick_CvtFromTimetick64(h, 19200 * 7 + 5, DAL_TIMETICK_UNIT_MSEC, &v),
              DAL_SUCCESS);
    EXPECT_EQ(v, 7u);
    uint32_t v32 = 0;
    EXPECT_EQ(DalTimetick_CvtToTimetick32(h, 1000, DAL_TIMETICK_UNIT_USEC, &v32), DAL_SUCCESS);
    EXPECT_EQ(v32, 19200u);
    EXPECT_EQ(DalTimetick_CvtFromTimetick32(h, 96, DAL_TIMETICK_UNIT_USEC, &v32), DAL_SUCCESS);
    EXPECT_EQ(v32, 5u);
    EXPECT_EQ(DalTimetick_CvtToTimetick64(h, 1, 9, &v), DAL_ERROR) << "unknown unit";
    EXPECT_EQ(DalTimetick_GetFreq(h, nullptr), DAL_ERROR);
    EXPECT_EQ(DAL_DeviceDetach(h), DAL_SUCCESS);
}

/* ---- copies across the domain boundary --------------------------------------------- */

TEST_F(DalRemote, CopiesInvoke82And83OnTheCallerDomainHandle)
{
    char caller[8] = "abcdefg";
    char mine[8] = {};
    // The count of 8 includes the closing zero, so the string comparison after each copy also
    // depends on the last byte arriving.
    EXPECT_EQ(DALSYS_CopyFromCaller(KORA_KVI_GENERIC_HANDLE, mine, caller, 8), 0);
    EXPECT_STREQ(mine, "abcdefg");
    std::memcpy(mine, "1234567", 8);
    EXPECT_EQ(DALSYS_CopyToCaller(KORA_KVI_GENERIC_HANDLE, caller, mine, 8), 0);
    EXPECT_STREQ(caller, "1234567");
    // A null target is reported through the return value.
    EXPECT_NE(DALSYS_CopyToCaller(KORA_KVI_GENERIC_HANDLE, nullptr, mine, 8), 0);
}

}  // namespace
