/*
 * Shared-memory and SMP2P clients against their driver stand-ins: what
 * each call passes, what comes back, the protection domains that must not
 * open the drivers, refusals, and the fatal stop on a failed invocation.
 */
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "core/err/err_kvi_client.h"
#include "tests/core/kvi_client_test_util.h"
#include "tests/support/test_support.h"

using namespace kvi_client_test;
using err_test::arm_exit_record;
using err_test::read_record;

class SmemClient : public KviClient {};

TEST_F(SmemClient, AllocPassesTheRequestAndReturnsTheItem)
{
    ASSERT_EQ(smem_kvi_user_init(), 0);
    EXPECT_GT(smem_handle, 0);
    EXPECT_EQ(rootpd_smem_opens(), 1u);

    void *p = smem_alloc(469, 4096);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ((uint32_t)(uintptr_t)p, rootpd_smem_item_addr(469));
    auto calls = rootpd_smem_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, 256u);
    EXPECT_EQ(calls[0].host, 0xFFFF);
    EXPECT_EQ(calls[0].item, 469);
    EXPECT_EQ(calls[0].size, 4096u);
    EXPECT_EQ(calls[0].addr, 0u);
    EXPECT_EQ(calls[0].reserved, 0u);

    /* What the image writes, the other processors read. */
    static_cast<uint8_t *>(p)[4095] = 0x5A;
    EXPECT_EQ(rootpd_smem_item_bytes(469)[4095], 0x5A);
}

TEST_F(SmemClient, GetAddrReturnsSizeAndAddress)
{
    ASSERT_EQ(smem_kvi_user_init(), 0);
    rootpd_smem_set_item(77, 200);
    uint32_t size = 1;
    void *p = smem_get_addr(77, &size);
    EXPECT_EQ((uint32_t)(uintptr_t)p, rootpd_smem_item_addr(77));
    EXPECT_EQ(size, 200u);
    auto calls = rootpd_smem_calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, 257u);
    EXPECT_EQ(calls[0].host, 0xFFFF);
    EXPECT_EQ(calls[0].item, 77);
    EXPECT_EQ(calls[0].size, 0u);
}

TEST_F(SmemClient, RefusalsGiveNullNotAStop)
{
    ASSERT_EQ(smem_kvi_user_init(), 0);
    uint32_t size = 0xABCD;
    EXPECT_EQ(smem_get_addr(1234, &size), nullptr);  /* never allocated */
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(smem_alloc(469, 100), nullptr);         /* exists with another size */
    EXPECT_EQ(smem_alloc(0x10000, 4), nullptr);       /* does not fit 16 bits */
    EXPECT_EQ(smem_get_addr(469, nullptr), nullptr);
    EXPECT_EQ(rootpd_smem_calls().size(), 2u);
}

TEST_F(SmemClient, ExFormsReturnApiRet)
{
    ASSERT_EQ(smem_kvi_user_init(), 0);
    smem_request req = {0xFFFF, 469, 0, 0, 0};
    EXPECT_EQ(smem_get_addr_ex(&req), 0);
    EXPECT_EQ(req.size, 4096u);
    EXPECT_EQ(req.addr, rootpd_smem_item_addr(469));
    smem_request bad = {0xFFFF, 469, 8, 0, 0};
    EXPECT_EQ(smem_alloc_ex(&bad), ROOTPD_SMEM_ERR_SIZE);
    EXPECT_EQ(smem_alloc_ex(nullptr), 0);
    EXPECT_EQ(smem_get_addr_ex(nullptr), 0);
}

TEST_F(SmemClient, OtherProtectionDomainsOpenNothing)
{
    kora_sim::set_process_id(3);
    EXPECT_EQ(smem_kvi_user_init(), 0);
    EXPECT_LE(smem_handle, 0);
    EXPECT_EQ(rootpd_smem_opens(), 0u);
    EXPECT_EQ(smem_alloc(469, 4096), nullptr);
    uint32_t size = 5;
    EXPECT_EQ(smem_get_addr(469, &size), nullptr);
    EXPECT_EQ(size, 0u);
    smem_request req = {0xFFFF, 469, 4096, 0, 0};
    EXPECT_EQ(smem_alloc_ex(&req), 0);
    EXPECT_TRUE(rootpd_smem_calls().empty());
}

TEST_F(SmemClient, FailedOpenLeavesTheHandleUnset)
{
    rootpd_smem_fail_open(KORA_EBUSY);
    EXPECT_EQ(smem_kvi_user_init(), KORA_EBUSY);
    EXPECT_LE(smem_handle, 0);
    EXPECT_EQ(smem_alloc(469, 4096), nullptr);
    rootpd_smem_fail_open(0);
    smem_init();
    EXPECT_GT(smem_handle, 0);
}

TEST_F(SmemClient, FailedInvocationStopsTheDomain)
{
    std::string p = arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            kora_sim::set_exit_hook(print_fatal_desc);
            smem_init();
            rootpd_smem_fail_invoke(KORA_EINVAL);
            smem_alloc(469, 4096);
            _exit(0);
        },
        ::testing::ExitedWithCode(kora_sim::EXIT_CODE_FATAL),
        "fatal msg=<kora_kvi_handle_invoke failed! smem_type=%d, kvi_ret=%d, api_ret=%s\\.> "
        "file=<smem>");
    host::exit_record r = read_record(p);
    EXPECT_EQ(r.status, 0x20200u);
    EXPECT_EQ(r.u32(err_test::ERR_PARAM1), 469u);
    EXPECT_EQ(r.u32(err_test::ERR_PARAM2), (uint32_t)KORA_EINVAL);
    EXPECT_EQ(r.u32(err_test::ERR_PARAM3), 0xFFFFFFFFu);  /* api_ret never written */
}

/* ---- SMP2P -------------------------------------------------------------------- */

class Smp2pClient : public KviClient {};

TEST_F(Smp2pClient, UsersShareOneOpenAndTheLastClosesIt)
{
    ASSERT_EQ(smp2p_kvi_user_init(), 0);
    ASSERT_EQ(smp2p_kvi_user_init(), 0);
    EXPECT_EQ(rootpd_smp2p_opens(), 1u);
    EXPECT_EQ(smp2p_users, 2u);
    EXPECT_EQ(smp2p_deinit(), 0);
    EXPECT_GE(smp2p_handle, 0);
    EXPECT_EQ(rootpd_smp2p_closes(), 0u);
    EXPECT_EQ(smp2p_send_ipc_spare_int(SMEM_SPARE_IPC1), SMP2P_STATUS_SUCCESS);
    EXPECT_EQ(smp2p_deinit(), 0);
    EXPECT_EQ(smp2p_handle, -1);
    EXPECT_EQ(rootpd_smp2p_closes(), 1u);
    EXPECT_EQ(smp2p_send_ipc_spare_int(SMEM_SPARE_IPC1), SMP2P_STATUS_NOT_INIT);
    EXPECT_EQ(smp2p_deinit(), SMP2P_STATUS_NOT_INIT);
}

TEST_F(Smp2pClient, FailedOpenDoesNotCountTheUser)
{
    rootpd_smp2p_fail_open(KORA_ENOMEM);
    EXPECT_EQ(smp2p_kvi_user_init(), KORA_ENOMEM);
    EXPECT_EQ(smp2p_users, 0u);
    EXPECT_EQ(smp2p_handle, -1);
    EXPECT_EQ(smp2p_write(1, 1), SMP2P_STATUS_NOT_INIT);
}

TEST_F(Smp2pClient, EveryOperationAnswersNotInitOutsideProcess2)
{
    kora_sim::set_process_id(4);
    smp2p_init();
    EXPECT_EQ(rootpd_smp2p_opens(), 0u);
    EXPECT_EQ(smp2p_users, 0u);
    uint32_t e = 0, v = 0;
    EXPECT_EQ(smp2p_create(&e, 1, "wlan"), -8);
    EXPECT_EQ(smp2p_register(&e, 1, "wlan"), -8);
    EXPECT_EQ(smp2p_write(e, 1), -8);
    EXPECT_EQ(smp2p_modify(e, 1, 2), -8);
    EXPECT_EQ(smp2p_modify_ex(e, 1, 2, 3), -8);
    EXPECT_EQ(smp2p_read(e, &v), -8);
    EXPECT_EQ(smp2p_wait(e), -8);
    EXPECT_EQ(smp2p_send_ipc_spare_int(SMEM_SPARE_IPC1), -8);
    EXPECT_EQ(smp2p_unsupported(), -1);
    EXPECT_TRUE(rootpd_smp2p_calls().empty());
}

TEST_F(Smp2pClient, OperationsPassTheirWords)
{
    ASSERT_EQ(smp2p_kvi_user_init(), 0);
    uint32_t e = 0;
    ASSERT_EQ(smp2p_create(&e, 5, "wlan_state"), 0);
    EXPECT_NE(e, 0u);
    ASSERT_EQ(smp2p_write(e, 0x0F0F), 0);
    ASSERT_EQ(smp2p_modify(e, 0x000F, 0x3000), 0);
    ASSERT_EQ(smp2p_modify_ex(e, 0x0100, 0x0001, 7), 0);
    uint32_t v = 0;
    ASSERT_EQ(smp2p_read(e, &v), 0);
    EXPECT_EQ(v, 0x3E01u);
    ASSERT_EQ(smp2p_send_ipc_spare_int(SMEM_SPARE_IPC1), 0);

    auto calls = rootpd_smp2p_calls();
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].method, 256u);
    EXPECT_EQ(calls[0].args[0], (uint32_t)(uintptr_t)&e);
    EXPECT_EQ(calls[0].args[1], 5u);
    EXPECT_EQ(calls[0].name, "wlan_state");
    EXPECT_EQ(calls[0].args[3], 11u);  /* with the terminator */
    EXPECT_EQ(calls[1].args, (std::vector<uint32_t>{e, 0xFFFFFFFFu, 0x0F0F, 0}));
    EXPECT_EQ(calls[2].args, (std::vector<uint32_t>{e, 0x000F, 0x3000, 0}));
    EXPECT_EQ(calls[3].args, (std::vector<uint32_t>{e, 0x0100, 0x0001, 7}));
    EXPECT_EQ(calls[4].method, 261u);
    EXPECT_EQ(calls[5].method, 265u);
    EXPECT_EQ(calls[5].args, (std::vector<uint32_t>{12}));
    EXPECT_EQ(rootpd_smp2p_spare_ints(), (std::vector<uint32_t>{12}));
}

TEST_F(Smp2pClient, BadNamesAreRefusedBeforeTheDriver)
{
    ASSERT_EQ(smp2p_kvi_user_init(), 0);
    uint32_t e = 0;
    EXPECT_EQ(smp2p_create(&e, 1, nullptr), SMP2P_STATUS_INVALID_PARAM);
    EXPECT_EQ(smp2p_create(&e, 1, ""), SMP2P_STATUS_INVALID_PARAM);
    EXPECT_EQ(smp2p_create(&e, 1, "sixteen_chars_xx"), SMP2P_STATUS_INVALID_PARAM);
    EXPECT_EQ(smp2p_register(nullptr, 1, "wlan"), SMP2P_STATUS_INVALID_PARAM);
    EXPECT_TRUE(rootpd_smp2p_calls().empty());
    EXPECT_EQ(smp2p_create(&e, 1, "fifteen_chars_x"), 0);
}

TEST_F(Smp2pClient, DriverRefusalsComeBackUnchanged)
{
    ASSERT_EQ(smp2p_kvi_user_init(), 0);
    uint32_t v = 0;
    EXPECT_EQ(smp2p_read(999, &v), KORA_EINVAL);
    EXPECT_EQ(smp2p_write(999, 1), KORA_EINVAL);
    EXPECT_EQ(smp2p_wait(999), KORA_EINVAL);
    EXPECT_EQ(smp2p_send_ipc_spare_int(40), KORA_EINVAL);
}

TEST_F(Smp2pClient, WaitReturnsAfterTheRemoteWrites)
{
    ASSERT_EQ(smp2p_kvi_user_init(), 0);
    uint32_t e = 0;
    ASSERT_EQ(smp2p_register(&e, 3, "remote_st"), 0);
    int rc = -100;
    test_support::task t;
    t.start([&] { rc = smp2p_wait(e); });
    rootpd_smp2p_remote_write(3, "remote_st", 0x55);
    t.join();
    EXPECT_EQ(rc, 0);
    uint32_t v = 0;
    ASSERT_EQ(smp2p_read(e, &v), 0);
    EXPECT_EQ(v, 0x55u);
    /* The wait cleared its bit, so the next wait blocks for the next write. */
    int32_t h = -1;
    uint32_t args[2] = {e, (uint32_t)(uintptr_t)&h};
    ASSERT_EQ(kora_kvi_handle_invoke(smp2p_handle, 263, args, 2), 0);
    EXPECT_EQ(kora_kvi_handle_invoke(h, KORA_KVI_SIG_POLL, nullptr, 0), 0);
    rootpd_smp2p_remote_write(3, "remote_st", 0x56);
    EXPECT_EQ(kora_kvi_handle_invoke(h, KORA_KVI_SIG_POLL, nullptr, 0), 1);
    EXPECT_EQ(smp2p_wait(e), 0);
}
