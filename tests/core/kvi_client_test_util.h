/*
 * Helpers of the KVI client tests (shared memory, SMP2P, restart and
 * random-number clients): putting the clients and their driver stand-ins
 * back to the start between tests, and reading the fatal descriptor of a
 * stopped child.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "core/err/err.h"
#include "core/prd/wlsx_pd_user.h"
#include "core/prng/prng.h"
#include "core/smem/smem.h"
#include "core/smem/smp2p.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "rootpd/prd.h"
#include "rootpd/prng.h"
#include "rootpd/smem.h"
#include "rootpd/smp2p.h"
#include "tests/core/err_test_util.h"

namespace kvi_client_test {

/* Closes whatever the clients hold and resets the stand-ins, in the
 * protection domain of process id 2. */
inline void reset_all()
{
    kora_sim::set_process_id(2);
    if (smem_handle > 0)
        kora_kvi_close(smem_handle);
    smem_handle = 0;
    while (smp2p_users > 0)
        smp2p_deinit();
    if (wlsx_pd_handle >= 0)
        kora_kvi_close(wlsx_pd_handle);
    wlsx_pd_handle = -1;
    if (prng_handle >= 0)
        kora_kvi_close(prng_handle);
    prng_handle = -1;
    rootpd_smem_reset();
    rootpd_smp2p_reset();
    rootpd_prd_reset();
    rootpd_prng_reset();
}

class KviClient : public ::testing::Test {
protected:
    void SetUp() override { reset_all(); }
    void TearDown() override { reset_all(); }
};

/* Child side: prints "fatal msg=<text> file=<name>" from the descriptor
 * that the crash record names, while the child's memory still holds it. */
inline void print_fatal_desc(const uint8_t *rec, size_t len)
{
    if (len < crash_rec::EXIT_HEAD + crash_rec::ERR_DESC + 4)
        return;
    uint32_t addr;
    memcpy(&addr, rec + crash_rec::EXIT_HEAD + crash_rec::ERR_DESC, sizeof(addr));
    const auto *d = reinterpret_cast<const err_fatal_desc *>(static_cast<uintptr_t>(addr));
    if (d == nullptr)
        return;
    fprintf(stderr, "fatal msg=<%s> file=<%s>\n", d->msg, d->file);
}

}  // namespace kvi_client_test
