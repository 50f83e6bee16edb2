// The group's IPC rings between two processes, as two images' models meet
// them: each process joins the wire as its link and its model writes its
// block rows through its registers; an entry one posts arrives on the
// other's paired slot with a doorbell from the sender's link, both ways.
// Run in a child of its own (link 0) with a grandchild (link 1).
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "hw/hw_mlo.h"
#include "hw/hw_mlo_ipc.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"

namespace {

using namespace hw_mlo_ipc;

constexpr uint32_t kPtrBus = 0x00942870u; /* low word of a pointer register's bus address */

/* This process's model on link own of group, its slots set up through
 * the block's registers. */
bool join(const std::string &group, uint32_t own, uint32_t producer, uint32_t consumer)
{
    setenv("KORA_SHM_GROUP", group.c_str(), 1);
    setenv("HW_MLO_LINK", std::to_string(own).c_str(), 1);
    hw_model::reset();
    hw_mlo::install();
    if (!hw_mlo::wire_attach() || !install_from_env())
        return false;
    const uint32_t m = hw_mlo::MAC_WINDOW;
    for (uint32_t slot : {producer, consumer}) {
        hwio_write(m + BLOCK_CTRL + 4 * slot, 0x71u | own << 1);
        hwio_write(m + BLOCK_LO + 4 * slot, kPtrBus);
        hwio_write(m + BLOCK_HI + 4 * slot, 0x10u);
    }
    return true;
}

/* Waits until doorbell-in of link src holds bit, then clears it. */
bool doorbell_from(uint32_t src, uint32_t bit)
{
    const uint32_t reg = hw_mlo::MAC_WINDOW + hw_mlo::DB_IN + 4 * src;
    for (int i = 0; i < 500; i++) {
        if ((hwio_read(reg) & bit) != 0) {
            hwio_write(reg, bit);
            return true;
        }
        usleep(2000);
    }
    return false;
}

bool take_eq(uint32_t slot, uint8_t seed)
{
    uint8_t got[ENTRY_BYTES];
    if (!installed()->take(slot, got))
        return false;
    for (uint32_t i = 0; i < ENTRY_BYTES; i++)
        if (got[i] != (uint8_t)(seed + i))
            return false;
    return true;
}

void fill(uint8_t *e, uint8_t seed)
{
    for (uint32_t i = 0; i < ENTRY_BYTES; i++)
        e[i] = (uint8_t)(seed + i);
}

[[noreturn]] void pair(const std::string &group)
{
    int ready[2], done[2];
    if (pipe(ready) != 0 || pipe(done) != 0)
        _exit(20);
    const pid_t other = fork();
    if (other == 0) {
        /* Link 1: consumer slot 1, producer slot 6. */
        if (!join(group, 1, 6, 1))
            _exit(21);
        (void)!write(ready[1], "r", 1);
        if (!doorbell_from(0, 1u << 1) || !take_eq(1, 0x10))
            _exit(22);
        uint8_t e[ENTRY_BYTES];
        fill(e, 0x60);
        if (installed()->post(6, e, sizeof e) != 1)
            _exit(23);
        char c;
        (void)!read(done[0], &c, 1);
        _exit(0);
    }
    /* Link 0: producer slot 0, consumer slot 7. */
    if (!join(group, 0, 0, 7))
        _exit(30);
    char c;
    if (read(ready[0], &c, 1) != 1)
        _exit(31);
    uint8_t e[ENTRY_BYTES];
    fill(e, 0x10);
    const uint32_t reached = installed()->post(0, e, sizeof e);
    const bool back = reached == 1 && doorbell_from(1, 1u << 7) && take_eq(7, 0x60);
    (void)!write(done[1], "d", 1);
    int st = 0;
    waitpid(other, &st, 0);
    for (const char *name : {"hw_mlo_wsi", "hw_mlo_ipc"})
        shm_unlink(("/kora-" + group + "-" + name).c_str());
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0)
        _exit(WIFEXITED(st) ? WEXITSTATUS(st) : 40);
    _exit(reached != 1 ? 32 : !back ? 33 : 0);
}

TEST(HwMloIpcWire, AnEntryCrossesBetweenTwoProcessesWithItsDoorbellBothWays)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string group = "hwmloipc-" + std::to_string(getpid());
    EXPECT_EXIT(pair(group), testing::ExitedWithCode(0), "");
}

}  // namespace
