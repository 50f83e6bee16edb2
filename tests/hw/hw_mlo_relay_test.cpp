// A master's time relay on the multi-link wire, taken late: the link that
// receives it is stopped while the master relays and goes on 50 ms later;
// the master timestamp it then holds is the difference of the two links'
// multi-link times at the relay itself, not at the late take.  Run in a
// child process of its own (the receiving link 1) with a grandchild (the
// master, link 0); both count the same clock and no drift.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "hw/hw_mlo.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"

namespace {

constexpr int64_t kLateUs = 50000;

[[noreturn]] void receiver(const std::string &group)
{
    /* One tick 0 for both processes, however late either reads its clock. */
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    setenv(
        "KORA_CLOCK_BASE_NS", std::to_string((uint64_t)now.tv_sec * 1000000000ull + (uint64_t)now.tv_nsec).c_str(), 1);
    setenv("KORA_SHM_GROUP", group.c_str(), 1);
    setenv("HW_MLO_LINK", "1", 1);
    hw_model::reset();
    hw_mlo::install();
    if (!hw_mlo::wire_attach())
        _exit(10);
    int go[2];
    if (pipe(go) != 0)
        _exit(11);
    const pid_t self = getpid();
    const pid_t master = fork();
    if (master == 0) {
        setenv("HW_MLO_LINK", "0", 1);
        hw_model::reset();
        hw_mlo::install();
        if (!hw_mlo::wire_attach())
            _exit(20);
        char c;
        if (read(go[0], &c, 1) != 1)
            _exit(21);
        /* The receiver stands still while the relay crosses. */
        kill(self, SIGSTOP);
        hwio_write(hw_mlo::MAC_WINDOW + hw_mlo::TS_RELAY, 1);
        usleep(kLateUs);
        kill(self, SIGCONT);
        _exit(0);
    }
    usleep(50 * 1000);
    (void)!write(go[1], "g", 1);
    uint32_t ext = 0;
    for (int i = 0; i < 500 && ext == 0; i++) {
        ext = hwio_read(hw_mlo::MAC_WINDOW + hw_mlo::MASTER_TS_EXT);
        if (ext == 0)
            usleep(2000);
    }
    const uint64_t ts = (uint64_t)hwio_read(hw_mlo::MAC_WINDOW + hw_mlo::MASTER_TS_HI) << 32 |
                        hwio_read(hw_mlo::MAC_WINDOW + hw_mlo::MASTER_TS_LO);
    int st = 0;
    waitpid(master, &st, 0);
    shm_unlink(("/kora-" + group + "-hw_mlo_wsi").c_str());
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0)
        _exit(WIFEXITED(st) ? WEXITSTATUS(st) : 30);
    if (ext != 1)
        _exit(12);
    /* The same clock on both links: the difference at the relay is 0; at
     * the take it would be the 50 ms the receiver stood still. */
    const int64_t offset = (int64_t)ts;
    _exit(offset > -kLateUs / 5 && offset < kLateUs / 5 ? 0 : 13);
}

TEST(HwMloRelay, ALateTakeHoldsTheClocksDifferenceAtTheRelay)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string group = "hwmlo-relay-" + std::to_string(getpid());
    EXPECT_EXIT(receiver(group), testing::ExitedWithCode(0), "");
}

}  // namespace
