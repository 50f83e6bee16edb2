/*
 * Device framework: attach by id and by name, the first client's Init and
 * the last client's DeInit, versioned attaches, proxy and null handles,
 * the driver-side reference counts, registration, and the framework start
 * from two threads.
 *
 * A test driver stands in for the image's local drivers: it serves three
 * ids with two device contexts, a named device, the versioned id
 * 0x02000145 (whose DevCfg "DalVersionInfo" is 2) and a proxy id.  The
 * fixture registers its list as "this image's" list through the DevCfg
 * hook, in an emptied registered-list table, and removes it afterwards (so
 * a framework that an earlier test of this process started is left without
 * lists).  Start-up itself runs in child processes.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/dal/dal_device.h"
#include "core/dal/dal_remote.h"
#include "core/dal/dalprop.h"
#include "rootpd/kvi_dal_dispatcher.h"
#include "tests/core/dal/dal_test_util.h"
#include "tests/core/dal/dalsys_test_threads.h"

namespace {

// A, B and C belong to one driver that has only two device contexts, so the third id attached at
// the same time finds none free.
constexpr DALDEVICEID kDevA = 0x0DA70001;
constexpr DALDEVICEID kDevB = 0x0DA70002;
constexpr DALDEVICEID kDevC = 0x0DA70003;
constexpr DALDEVICEID kDevProxy = 0x0DA70010;
constexpr DALDEVICEID kDevVersioned = 0x02000145; /* "DalVersionInfo" = 2 */
// No driver list of this test names this id, so the local lookup misses it.
constexpr DALDEVICEID kDevUnknown = 0x0BADBEEF;
const char kStrDev[] = "test/strdev";

/* ---- the test driver ------------------------------------------------------ */

struct test_dev_ctxt {
    // The head must stay the first member: the framework hands back DALDevCtxt pointers, and
    // dev_of casts them to this type.
    DALDevCtxt head;
    uint32_t own;
};
// The contexts follow the driver head directly. The framework is told their size in SetUp, since
// each one is larger than a bare DALDevCtxt.
struct test_drv_ctxt {
    DALDrvCtxt head;
    test_dev_ctxt devs[2];
};
// One attached handle with its client context. in_use belongs to the test driver: t_attach sets it
// once the framework has accepted the client, and t_detach clears it when the last reference goes.
struct test_client {
    DALClientCtxt head;
    uint32_t in_use;
};

// Call counts, plus the arguments of the latest t_attach. SetUp clears them, and a test that loops
// over cases clears them again for each case.
struct driver_counts {
    uint32_t driver_inits, driver_deinits;
    uint32_t attaches, inits, deinits, detaches, infos;
    uint32_t last_version;
    const char *last_arg;
    DALDEVICEID last_id;
    uint32_t proxy_detaches;
};

// The counters are plain integers. The concurrent test can expect exact totals only because the
// framework serialises its calls into the driver.
driver_counts g_n;
// What t_init and t_info return. A test sets a failure code here to drive the framework down its
// undo path.
DALResult g_init_result;
DALResult g_info_result;
uint32_t g_info_version;
test_drv_ctxt g_drv;
// A fixed pool of handles. When all 16 are in use, t_attach fails with DAL_ERROR.
test_client g_clients[16];

DALResult drv_init(DALDrvCtxt *) { g_n.driver_inits++; return DAL_SUCCESS; }
DALResult drv_deinit(DALDrvCtxt *, DalDeviceHandle *) { g_n.driver_deinits++; return DAL_SUCCESS; }

// Declared ahead because k_vtbl names t_attach, while the body of t_attach needs k_vtbl.
DALResult t_attach(const char *arg, DALDEVICEID id, DalDeviceHandle **out, uint32_t version);

DALResult t_detach(uint32_t, DalDeviceHandle *h)
{
    test_client *c = (test_client *)h->pClientCtxt;
    g_n.detaches++;
    // DALFW_Release returns the references that remain. Each handle gets one in t_attach, so its
    // detach brings the count to 0 and the slot can be reused.
    if (DALFW_Release(&c->head, h) == 0)
        c->in_use = 0;
    return DAL_SUCCESS;
}
// The call is counted before the result is returned, so a failing Init shows up in inits too.
DALResult t_init(uint32_t, DalDeviceHandle *) { g_n.inits++; return g_init_result; }
DALResult t_deinit(uint32_t, DalDeviceHandle *) { g_n.deinits++; return DAL_SUCCESS; }
DALResult t_open(uint32_t, DalDeviceHandle *, uint32_t) { return DAL_SUCCESS; }
DALResult t_close(uint32_t, DalDeviceHandle *) { return DAL_SUCCESS; }
DALResult t_info(uint32_t, DalDeviceHandle *, DalDeviceInfo *info, uint32_t size)
{
    g_n.infos++;
    // Only Version is filled in, and only when the caller's size matches the full structure. The
    // result is set separately, so a test can make Info fail whatever the version says.
    if (size == sizeof(DalDeviceInfo))
        info->Version = g_info_version;
    return g_info_result;
}
DALResult t_power(uint32_t, DalDeviceHandle *, uint32_t, uint32_t) { return DAL_SUCCESS; }
DALResult t_sysreq(uint32_t, DalDeviceHandle *, uint32_t, const void *, uint32_t, void *, uint32_t,
                   uint32_t *)
{
    return DAL_ERROR;
}

// A local handle announces DAL_LOCAL_VTBL_LEN slots, so the standard ones are padded up to that
// length. The padding entries are null, as this driver has no operations of its own.
struct test_vtbl {
    DalDevice std;
    DalSlotFn own[DAL_LOCAL_VTBL_LEN - DAL_SLOT_FIRST_DEVICE_OP];
};
const test_vtbl k_vtbl = {
    {t_attach, t_detach, t_init, t_deinit, t_open, t_close, t_info, t_power, t_sysreq}, {}};

// Takes a free client slot, binds it to a device context through the framework, then builds the
// handle inside the slot. The out pointer is written only on success.
DALResult t_attach(const char *arg, DALDEVICEID id, DalDeviceHandle **out, uint32_t version)
{
    g_n.attaches++;
    g_n.last_version = version;
    g_n.last_arg = arg;
    g_n.last_id = id;
    test_client *c = nullptr;
    for (test_client &k : g_clients)
        if (!k.in_use) {
            // The slot is not marked yet. If the framework refuses the client below, the slot
            // simply stays free.
            c = &k;
            break;
        }
    if (c == nullptr)
        return DAL_ERROR;
    // Clears what an earlier client left in the slot, including its old handle and binding.
    std::memset(c, 0, sizeof *c);
    // Id 0 means an attach by name, with the name in arg. Any other id is looked up as a number
    // and arg is not used.
    DALResult r = id == 0 ? DALFW_AttachToStringDevice(arg, &g_drv.head, &c->head)
                          : DALFW_AttachToDevice(id, &g_drv.head, &c->head);
    if (r != DAL_SUCCESS)
        return r;
    c->in_use = 1;
    // The handle points back to its own client slot. t_detach and dev_of both start from this
    // pointer, and reading it as a DALClientCtxt works because head is the first member.
    c->head.DalDevHandle = {DALDEVICE_LOCAL_HANDLE_ID, &k_vtbl.std, c, DAL_LOCAL_VTBL_LEN};
    // The single reference of this handle, given back by DALFW_Release in t_detach.
    DALFW_AddRef(&c->head);
    *out = &c->head.DalDevHandle;
    return DAL_SUCCESS;
}

/* A proxy driver: one shared handle that DAL_DeviceDetach must leave alone. */
DALResult p_detach(uint32_t, DalDeviceHandle *) { g_n.proxy_detaches++; return DAL_SUCCESS; }
// The attach slot is null because an attach comes in through p_attach in the driver info. p_detach
// only counts, to show whether a detach got through to the proxy.
const test_vtbl k_proxy_vtbl = {
    {nullptr, p_detach, t_init, t_deinit, t_open, t_close, t_info, t_power, t_sysreq}, {}};
DalDeviceHandle g_proxy_handle;
DALResult p_attach(const char *, DALDEVICEID, DalDeviceHandle **out, uint32_t)
{
    // Every attach gives out the same handle. The proxy handle id is what tells it apart from a
    // local one, and no client slot or device context is used.
    g_proxy_handle = {DALDEVICE_PROXY_HANDLE_ID, &k_proxy_vtbl.std, &g_proxy_handle, 0};
    *out = &g_proxy_handle;
    return DAL_SUCCESS;
}

const DALDEVICEID k_main_ids[] = {kDevA, kDevB, kDevC};
const DALDEVICEID k_versioned_ids[] = {kDevVersioned};
const DALDEVICEID k_proxy_ids[] = {kDevProxy};
// The number must match the length of the id array beside it.
const DALREG_DriverInfo k_main_info = {t_attach, 3, k_main_ids};
const DALREG_DriverInfo k_versioned_info = {t_attach, 1, k_versioned_ids};
const DALREG_DriverInfo k_proxy_info = {p_attach, 1, k_proxy_ids};
// Has no ids and is not in k_drivers, so no lookup by id finds it. It is reached only through the
// named entry that SetUp writes to g_string_devs.
const DALREG_DriverInfo k_string_info = {t_attach, 0, nullptr};
const DALREG_DriverInfo *const k_drivers[] = {&k_main_info, &k_versioned_info, &k_proxy_info};
const DALREG_DriverInfoList k_test_list = {3, k_drivers};

// Filled in SetUp rather than initialised as a constant, since the entry needs a computed name
// hash.
DALProp_StringDevice g_string_devs[1];
const DALPROP_PropsInfo k_test_props = {nullptr, nullptr, 1, g_string_devs};

// Two handles to the same device give the same pointer here. It must be called while the handle is
// still attached.
test_dev_ctxt *dev_of(DalDeviceHandle *h)
{
    return (test_dev_ctxt *)((DALClientCtxt *)h->pClientCtxt)->pDALDevCtxt;
}

// Tests expect 16 at their end, which shows that no handle was left attached.
uint32_t free_clients(void)
{
    uint32_t n = 0;
    for (const test_client &c : g_clients)
        n += c.in_use == 0;
    return n;
}

class DalDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The image's properties are registered only if none are there yet, so later tests in the
        // same process do not add them again.
        if (devcfg_find_props(0) == nullptr) {
            devcfg_list_create();
            devcfg_register_image_props();
        }
        // With the table empty, the test list lands in slot 0 and no other list can answer an id
        // that a test expects to be missing.
        std::memset(DALSYSCMN_ModDriverLists, 0, sizeof DALSYSCMN_ModDriverLists);
        g_n = {};
        g_init_result = DAL_SUCCESS;
        g_info_result = DAL_SUCCESS;
        g_info_version = 0x00010002;
        std::memset(&g_drv, 0, sizeof g_drv);
        // Two device contexts, each sizeof(test_dev_ctxt) bytes, in a driver that starts
        // uninitialised and without references.
        g_drv.head = {drv_init, drv_deinit, 2, sizeof(test_dev_ctxt), 0, 0};
        std::memset(g_clients, 0, sizeof g_clients);
        // The entry stores the address of k_string_info as a 32-bit number, so it relies on 32-bit
        // addresses.
        g_string_devs[0] = {kStrDev, dalprop_name_hash(kStrDev), 0,
                            (uint32_t)(uintptr_t)&k_string_info, 0, nullptr};
        // The tables must be set before the registration, which enters the list named here. The
        // check on slot 0 confirms it took this one.
        DALSYSCMN_SetDevCfgTables(&k_test_props, &k_test_list);
        ASSERT_EQ(DALSYSCMN_RegisterModDriverList(), DAL_SUCCESS);
        ASSERT_EQ(DALSYSCMN_ModDriverLists[0], &k_test_list);
        // Comes last, so the counts and the log that the tests read do not include the
        // registration itself.
        rootpd_dal_reset();
    }
    void TearDown() override
    {
        // Must run while the test tables are still set, because it removes the list they name. A
        // test that has deregistered already does no harm: a repeated call still returns
        // DAL_SUCCESS.
        DALSYSCMN_DeRegisterModDriverList();
        DALSYSCMN_SetDevCfgTables(&devcfg_image_props, &gDALModDriverInfoList);
    }
};

/* ---- attach by id ---------------------------------------------------------- */

TEST_F(DalDevice, TwoAttachesGiveTwoHandlesInitOnceDeInitAtLastDetach)
{
    DalDeviceHandle *h1 = nullptr, *h2 = nullptr;
    ASSERT_EQ(DAL_DeviceAttach(kDevA, &h1), DAL_SUCCESS);
    ASSERT_EQ(DAL_DeviceAttach(kDevA, &h2), DAL_SUCCESS);
    ASSERT_NE(h1, nullptr);
    ASSERT_NE(h2, nullptr);
    EXPECT_NE(h1, h2);
    EXPECT_EQ(h1->dwDalHandleId, DALDEVICE_LOCAL_HANDLE_ID);
    EXPECT_EQ(h1->dwVtblLen, DAL_LOCAL_VTBL_LEN);
    EXPECT_EQ(h1->pVtbl, &k_vtbl.std);
    EXPECT_EQ(dev_of(h1), dev_of(h2)) << "one device context";
    EXPECT_EQ(dev_of(h1), &g_drv.devs[0]);
    // Both the device and the driver count two clients here, so the first detach must leave both
    // running and only the second may shut them down.
    EXPECT_EQ(dev_of(h1)->head.dwRefs, 2u);
    EXPECT_EQ(dev_of(h1)->head.DevId, kDevA);
    EXPECT_EQ(g_drv.head.dwRefs, 2u);
    EXPECT_EQ(g_n.inits, 1u) << "Init for the first client only";
    EXPECT_EQ(g_n.driver_inits, 1u);
    EXPECT_EQ(g_n.last_version, 0u) << "an unversioned driver gets the three-argument call";
    EXPECT_EQ(g_n.last_arg, nullptr);

    EXPECT_EQ(DAL_DeviceDetach(h1), DAL_SUCCESS);
    EXPECT_EQ(g_n.deinits, 0u);
    EXPECT_EQ(g_n.detaches, 1u);
    EXPECT_EQ(g_drv.devs[0].head.dwRefs, 1u);
    EXPECT_EQ(DAL_DeviceDetach(h2), DAL_SUCCESS);
    EXPECT_EQ(g_n.deinits, 1u) << "DeInit at the last detach";
    EXPECT_EQ(g_n.detaches, 2u);
    EXPECT_EQ(g_n.driver_deinits, 1u);
    // The last client takes the driver down as well: it is marked uninitialised and its context is
    // cleared for the next device.
    EXPECT_EQ(g_drv.head.bInit, 0u);
    EXPECT_EQ(g_drv.devs[0].head.DevId, 0u) << "context freed";
    EXPECT_EQ(g_drv.devs[0].head.pDALDrvCtxt, nullptr);
    EXPECT_EQ(free_clients(), 16u);
}

TEST_F(DalDevice, EachIdTakesTheLowestFreeContextAndAFullDriverRefuses)
{
    DalDeviceHandle *a = nullptr, *b = nullptr, *c = nullptr;
    ASSERT_EQ(DAL_DeviceAttach(kDevA, &a), DAL_SUCCESS);
    ASSERT_EQ(DAL_DeviceAttach(kDevB, &b), DAL_SUCCESS);
    // Contexts are handed out from the lowest index: A gets 0 and B gets 1, which leaves none for
    // C.
    EXPECT_EQ(dev_of(a), &g_drv.devs[0]);
    EXPECT_EQ(dev_of(b), &g_drv.devs[1]);
    EXPECT_EQ(g_drv.devs[1].head.dwDevCtxtRefIdx, 1u);
    EXPECT_EQ(g_n.inits, 2u) << "each device has its first client";
    EXPECT_EQ(g_n.driver_inits, 1u) << "the driver is initialised once";

    // A junk value that is not null, so the null check below proves that the failed call wrote to
    // h.
    c = (DalDeviceHandle *)0x1234;
    EXPECT_EQ(DAL_DeviceAttach(kDevC, &c), DAL_ERROR) << "no free context; not a remote case";
    EXPECT_EQ(c, nullptr);
    // Only a device that is not found is passed on to the remote side. A driver that knows the id
    // but has no room ends the attach locally.
    EXPECT_EQ(rootpd_dal_state_get().invocations, 0u);

    // This frees context 0 while B keeps context 1, so C must now take index 0.
    EXPECT_EQ(DAL_DeviceDetach(a), DAL_SUCCESS);
    ASSERT_EQ(DAL_DeviceAttach(kDevC, &c), DAL_SUCCESS);
    EXPECT_EQ(dev_of(c), &g_drv.devs[0]);
    EXPECT_EQ(g_drv.devs[0].head.DevId, kDevC);
    EXPECT_EQ(DAL_DeviceDetach(b), DAL_SUCCESS);
    EXPECT_EQ(DAL_DeviceDetach(c), DAL_SUCCESS);
    // A, B and C each had one first and one last client. The driver is shut down only once,
    // because B kept it alive between A's detach and C's attach.
    EXPECT_EQ(g_n.inits, 3u);
    EXPECT_EQ(g_n.deinits, 3u);
    EXPECT_EQ(g_n.driver_deinits, 1u);
}

TEST_F(DalDevice, FailedInitUndoesTheAttach)
{
    // An arbitrary failure code, different from DAL_ERROR, to show that the caller gets the result
    // of Init unchanged.
    g_init_result = -5;
    DalDeviceHandle *h = (DalDeviceHandle *)0x1234;
    EXPECT_EQ(DAL_DeviceAttach(kDevA, &h), -5);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(g_n.detaches, 1u) << "the handle is detached";
    EXPECT_EQ(g_n.deinits, 0u) << "no DeInit after a failed Init";
    EXPECT_EQ(g_drv.devs[0].head.DevId, 0u);
    EXPECT_EQ(free_clients(), 16u);
}

TEST_F(DalDevice, LowBitOfAHandleIsMasked)
{
    DalDeviceHandle *h = nullptr;
    ASSERT_EQ(DAL_DeviceAttach(kDevA, &h), DAL_SUCCESS);
    // Handles are aligned pointers, so bit 0 is clear in a real one. The detach must strip the
    // added bit and still reach the driver with the true address.
    EXPECT_EQ(DAL_DeviceDetach((DalDeviceHandle *)((uintptr_t)h | 1)), DAL_SUCCESS);
    EXPECT_EQ(g_n.deinits, 1u);
    EXPECT_EQ(g_n.detaches, 1u);
}

/* ---- versions ------------------------------------------------------------------ */

TEST_F(DalDevice, AttachExAcceptsTheSameMajorAndAMinorAtLeastTheClients)
{
    // The driver reports 0x00010002: major 1 in the upper half, minor 2 in the lower. A client
    // asking for 0x00010001 passes, 0x00010003 fails as minor 3 is above 2, and 0x00000002 fails
    // because major 0 differs from 1.
    const struct {
        uint32_t client;
        DALResult result;
    } cases[] = {
        {0x00010002, DAL_SUCCESS},
        {0x00010001, DAL_SUCCESS},
        {0x00010000, DAL_SUCCESS},
        {0x00010003, DAL_ERROR_VERSION_MISMATCH},
        {0x00020000, DAL_ERROR_VERSION_MISMATCH},
        {0x00000002, DAL_ERROR_VERSION_MISMATCH},
        {0xFFFFFFFF, DAL_ERROR_VERSION_MISMATCH},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << "client 0x" << c.client);
        // Each case is one full cycle of attach and detach, so the counts below are per case.
        g_n = {};
        DalDeviceHandle *h = (DalDeviceHandle *)0x1234;
        EXPECT_EQ(DAL_DeviceAttachEx("arg", kDevA, c.client, &h), c.result);
        // The version is compared after Init and Info have run, so a refused client causes both
        // calls too.
        EXPECT_EQ(g_n.inits, 1u);
        EXPECT_EQ(g_n.infos, 1u);
        EXPECT_EQ(g_n.last_arg, nullptr) << "the local step passes no arg string";
        if (c.result == DAL_SUCCESS) {
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(DAL_DeviceDetach(h), DAL_SUCCESS);
        } else {
            EXPECT_EQ(h, nullptr);
        }
        // One detach in either case: made by the test after a success, by the framework itself
        // after a refusal.
        EXPECT_EQ(g_n.detaches, 1u);
        EXPECT_EQ(g_n.deinits, 1u) << "a refused client was the last: DeInit";
        EXPECT_EQ(free_clients(), 16u);
    }
    EXPECT_EQ(rootpd_dal_state_get().invocations, 0u) << "local devices never reach D12";
}

TEST_F(DalDevice, AttachExWithAFailingInfoKeepsTheHandle)
{
    // Info fails after the attach has succeeded. The caller then sees DAL_ERROR rather than -7,
    // and unlike a version mismatch the handle is not taken back.
    g_info_result = -7;
    DalDeviceHandle *h = nullptr;
    EXPECT_EQ(DAL_DeviceAttachEx(nullptr, kDevA, 0x00010002, &h), DAL_ERROR);
    ASSERT_NE(h, nullptr) << "the handle stays attached and in the handle out";
    EXPECT_EQ(dev_of(h)->head.dwRefs, 1u);
    EXPECT_EQ(g_n.detaches, 0u);
    // Despite the error result the caller owns this handle and has to detach it, or its client
    // slot stays in use.
    EXPECT_EQ(DAL_DeviceDetach(h), DAL_SUCCESS);
}

TEST_F(DalDevice, VersionedDriverReceivesThreeForAClientWithoutVersion)
{
    DalDeviceHandle *h = nullptr;
    ASSERT_EQ(DAL_DeviceAttach(kDevVersioned, &h), DAL_SUCCESS);
    EXPECT_EQ(g_n.last_id, kDevVersioned);
    // kDevA, which has no version entry in DevCfg, gets 0 in the same place.
    EXPECT_EQ(g_n.last_version, 3u);
    EXPECT_EQ(DAL_DeviceDetach(h), DAL_SUCCESS);

    /* The local step of the versioned attach looks up with version -1 too;
     * the client's version is checked afterwards through Info. */
    g_info_version = 0x00020001;
    // Client 2.0 against driver 2.1: the majors match and minor 0 is not above 1, so it is
    // accepted. The driver still receives 3 and not the client's 0x00020000.
    ASSERT_EQ(DAL_DeviceAttachEx(nullptr, kDevVersioned, 0x00020000, &h), DAL_SUCCESS);
    EXPECT_EQ(g_n.last_version, 3u);
    EXPECT_EQ(DAL_DeviceDetach(h), DAL_SUCCESS);
}

/* ---- other handles ------------------------------------------------------------------ */

TEST_F(DalDevice, ProxyHandleDetachReturnsZeroAndLeavesTheProxyAttached)
{
    DalDeviceHandle *h = nullptr;
    ASSERT_EQ(DAL_DeviceAttach(kDevProxy, &h), DAL_SUCCESS);
    // The handle is the driver's own shared one, with nothing allocated for this client.
    EXPECT_EQ(h, &g_proxy_handle);
    EXPECT_EQ(g_n.inits, 0u) << "no first-client Init through a proxy";
    EXPECT_EQ(DAL_DeviceDetach(h), DAL_SUCCESS);
    // DAL_DeviceDetach reports success without calling the detach slot of the proxy's table.
    EXPECT_EQ(g_n.proxy_detaches, 0u);
    EXPECT_EQ(g_n.deinits, 0u);
}

TEST_F(DalDevice, NullHandleDetachFails)
{
    // The mark is taken before the call, so the search below sees only records logged after it.
    uint32_t mark = dal_test::log_mark();
    EXPECT_EQ(DAL_DeviceDetach(nullptr), DAL_ERROR);
    // Records are found by their format string. The arguments are stored apart, and argument 0 is
    // the name of the function that logged.
    const DALSYSLogRecord *r = dal_test::logged_since(mark, "%s: hDalDevice is NULL");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->level, DALSYS_LOGEVENT_ERROR);
    EXPECT_EQ(dal_test::arg_string(r, 0), "DAL_DeviceDetach");
}

/* ---- not found locally ------------------------------------------------------------------ */

TEST_F(DalDevice, UnknownIdIsALocalMissAndGoesRemote)
{
    uint32_t mark = dal_test::log_mark();
    DalDeviceHandle *h = (DalDeviceHandle *)0x1234;
    // Calls the local lookup on its own first, to show that it reports the miss without involving
    // the dispatcher.
    EXPECT_EQ(DALSYSCMN_GetDeviceObject(kDevUnknown, nullptr, &h, DAL_CLIENT_VERSION_NONE),
              DAL_ERROR_DEVICE_NOT_FOUND);
    const DALSYSLogRecord *r = dal_test::logged_since(mark, "%s: Device not found- pszArg:0x%x");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(dal_test::arg_string(r, 0), "DALSYSCMN_GetDeviceObject");

    /* The dispatcher does not serve it either: its result comes back. */
    EXPECT_EQ(DAL_DeviceAttach(kDevUnknown, &h), DAL_ERROR_DEVICE_NOT_FOUND);
    EXPECT_EQ(h, nullptr);
    auto s = rootpd_dal_state_get();
    // A single entry: the direct lookup above sent nothing, and the full attach sent one request
    // that carries only the id.
    ASSERT_EQ(s.log.size(), 1u);
    EXPECT_EQ(s.log[0].method, 129u);
    EXPECT_EQ(s.log[0].args, std::vector<uint32_t>{kDevUnknown});
}

TEST_F(DalDevice, UnknownIdBeforeRemoteInitGivesMinusOneAndNoHandle)
{
    // With the remote interface closed, a local miss has nowhere to go. The result is then
    // DAL_ERROR, not the DAL_ERROR_DEVICE_NOT_FOUND that an answering dispatcher gives.
    ASSERT_EQ(DALRemoteDeInit(), DAL_SUCCESS);
    uint32_t mark = dal_test::log_mark();
    DalDeviceHandle *h = (DalDeviceHandle *)0x1234;
    EXPECT_EQ(DAL_DeviceAttach(kDevUnknown, &h), DAL_ERROR);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(rootpd_dal_state_get().invocations, 0u) << "nothing is sent";
    const DALSYSLogRecord *r = dal_test::logged_since(mark, "%s: remote DAL handle is NULL");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(dal_test::arg_string(r, 0), "_DoRemoteDeviceAttach");

    // Set to junk again, since the call above has already cleared it.
    h = (DalDeviceHandle *)0x1234;
    EXPECT_EQ(DAL_DeviceAttachEx(nullptr, kDevUnknown, 0x00010000, &h), DAL_ERROR);
    EXPECT_EQ(h, nullptr);
    r = dal_test::logged_since(mark, "%s: device not found- DevId:0x%x");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(dal_test::arg_string(r, 0), "DAL_DeviceAttachEx");
    // A numeric argument is kept as its raw value, so it can be compared directly.
    EXPECT_EQ(r->args[1], kDevUnknown);
}

/* ---- attach by name ------------------------------------------------------------------ */

TEST_F(DalDevice, NamedDeviceAttachesLocallyThroughItsStringDeviceEntry)
{
    DalDeviceHandle *h1 = nullptr, *h2 = nullptr;
    // The name is matched to the entry in g_string_devs, which leads to k_string_info and from
    // there to t_attach.
    ASSERT_EQ(DAL_StringDeviceAttach(kStrDev, &h1), DAL_SUCCESS);
    // This compares pointers, not text: the driver must receive the very address of kStrDev.
    EXPECT_EQ(g_n.last_arg, kStrDev) << "the name is the arg string";
    EXPECT_EQ(g_n.last_id, 0u) << "named devices attach with id 0";
    EXPECT_EQ(g_n.inits, 1u);
    EXPECT_EQ(dev_of(h1)->head.strDeviceName, kStrDev);
    ASSERT_EQ(DAL_StringDeviceAttach(kStrDev, &h2), DAL_SUCCESS);
    // The second attach finds the context by its device name, as the id is 0 for every named
    // device.
    EXPECT_EQ(dev_of(h1), dev_of(h2));
    EXPECT_EQ(g_n.inits, 1u);
    EXPECT_EQ(DAL_DeviceDetach(h1), DAL_SUCCESS);
    EXPECT_EQ(DAL_DeviceDetach(h2), DAL_SUCCESS);
    EXPECT_EQ(g_n.deinits, 1u);
    EXPECT_EQ(g_drv.devs[0].head.strDeviceName, nullptr) << "context freed";

    ASSERT_EQ(DAL_StringDeviceAttachEx("arg", kStrDev, 0x00010002, &h1), DAL_SUCCESS);
    EXPECT_EQ(g_n.last_arg, kStrDev) << "the driver gets the device name, not the arg string";
    EXPECT_EQ(DAL_DeviceDetach(h1), DAL_SUCCESS);
    h1 = (DalDeviceHandle *)0x1234;
    // The driver reports minor 2, so a client asking for minor 3 is refused. The attach is undone,
    // which the free slot count below confirms.
    EXPECT_EQ(DAL_StringDeviceAttachEx("arg", kStrDev, 0x00010003, &h1),
              DAL_ERROR_VERSION_MISMATCH);
    EXPECT_EQ(h1, nullptr);
    EXPECT_EQ(free_clients(), 16u);
    EXPECT_EQ(rootpd_dal_state_get().invocations, 0u);
}

TEST_F(DalDevice, UnknownNameIsALocalMissAndGoesRemote)
{
    uint32_t mark = dal_test::log_mark();
    DalDeviceHandle *h = (DalDeviceHandle *)0x1234;
    EXPECT_EQ(DAL_StringDeviceAttach("no/such/device", &h), DAL_ERROR_DEVICE_NOT_FOUND);
    EXPECT_EQ(h, nullptr);
    // The local step and the public function log nearly the same text. They differ in the dash and
    // the colon after "found", so each search finds its own record.
    const DALSYSLogRecord *r = dal_test::logged_since(mark, "%s: device not found- pszDevName:%s");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(dal_test::arg_string(r, 0), "DALSYSCMN_GetStringDeviceObject");
    EXPECT_EQ(dal_test::arg_string(r, 1), "no/such/device");
    r = dal_test::logged_since(mark, "%s: device not found: pszDevName:%s");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(dal_test::arg_string(r, 0), "DAL_StringDeviceAttach");
    auto s = rootpd_dal_state_get();
    ASSERT_EQ(s.log.size(), 1u);
    // An attach by name uses method 132 and carries the name, where an attach by id uses 129 and
    // carries the number.
    EXPECT_EQ(s.log[0].method, 132u);
    EXPECT_EQ(s.log[0].name, "no/such/device");

    h = (DalDeviceHandle *)0x1234;
    // The Ex form also tries the remote side after the local miss, but logs that failure with a
    // text of its own.
    EXPECT_EQ(DAL_StringDeviceAttachEx(nullptr, "no/such/device", 1, &h),
              DAL_ERROR_DEVICE_NOT_FOUND);
    EXPECT_EQ(h, nullptr);
    r = dal_test::logged_since(mark, "%s: device not found remotely: pszDevName:%s");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(dal_test::arg_string(r, 0), "DAL_StringDeviceAttachEx");
}

/* ---- registration ------------------------------------------------------------------ */

TEST_F(DalDevice, RegistrationWithoutAFreeSlotStillStartsTheRemoteInterface)
{
    // An empty list used only to occupy slots. Slot 0 already holds the test list from SetUp, so
    // the loop from 1 fills the table.
    static const DALREG_DriverInfoList other = {0, k_drivers};
    for (uint32_t i = 1; i < DALSYSCMN_MAX_MOD_LISTS; i++)
        DALSYSCMN_ModDriverLists[i] = &other;
    // Closed beforehand so that an open handle afterwards can only come from the registration.
    ASSERT_EQ(DALRemoteDeInit(), DAL_SUCCESS);
    uint32_t mark = dal_test::log_mark();
    // A full table is logged but does not change the result, and the remote interface is opened
    // all the same.
    EXPECT_EQ(DALSYSCMN_RegisterModDriverList(), DAL_SUCCESS);
    const DALSYSLogRecord *r = dal_test::logged_since(mark, "%s: Failed- pModDriverList:0x%x");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(dal_test::arg_string(r, 0), "DALSYSCMN_RegisterModDriverList");
    EXPECT_EQ(r->args[1], (uint32_t)(uintptr_t)&k_test_list);
    EXPECT_GT(gRemoteDALInitHandle, 0);
    for (uint32_t i = 1; i < DALSYSCMN_MAX_MOD_LISTS; i++)
        DALSYSCMN_ModDriverLists[i] = nullptr;
}

TEST_F(DalDevice, DeRegistrationRemovesTheListAndClosesTheDispatcher)
{
    ASSERT_GT(gRemoteDALInitHandle, 0);
    EXPECT_EQ(DALSYSCMN_DeRegisterModDriverList(), DAL_SUCCESS);
    EXPECT_EQ(DALSYSCMN_ModDriverLists[0], nullptr);
    EXPECT_EQ(gRemoteDALInitHandle, -1);
    // SetUp reset the counts after its own registration, so this one close belongs to the call
    // above.
    EXPECT_EQ(rootpd_dal_state_get().dispatcher_closes, 1u);
    DalDeviceHandle *h = (DalDeviceHandle *)0x1234;
    // The local lookup finds no list, and the remote step has no handle to send through, so the
    // result is DAL_ERROR rather than not found.
    EXPECT_EQ(DAL_DeviceAttach(kDevA, &h), DAL_ERROR) << "no list, no dispatcher";
    EXPECT_EQ(h, nullptr);

    // The list is gone by now, so the second call has nothing to remove. It logs that and still
    // returns DAL_SUCCESS.
    uint32_t mark = dal_test::log_mark();
    EXPECT_EQ(DALSYSCMN_DeRegisterModDriverList(), DAL_SUCCESS);
    const DALSYSLogRecord *r = dal_test::logged_since(mark, "%s: Failed- pModDriverList:0x%x");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(dal_test::arg_string(r, 0), "DALSYSCMN_DeRegisterModDriverList");
}

/* ---- the framework lock ------------------------------------------------------------ */

void attach_detach_loop(void *arg)
{
    // Points to a counter on the test's stack, which stays valid because the test joins the
    // threads before it returns.
    uint32_t *failures = (uint32_t *)arg;
    for (int i = 0; i < 400; i++) {
        DalDeviceHandle *h = nullptr;
        if (DAL_DeviceAttach(kDevA, &h) != DAL_SUCCESS || h == nullptr) {
            // Relaxed order is enough: the total is read only after the joins.
            __atomic_add_fetch(failures, 1, __ATOMIC_RELAXED);
            continue;
        }
        if (DAL_DeviceDetach(h) != DAL_SUCCESS)
            __atomic_add_fetch(failures, 1, __ATOMIC_RELAXED);
    }
}

TEST_F(DalDevice, ConcurrentAttachesAndDetachesKeepTheCountsConsistent)
{
    // Four threads with 400 rounds each make 1600 attaches. Each thread holds at most one handle
    // at a time, so the pool of 16 cannot run out.
    static dalsys_test::thread_slot threads[4];
    uint32_t failures = 0;
    for (auto &t : threads)
        dalsys_test::start(&t, 100, attach_detach_loop, &failures, "dal_attach");
    for (auto &t : threads)
        dalsys_test::join(&t);
    EXPECT_EQ(failures, 0u);
    EXPECT_EQ(g_n.attaches, 1600u);
    EXPECT_EQ(g_n.detaches, 1600u);
    // The number of Inits depends on how the threads overlap: one that attaches while another
    // holds the device causes none. Only the balance with DeInit and a minimum of one are fixed.
    EXPECT_EQ(g_n.inits, g_n.deinits);
    EXPECT_GE(g_n.inits, 1u);
    EXPECT_EQ(g_n.driver_inits, g_n.driver_deinits);
    EXPECT_EQ(g_drv.devs[0].head.dwRefs, 0u);
    EXPECT_EQ(g_drv.head.dwRefs, 0u);
    EXPECT_EQ(free_clients(), 16u);
}

/* ---- driver-side helpers ----------------------------------------------------------- */

TEST_F(DalDevice, ReleaseOfAnUnboundClientDoesNothing)
{
    // A zeroed client has no device context, so there is no count to drop and the result is 0.
    DALClientCtxt c = {};
    EXPECT_EQ(DALFW_Release(&c, nullptr), 0u);
    // A driver without contexts or callbacks. The attach fails, yet bInit ends up as 1: the driver
    // is initialised before a free context is looked for.
    test_drv_ctxt empty = {};
    empty.head.dwSizeDevCtxt = sizeof(test_dev_ctxt);
    EXPECT_EQ(DALFW_AttachToDevice(kDevA, &empty.head, &c), DAL_ERROR) << "no device contexts";
    EXPECT_EQ(empty.head.bInit, 1u);
}

/* ---- framework start (child processes) ----------------------------------------------- */

volatile uint32_t g_a_done, g_b_done;
// Written by thread B before it sets g_b_done, and read by the main thread after the join.
volatile int32_t g_b_saw_handle;

void init_mod_a(void *)
{
    DALSYS_InitMod();
    __atomic_store_n(&g_a_done, 1, __ATOMIC_SEQ_CST);
}

void init_mod_b(void *)
{
    DALSYS_InitMod();
    // Copied straight after the return, to show what a second caller can rely on: the remote
    // handle must already be open.
    g_b_saw_handle = gRemoteDALInitHandle;
    __atomic_store_n(&g_b_done, 1, __ATOMIC_SEQ_CST);
}

// Start-up steps that ran twice would enter the image's list twice and give 2 here.
uint32_t image_list_slots(void)
{
    uint32_t n = 0;
    for (const DALREG_DriverInfoList *l : DALSYSCMN_ModDriverLists)
        n += l == &gDALModDriverInfoList;
    return n;
}

/* Thread A starts the framework and is held inside the dispatcher's open
 * (step 3 of 4); thread B calls in meanwhile and must wait on the word. */
[[noreturn]] void init_mod_twice_child(void)
{
    static dalsys_test::thread_slot a, b;
    // The hold is set before thread A starts, so A cannot slip through the open.
    rootpd_dal_hold_opens(true);
    dalsys_test::start(&a, 100, init_mod_a, nullptr, "init_a");
    // B is started only once A is known to be inside the open, which fixes who comes first.
    dalsys_test::spin_until([] { return rootpd_dal_state_get().opens_held == 1; });
    dalsys_test::start(&b, 100, init_mod_b, nullptr, "init_b");
    // Gives B time to return too early. The flags are read while A is still held, so both must be
    // 0.
    usleep(200 * 1000);
    uint32_t b_early = __atomic_load_n(&g_b_done, __ATOMIC_SEQ_CST);
    uint32_t a_early = __atomic_load_n(&g_a_done, __ATOMIC_SEQ_CST);
    // Still 1 if B is waiting outside. A second start-up run would have been held in the open as
    // well and made it 2.
    uint32_t held = rootpd_dal_state_get().opens_held;
    // Must come before the joins, since neither thread can finish while the open is held.
    rootpd_dal_hold_opens(false);
    dalsys_test::join(&a);
    dalsys_test::join(&b);
    DALSYS_InitMod(); /* a third call returns at once */
    auto s = rootpd_dal_state_get();
    // The parent sees only the exit code and stderr, so all findings go into one line that it
    // matches as a whole.
    fprintf(stderr, "early=%u,%u held=%u opens=%u lists=%u b_saw_open=%d props=%d\n", a_early,
            b_early, held, s.dispatcher_opens, image_list_slots(), g_b_saw_handle > 0,
            devcfg_find_props(0) != nullptr);
    _exit(0);
}

TEST(DalSysInitMod, CalledFromTwoThreadsRunsItsStepsOnceAndTheSecondWaits)
{
    // In this style the child runs the test program afresh, so the framework has not been started
    // by an earlier test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(init_mod_twice_child(), ::testing::ExitedWithCode(0),
                "early=0,0 held=1 opens=1 lists=1 b_saw_open=1 props=1");
}

[[noreturn]] void init_deinit_child(void)
{
    DALSYS_InitMod();
    // Read before the shutdown, so the line can show the count going from 1 to 0.
    uint32_t lists = image_list_slots();
    DalDeviceHandle *h = nullptr;
    DALResult r = DAL_StringDeviceAttach(DAL_TIMETICK_DEVICE_NAME, &h);
    DALResult d = DAL_DeviceDetach(h);
    DALSYS_DeInitMod();
    auto s = rootpd_dal_state_get();
    // The slot count, the close count and the handle are read after DALSYS_DeInitMod. They show
    // that the list has left the table and the dispatcher was closed once.
    fprintf(stderr, "lists=%u attach=%d detach=%d after=%u closes=%u handle=%d\n", lists, r, d,
            image_list_slots(), s.dispatcher_closes, gRemoteDALInitHandle);
    _exit(0);
}

TEST(DalSysInitMod, StartedFrameworkAttachesRemotelyAndDeInitModDeregisters)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // attach=0 and detach=0 are DAL_SUCCESS values, and handle=-1 is the closed state of the
    // remote interface.
    EXPECT_EXIT(init_deinit_child(), ::testing::ExitedWithCode(0),
                "lists=1 attach=0 detach=0 after=0 closes=1 handle=-1");
}

}  // namespace
