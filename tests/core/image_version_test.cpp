/*
 * The image-version table in shared memory (item 469) as the other
 * processors read it through the driver stand-in: golden bytes of this
 * image's entry, the index digits, every refusal leaving the table as it
 * was, and the build-identifier copy.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tms/image_version.h"
#include "tests/core/kvi_client_test_util.h"

using namespace kvi_client_test;

namespace {

// Entries are 128 bytes each, so entry 12 covers bytes 1536 to 1663. The table must reach the end
// of the entry asked for.
std::vector<uint8_t> entry_of(const std::vector<uint8_t> &table, uint32_t index)
{
    return std::vector<uint8_t>(table.begin() + index * 128, table.begin() + (index + 1) * 128);
}

// Copies by length, so the zero padding inside a golden string is kept.
std::vector<uint8_t> bytes(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

class ImageVersion : public KviClient {
protected:
    void SetUp() override
    {
        KviClient::SetUp();
        // A fatal failure here keeps gtest from running the test body without a working client.
        ASSERT_EQ(smem_kvi_user_init(), 0);
    }
};

}  // namespace

TEST_F(ImageVersion, OwnEntryGoldenBytes)
{
    image_version_set_own();
    // The layout is 3 bytes of index and colon, 72 of version, 20 of variant name, a colon at
    // offset 95 and 32 of OEM version, 128 in all. The padding is built with std::string(n, '\0')
    // because a literal would end at its first zero.
    std::string golden = std::string("12:") + "wlanfw_int-1.0.0" + std::string(72 - 16, '\0') +
                         "wlanfw_int.sim" + std::string(20 - 14, '\0') + ":" + "wlanfw-oem-1.0" +
                         std::string(32 - 14, '\0');
    ASSERT_EQ(golden.size(), 128u);
    auto table = rootpd_smem_item_bytes(469);
    // 32 entries of 128 bytes.
    ASSERT_EQ(table.size(), 4096u);
    EXPECT_EQ(entry_of(table, 12), bytes(golden));
    // Any write outside entry 12 would show up here.
    for (uint32_t i = 0; i < 32; i++) {
        if (i != 12) {
            EXPECT_EQ(entry_of(table, i), std::vector<uint8_t>(128, 0)) << "entry " << i;
        }
    }
}

struct IndexCase {
    uint32_t index;
    const char *digits;
};

class ImageVersionIndex : public ImageVersion, public ::testing::WithParamInterface<IndexCase> {};

TEST_P(ImageVersionIndex, EntryStartsWithTwoDigitsAndColon)
{
    const auto &c = GetParam();
    ASSERT_EQ(image_version_record_set(c.index), 0);
    auto e = entry_of(rootpd_smem_item_bytes(469), c.index);
    EXPECT_EQ(std::string(e.begin(), e.begin() + 3), std::string(c.digits) + ":");
    // The second colon sits at 3 + 72 + 20, whatever the index.
    EXPECT_EQ(e[95], ':');
}

// Both ends of the range and both sides of each change of the tens digit.
INSTANTIATE_TEST_SUITE_P(Indexes, ImageVersionIndex,
                         ::testing::Values(IndexCase{0, "00"}, IndexCase{9, "09"}, IndexCase{10, "10"},
                                           IndexCase{19, "19"}, IndexCase{20, "20"}, IndexCase{31, "31"}));

TEST_F(ImageVersion, IndexAbove31IsRefusedWithoutWriting)
{
    EXPECT_EQ(image_version_record_set(32), IMAGE_VERSION_ERR_INDEX);
    // The largest index would wrap to a small or negative offset if it were multiplied by 128 or
    // read as signed before the check.
    EXPECT_EQ(image_version_record_set(0xFFFFFFFFu), IMAGE_VERSION_ERR_INDEX);
    EXPECT_EQ(rootpd_smem_item_bytes(469), std::vector<uint8_t>(4096, 0));
}

TEST_F(ImageVersion, ItemOfAnotherSizeIsLeftUntouched)
{
    // Entry 12 ends at byte 1664 and would fit into 2048 bytes, so the refusal is about the item's
    // size and not about room for the entry.
    rootpd_smem_set_item(469, 2048);
    EXPECT_EQ(image_version_record_set(12), IMAGE_VERSION_ERR_SIZE);
    EXPECT_EQ(rootpd_smem_item_bytes(469), std::vector<uint8_t>(2048, 0));
    // An item that exists with another size counts as a failed allocation, and it is not cleared
    // either.
    EXPECT_EQ(image_version_table_init(), IMAGE_VERSION_ERR_ALLOC);
    EXPECT_EQ(rootpd_smem_item_bytes(469), std::vector<uint8_t>(2048, 0));
}

TEST_F(ImageVersion, MissingItemGivesThree)
{
    rootpd_smem_remove_item(469);
    EXPECT_EQ(image_version_record_set(12), IMAGE_VERSION_ERR_NO_ITEM);
}

TEST_F(ImageVersion, TableInitAllocatesAndClears)
{
    // Leaves something in the table, so that the clearing below can be seen.
    ASSERT_EQ(image_version_record_set(3), 0);
    ASSERT_EQ(image_version_table_init(), 0);
    EXPECT_EQ(rootpd_smem_item_bytes(469), std::vector<uint8_t>(4096, 0));
    auto calls = rootpd_smem_calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().method, 256u);
    EXPECT_EQ(calls.back().item, 469);
    EXPECT_EQ(calls.back().size, 4096u);
    /* A fresh shared memory without the item: the allocation makes it. */
    rootpd_smem_remove_item(469);
    EXPECT_EQ(image_version_table_init(), 0);
    EXPECT_EQ(rootpd_smem_item_bytes(469).size(), 4096u);
}

TEST_F(ImageVersion, OtherProtectionDomainsHaveNoTable)
{
    // Undoes the start-up done by the fixture, so that smem_init runs anew under the changed
    // process id.
    reset_all();
    kora_sim::set_process_id(3);
    smem_init();
    EXPECT_EQ(image_version_table_init(), IMAGE_VERSION_ERR_ALLOC);
    EXPECT_EQ(image_version_record_set(12), IMAGE_VERSION_ERR_NO_ITEM);
    // Both calls fail inside this process, without a request to the driver.
    EXPECT_TRUE(rootpd_smem_calls().empty());
}

struct FieldCase {
    const char *label;
    std::string record;
    // Room in the destination including the terminator, so at most size - 1 characters are copied.
    uint32_t size;
    std::string expected;
};

class ImageVersionField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(ImageVersionField, CopiesTheValueBoundedAndTerminated)
{
    const auto &c = GetParam();
    // Eight extra bytes behind the field act as a guard; the loop below checks that they still
    // hold 'x'.
    std::vector<char> dst(c.size + 8, 'x');
    image_version_field_copy(dst.data(), c.size, c.record.c_str());
    EXPECT_EQ(std::string(dst.data()), c.expected);
    for (size_t i = c.size; i < dst.size(); i++)
        ASSERT_EQ(dst[i], 'x') << "wrote past the field at " << i;
}

// A record without '=' is copied whole, and only the first '=' splits, so "A=B=C" gives "B=C".
// Sizes 72 and 20 cut to 71 and 19 characters, and size 1 has room for the terminator alone.
INSTANTIATE_TEST_SUITE_P(
    Records, ImageVersionField,
    ::testing::Values(FieldCase{"value", "KEY=value", 72, "value"},
                      FieldCase{"no_equals_whole", "no_key_here", 72, "no_key_here"},
                      FieldCase{"no_equals_cut_to_71", std::string(100, 'a'), 72, std::string(71, 'a')},
                      FieldCase{"value_cut", "K=" + std::string(40, 'b'), 20, std::string(19, 'b')},
                      FieldCase{"first_equals_only", "A=B=C", 32, "B=C"},
                      FieldCase{"empty_value", "KEY=", 32, ""},
                      FieldCase{"size_one", "KEY=v", 1, ""}),
    [](const auto &info) { return std::string(info.param.label); });

TEST(ImageBuildId, CopiesTheWholeRecord)
{
    // Filled first, so that bytes the copy does not write would show. The loop starts at the
    // terminator and expects zeros to the end of the array.
    memset(image_build_id, 'x', sizeof(image_build_id));
    image_build_id_copy();
    EXPECT_STREQ(image_build_id, image_build_uuid_string);
    for (size_t i = strlen(image_build_uuid_string); i < sizeof(image_build_id); i++)
        ASSERT_EQ(image_build_id[i], '\0') << "not cleared at " << i;
}
