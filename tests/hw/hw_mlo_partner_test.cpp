// A partner chip's process on the multi-link wire: while it lives the
// survivor's WSI status stays quiet; once it dies the survivor's chip
// raises its fast-recovery request (s1 bit 1).  Run in a child process of
// its own, which joins the wire once and plays the survivor, with a
// grandchild playing the partner.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "hw/hw_mlo.h"
#include "hw/hw_model.h"

namespace {

/* The survivor's side; exits 0 when the status behaved. */
[[noreturn]] void survivor(const std::string &group)
{
    setenv("KORA_SHM_GROUP", group.c_str(), 1);
    setenv("HW_MLO_LINK", "0", 1);
    hw_model::reset();
    hw_mlo::install();
    if (!hw_mlo::wire_attach())
        _exit(10);
    const pid_t partner = fork();
    if (partner == 0) {
        setenv("HW_MLO_LINK", "1", 1);
        (void)hw_mlo::wire_attach();
        usleep(300 * 1000);
        _exit(0);
    }
    usleep(150 * 1000);
    const bool quiet = (hw_model::peek(hw_mlo::WSI_S1_STATUS) & hw_mlo::PARTNER_LOST_S1) == 0;
    int st = 0;
    waitpid(partner, &st, 0);
    bool raised = false;
    for (int i = 0; i < 200 && !raised; i++) {
        raised = (hw_model::peek(hw_mlo::WSI_S1_STATUS) & hw_mlo::PARTNER_LOST_S1) != 0;
        usleep(10 * 1000);
    }
    shm_unlink(("/kora-" + group + "-hw_mlo_wsi").c_str());
    _exit(!quiet ? 11 : !raised ? 12 : 0);
}

TEST(HwMloPartner, APartnersDeathRaisesTheSurvivorsFastRecoveryRequest)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string group = "hwmlo-partner-" + std::to_string(getpid());
    EXPECT_EXIT(survivor(group), testing::ExitedWithCode(0), "");
}

}  // namespace
