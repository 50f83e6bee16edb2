/*
 * Named shared-memory regions: one address per name, refusals for a name
 * mapped differently, and, in a group, the same memory as the shared file
 * another image of the system opens.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace {

// Checks kora_mem_shm_map from two sides: by reading and writing through the address it returns,
// and by looking the region up from outside, with shm_find or the host's own shm_open. The fixture
// resets the region state around each test, and drops KORA_SHM_GROUP afterwards so that one test's
// group does not reach the next.
class KoraShm : public ::testing::Test {
protected:
    void SetUp() override { kora_sim::shm_reset(); }
    void TearDown() override
    {
        kora_sim::shm_reset();
        unsetenv("KORA_SHM_GROUP");
    }
};

TEST_F(KoraShm, ANameMapsOnceAndAgainAtTheSameAddress)
{
    uint32_t v = 0, again = 0, size = 0;
    uint64_t pa = 0;
    ASSERT_EQ(kora_mem_shm_map("T_SHM_A", 0xB1000000ull, 0x2001, 7, &v), KORA_EOK);
    ASSERT_NE(v, 0u);
    auto *p = reinterpret_cast<volatile uint32_t *>(static_cast<uintptr_t>(v));
    p[0] = 0x11223344u;
    // The request of 0x2001 bytes ends one byte into the third page, so this four-byte write fits
    // only because the region became 0x3000 long.
    p[0x2000 / 4] = 5; /* rounded up to whole pages */
    // A smaller size is accepted for a known name, and the region keeps its 0x3000 bytes.
    EXPECT_EQ(kora_mem_shm_map("T_SHM_A", 0xB1000000ull, 0x1000, 7, &again), KORA_EOK);
    EXPECT_EQ(again, v);
    EXPECT_TRUE(kora_sim::shm_find("T_SHM_A", nullptr, &size, &pa));
    EXPECT_EQ(size, 0x3000u);
    EXPECT_EQ(pa, 0xB1000000ull);
    EXPECT_EQ(p[0], 0x11223344u);

    EXPECT_EQ(kora_mem_shm_map("T_SHM_A", 0xB2000000ull, 0x1000, 7, &again), KORA_EBUSY) << "another bus address";
    EXPECT_EQ(kora_mem_shm_map("T_SHM_A", 0xB1000000ull, 0x4000, 7, &again), KORA_EBUSY) << "larger";
    EXPECT_EQ(kora_mem_shm_map("T_SHM_B", 0xB1000000ull, 0, 7, &again), KORA_EINVAL);
    EXPECT_EQ(kora_mem_shm_map("", 0xB1000000ull, 0x1000, 7, &again), KORA_EINVAL);
    EXPECT_EQ(kora_mem_shm_map(nullptr, 0xB1000000ull, 0x1000, 7, &again), KORA_EINVAL);
    EXPECT_EQ(kora_mem_shm_map("T_SHM_B", 0xB1000000ull, 0x1000, 7, nullptr), KORA_EINVAL);
    // The refused calls that named T_SHM_B must leave no region behind.
    EXPECT_FALSE(kora_sim::shm_find("T_SHM_B", nullptr, nullptr, nullptr));
}

TEST_F(KoraShm, ImagesOfOneGroupShareTheFile)
{
    // The process id keeps test runs going on at the same time from meeting in one shared object.
    std::string group = "t" + std::to_string(getpid());
    setenv("KORA_SHM_GROUP", group.c_str(), 1);
    uint32_t v = 0;
    ASSERT_EQ(kora_mem_shm_map("T_SHM_G", 0x1000, 0x1000, 7, &v), KORA_EOK);
    /* The other image's view: the same shared object, mapped on its own. */
    std::string path = "/kora-" + group + "-T_SHM_G";
    // Without O_CREAT this opens only an object that the map call has already made.
    int fd = shm_open(path.c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    void *other = mmap(nullptr, 0x1000, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    // The mapping outlives both the descriptor and the name, so unlinking before the next
    // assertion leaves nothing behind if that fails.
    shm_unlink(path.c_str());
    ASSERT_NE(other, MAP_FAILED);
    static_cast<volatile uint32_t *>(other)[3] = 0xCAFEF00Du;
    EXPECT_EQ(reinterpret_cast<volatile uint32_t *>(static_cast<uintptr_t>(v))[3], 0xCAFEF00Du);
    munmap(other, 0x1000);
}

TEST_F(KoraShm, WithoutAGroupTheRegionIsPrivate)
{
    uint32_t v = 0;
    ASSERT_EQ(kora_mem_shm_map("T_SHM_P", 0x1000, 0x1000, 7, &v), KORA_EOK);
    // An empty group between the two hyphens gives this name.
    std::string path = "/kora--T_SHM_P";
    int fd = shm_open(path.c_str(), O_RDWR, 0);
    EXPECT_LT(fd, 0) << "no shared object was made";
    if (fd >= 0) {
        close(fd);
        shm_unlink(path.c_str());
    }
}

}  // namespace
