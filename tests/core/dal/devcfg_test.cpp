/*
 * DevCfg: the image's property values by device id and by device name, the
 * name hashes, the set list, and the reader against hand-made directories
 * (every value type, version redirect, and directories whose offsets,
 * indices and lengths point outside what they hold).
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/dal/dalprop.h"

namespace {

/* The image's set registered as the framework start does. */
class DevCfg : public ::testing::Test {
protected:
    void SetUp() override
    {
        devcfg_list_create();
        devcfg_register_image_props();
    }
    /* Tests that add sets leave the framework's list as they found it. */
    void TearDown() override
    {
        devcfg_list_create();
        devcfg_register_image_props();
    }
};

dalprop_var value_by_name(const dalprop_handle &h, const char *name, int32_t *rc)
{
    dalprop_var v = {0xEEEEEEEE, 0xEEEEEEEE, {0xEEEEEEEE}};
    *rc = dalprop_get_value(&h, name, 0, &v);
    return v;
}

struct word_case {
    uint32_t id;
    const char *name;
    uint32_t value;
};

TEST_F(DevCfg, NumberedDeviceWordValues)
{
    const word_case cases[] = {
        {0x02000020, "tlmm_total_gpio", 79},
        {0x02000020, "IsRemotable", 0},
        {0x02000145, "DalVersionInfo", 2},
        {0x02000004, "UINTERRUPT_CONTROLLER", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dalprop_handle h = {};
        ASSERT_EQ(dalprop_get_handle(c.id, &h), 0);
        EXPECT_EQ(h.props, &devcfg_image_props);
        int32_t rc;
        dalprop_var v = value_by_name(h, c.name, &rc);
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(v.dwType, 0x02u);
        EXPECT_EQ(v.dwLen, 4u);
        EXPECT_EQ(v.Val.dwVal, c.value);
    }
}

TEST_F(DevCfg, TlmmPortsIsTheUint32Sequence)
{
    dalprop_handle h = {};
    ASSERT_EQ(dalprop_get_handle(0x02000020, &h), 0);
    int32_t rc;
    dalprop_var v = value_by_name(h, "tlmm_ports", &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(v.dwType, 0x12u);
    ASSERT_EQ(v.dwLen, 5u);
    const uint32_t want[5] = {0xFFFFFFFF, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(v.Val.pdwVal, want, sizeof(want)), 0);
    /* The sequence lives in the directory, behind its count word 4. */
    EXPECT_EQ(v.Val.pdwVal[-1], 4u);
}

TEST_F(DevCfg, TlmmPlatformGroupsAreTheirRecords)
{
    dalprop_handle h = {};
    ASSERT_EQ(dalprop_get_handle(0x02000020, &h), 0);
    for (const char *name : {"TLMMDefaultPlatformGroup", "TlmmPlatformGroups"}) {
        SCOPED_TRACE(name);
        int32_t rc;
        dalprop_var v = value_by_name(h, name, &rc);
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(v.dwType, 0x12u);
        ASSERT_EQ(v.dwLen, 28u);
        const uint32_t *w = (const uint32_t *)v.Val.pStruct;
        const uint32_t want[6] = {8, 1, 0, 0, 0, 0};
        EXPECT_EQ(memcmp(w, want, sizeof(want)), 0);
        EXPECT_STREQ((const char *)(uintptr_t)w[6], "/gpio/plat_common[1]");
    }
}

TEST_F(DevCfg, InterruptConfigIsStructOne)
{
    dalprop_handle h = {};
    ASSERT_EQ(dalprop_get_handle(0x02000004, &h), 0);
    int32_t rc;
    dalprop_var v = value_by_name(h, "INTERRUPT_CONFIG_DATA", &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(v.dwType, 0x12u);
    EXPECT_EQ(v.Val.pStruct, devcfg_image_props.struct_ptrs[1].pStructPtr);
    EXPECT_EQ(v.dwLen, devcfg_image_props.struct_ptrs[1].dwSize);
}

struct named_case {
    const char *dev;
    const char *prop;
    uint32_t value;
};

TEST_F(DevCfg, NamedDeviceWordValues)
{
    const named_case cases[] = {
        {"tms_eic", "eic_crash_enable", 0}, {"tms_eic", "eic_crash_type", 0},
        {"tms_eic", "eic_crash_delay", 90}, {"tms_diag", "image_id", 176},
        {"tms_diag", "wlan_pd_1", 196},     {"tms_diag", "wlan_pd_2", 208},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.dev) + "/" + c.prop);
        dalprop_handle h = {};
        ASSERT_EQ(dalprop_get_handle_str(c.dev, &h), 0);
        int32_t rc;
        dalprop_var v = value_by_name(h, c.prop, &rc);
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(v.dwType, 0x02u);
        EXPECT_EQ(v.dwLen, 4u);
        EXPECT_EQ(v.Val.dwVal, c.value);
    }
}

TEST_F(DevCfg, NamedDeviceStructs)
{
    const struct {
        const char *dev, *prop;
        uint32_t index, size;
    } cases[] = {
        {"/dev/ABTimeout", "ABT_Propdata", 0, 4},
        {"/dev/NOCError", "NOCError_Propdata", 2, 4},
        {"/dev/NOCErrorOEM", "NOCError_Propdata_oem", 3, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dev);
        dalprop_handle h = {};
        ASSERT_EQ(dalprop_get_handle_str(c.dev, &h), 0);
        int32_t rc;
        dalprop_var v = value_by_name(h, c.prop, &rc);
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(v.dwType, 0x12u);
        EXPECT_EQ(v.dwLen, c.size);
        EXPECT_EQ(v.Val.pStruct, devcfg_image_props.struct_ptrs[c.index].pStructPtr);
    }
}

TEST_F(DevCfg, PinFunctionsAreGpioAndSelector)
{
    const struct {
        const char *name;
        uint32_t gpio, func, index;
    } cases[] = {
        {"atest_char_status[0]", 0, 1, 6},
        {"spare[0]", 0, 5, 10},
        {"atest_tic_en", 9, 6, 0},
        {"wsi_clk_ch0[3]", 43, 12, 0},
        {"wsis_reset_rfa_mapping", 41, 8, 0},
        {"spare[52]", 52, 5, 322},
    };
    dalprop_handle h = {};
    ASSERT_EQ(dalprop_get_handle_str("/gpio/plat_common[1]", &h), 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int32_t rc;
        dalprop_var v = value_by_name(h, c.name, &rc);
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(v.dwType, 0x12u);
        ASSERT_EQ(v.dwLen, 8u);
        const uint32_t *rec = (const uint32_t *)v.Val.pStruct;
        EXPECT_EQ(rec[0], c.gpio);
        EXPECT_EQ(rec[1], c.func);
        if (c.index != 0) {
            EXPECT_EQ(v.Val.pStruct, devcfg_image_props.struct_ptrs[c.index].pStructPtr);
        }
    }
    /* Struct 322 is the last; the table ends right after it. */
    EXPECT_EQ(devcfg_image_props.struct_ptrs[323].dwSize, 0u);
    EXPECT_EQ(devcfg_image_props.struct_ptrs[323].pStructPtr, nullptr);
}

TEST_F(DevCfg, DirectoryShape)
{
    const uint8_t *dir = devcfg_image_props.pDALPropsDir;
    uint32_t w[6];
    memcpy(w, dir, sizeof(w));
    EXPECT_EQ(w[0], 8116u);
    EXPECT_EQ(devcfg_image_dir_size, 8116u);
    EXPECT_EQ(w[2], w[3]) << "string section is empty";
    EXPECT_EQ(w[3], w[4]) << "byte section is empty";
    EXPECT_EQ(w[5], 3u) << "numbered devices";
    uint32_t seq[6];
    memcpy(seq, dir + w[4], sizeof(seq));
    const uint32_t want[6] = {4, 0xFFFFFFFF, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(seq, want, sizeof(want)), 0);
    EXPECT_EQ(devcfg_image_props.num_string_devices, 7u);
}

TEST_F(DevCfg, NameHashesMatchTheTable)
{
    const struct {
        const char *name;
        uint32_t hash;
    } cases[] = {
        {"/dev/ABTimeout", 0x3089328C}, {"/dev/NOCError", 0x5A7C04AC},
        {"/dev/NOCErrorOEM", 0x1B8D2E6D}, {"tms_eic", 0xEBBC46E9},
        {"/gpio/plat_common[1]", 0x1EF893B4}, {"tms_diag", 0x634497CD},
    };
    const DALProp_StringDevice *table = devcfg_image_props.string_devices;
    for (uint32_t i = 0; i < 6; i++) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(dalprop_name_hash(cases[i].name), cases[i].hash);
        EXPECT_STREQ(table[i].pszName, cases[i].name);
        EXPECT_EQ(table[i].dwHash, cases[i].hash);
        EXPECT_EQ(table[i].dwNumCollision, 0u);
    }
    EXPECT_EQ(dalprop_name_hash(""), 5381u);
}

TEST_F(DevCfg, UnknownIdFailsWithNullHandle)
{
    dalprop_handle h = {&devcfg_image_props, 1234};
    EXPECT_EQ(dalprop_get_handle(0x02000099, &h), -1);
    EXPECT_EQ(h.props, nullptr);
    EXPECT_EQ(h.pbDevicePropsPos, 0u);
    dalprop_var v = {};
    EXPECT_EQ(dalprop_get_value(&h, "tlmm_total_gpio", 0, &v), -1);
}

TEST_F(DevCfg, UnknownNamesFail)
{
    dalprop_handle h = {};
    EXPECT_EQ(dalprop_get_handle_str("tms_nothere", &h), -1);
    EXPECT_EQ(h.props, nullptr);
    ASSERT_EQ(dalprop_get_handle_str("tms_eic", &h), 0);
    int32_t rc;
    value_by_name(h, "eic_crash_delayx", &rc);
    EXPECT_EQ(rc, -1) << "a name not in the list runs into the end marker";
    value_by_name(h, "eic_crash", &rc);
    EXPECT_EQ(rc, -1) << "a prefix of a name is not the name";
    value_by_name(h, "tlmm_total_gpio", &rc);
    EXPECT_EQ(rc, -1) << "another device's property";
}

TEST_F(DevCfg, SameHashNameIsAcceptedWithoutAlternatives)
{
    /* djb2: +1 on one character and -33 on the next keep the hash. */
    const char *twin = "tms_ejB";
    ASSERT_EQ(dalprop_name_hash(twin), dalprop_name_hash("tms_eic"));
    dalprop_handle h = {}, orig = {};
    ASSERT_EQ(dalprop_get_handle_str(twin, &h), 0);
    ASSERT_EQ(dalprop_get_handle_str("tms_eic", &orig), 0);
    EXPECT_EQ(h.pbDevicePropsPos, orig.pbDevicePropsPos);
    int32_t rc;
    EXPECT_EQ(value_by_name(h, "eic_crash_delay", &rc).Val.dwVal, 90u);
}

TEST_F(DevCfg, SetListKeysAndMissingSets)
{
    EXPECT_EQ(devcfg_find_props(0), &devcfg_image_props);
    EXPECT_EQ(devcfg_find_props(1), nullptr);
    EXPECT_EQ(devcfg_find_props(0xFFFFFFFF), nullptr) << "the placeholder is gone";
    EXPECT_EQ(devcfg_struct_ptrs(&devcfg_image_props), devcfg_image_props.struct_ptrs);

    devcfg_list_create(); /* nothing registered */
    dalprop_handle h = {};
    EXPECT_EQ(dalprop_get_handle(0x02000020, &h), -1);
    EXPECT_EQ(dalprop_get_handle_str("tms_eic", &h), -1);
    EXPECT_EQ(h.props, nullptr);
}

/* ---- hand-made directories -------------------------------------------------- */

/* Builds a directory: header, names, strings, bytes, uint32 words, then
 * one list of raw words per device (numbered devices first). */
struct dir_maker {
    std::vector<std::string> names;
    std::vector<uint8_t> strings, bytes;
    std::vector<uint32_t> words;
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> lists; /* id, entries */
    std::vector<uint32_t> list_off;
    alignas(4) std::vector<uint32_t> image;

    uint32_t key(const std::string &n) const
    {
        uint32_t off = 0;
        for (const auto &s : names) {
            if (s == n)
                return off;
            off += (uint32_t)s.size() + 1;
        }
        return 0x7FFFFF;
    }
    uint32_t named(uint32_t type, const std::string &n) const { return type << 24 | 0x800000 | key(n); }

    static void pad(std::vector<uint8_t> &b)
    {
        while (b.size() % 4 != 0)
            b.push_back(0);
    }
    const uint8_t *build()
    {
        std::vector<uint8_t> b(24 + 8 * lists.size());
        auto put = [&](size_t off, uint32_t v) { memcpy(&b[off], &v, 4); };
        put(4, (uint32_t)b.size());
        for (const auto &s : names)
            b.insert(b.end(), s.c_str(), s.c_str() + s.size() + 1);
        pad(b);
        put(8, (uint32_t)b.size());
        b.insert(b.end(), strings.begin(), strings.end());
        pad(b);
        put(12, (uint32_t)b.size());
        b.insert(b.end(), bytes.begin(), bytes.end());
        pad(b);
        put(16, (uint32_t)b.size());
        for (uint32_t w : words)
            b.insert(b.end(), (uint8_t *)&w, (uint8_t *)&w + 4);
        put(20, (uint32_t)lists.size());
        list_off.clear();
        for (size_t i = 0; i < lists.size(); i++) {
            list_off.push_back((uint32_t)b.size());
            put(24 + 8 * i, lists[i].first);
            put(28 + 8 * i, (uint32_t)b.size());
            for (uint32_t w : lists[i].second)
                b.insert(b.end(), (uint8_t *)&w, (uint8_t *)&w + 4);
        }
        put(0, (uint32_t)b.size());
        image.assign((b.size() + 3) / 4, 0);
        memcpy(image.data(), b.data(), b.size());
        return (const uint8_t *)image.data();
    }
};

const uint32_t rec_a[2] = {11, 12};
const DALPROP_StructPtrType structs_two[] = {{8, rec_a}, {4, &rec_a[1]}, {0, nullptr}};

TEST(DevCfgReader, EveryValueType)
{
    dir_maker m;
    m.names = {"w", "bytes", "str", "st", "seq", "bseq"};
    m.strings = {'h', 'i', 0, 'x', 'y', 'z', 0};
    m.bytes = {2, 7, 8, 9};           /* count 2, then 3 bytes */
    m.words = {0, 0, 1, 0x55, 0x66};  /* at 8: count 1, then two words */
    m.lists.push_back({0x100, {
        m.named(0x02, "w"), 0x1234,
        m.named(0x08, "bytes"), 0x63626103, 0x00000000, /* L=3, "abc", 0, padding */
        m.named(0x11, "str"), 3,
        m.named(0x12, "st"), 1,
        m.named(0x14, "seq"), 8,
        m.named(0x18, "bseq"), 0,
        0x02000042, 0x77, /* numbered property 0x42 */
        DALPROP_END_OF_LIST,
    }});
    DALPROP_PropsInfo p = {m.build(), structs_two, 0, nullptr};
    dalprop_handle h = {};
    ASSERT_EQ(dalprop_get_handle_in_set(0x100, &p, &h), 0);
    EXPECT_EQ(h.pbDevicePropsPos, m.list_off[0]);

    dalprop_var v = {};
    ASSERT_EQ(dalprop_get_value(&h, "w", 0, &v), 0);
    EXPECT_EQ(v.dwType, 0x02u);
    EXPECT_EQ(v.Val.dwVal, 0x1234u);

    ASSERT_EQ(dalprop_get_value(&h, "bytes", 0, &v), 0);
    EXPECT_EQ(v.dwType, 0x11u);
    ASSERT_EQ(v.dwLen, 4u);
    EXPECT_EQ(memcmp(v.Val.pbVal, "abc", 4), 0);

    ASSERT_EQ(dalprop_get_value(&h, "str", 0, &v), 0);
    EXPECT_EQ(v.dwType, 0x10u);
    EXPECT_EQ(v.dwLen, 3u);
    EXPECT_STREQ(v.Val.pszVal, "xyz");

    ASSERT_EQ(dalprop_get_value(&h, "st", 0, &v), 0);
    EXPECT_EQ(v.dwType, 0x12u);
    EXPECT_EQ(v.dwLen, 4u);
    EXPECT_EQ(v.Val.pStruct, &rec_a[1]);

    ASSERT_EQ(dalprop_get_value(&h, "seq", 0, &v), 0);
    EXPECT_EQ(v.dwType, 0x12u);
    ASSERT_EQ(v.dwLen, 2u);
    EXPECT_EQ(v.Val.pdwVal[0], 0x55u);
    EXPECT_EQ(v.Val.pdwVal[1], 0x66u);

    ASSERT_EQ(dalprop_get_value(&h, "bseq", 0, &v), 0);
    EXPECT_EQ(v.dwType, 0x11u);
    ASSERT_EQ(v.dwLen, 3u);
    EXPECT_EQ(v.Val.pbVal[0], 7u);
    EXPECT_EQ(v.Val.pbVal[2], 9u);

    /* By number: the entry after the byte sequence is reached by stepping
     * over its padded body. */
    ASSERT_EQ(dalprop_get_value(&h, nullptr, 0x42, &v), 0);
    EXPECT_EQ(v.Val.dwVal, 0x77u);
    EXPECT_EQ(dalprop_get_value(&h, nullptr, 0x43, &v), -1);
}

TEST(DevCfgReader, StructWithoutTableGivesOnlyTheType)
{
    dir_maker m;
    m.names = {"st"};
    m.lists.push_back({1, {m.named(0x12, "st"), 0, DALPROP_END_OF_LIST}});
    DALPROP_PropsInfo p = {m.build(), nullptr, 0, nullptr};
    dalprop_handle h = {};
    ASSERT_EQ(dalprop_get_handle_in_set(1, &p, &h), 0);
    dalprop_var v = {0, 0xAB, {0xCD}};
    ASSERT_EQ(dalprop_get_value(&h, "st", 0, &v), 0);
    EXPECT_EQ(v.dwType, 0x12u);
    EXPECT_EQ(v.dwLen, 0xABu);
    EXPECT_EQ(v.Val.dwVal, 0xCDu);
}

TEST(DevCfgReader, OutOfRangeDataFails)
{
    struct bad_case {
        const char *what;
        uint32_t type;
        uint32_t body;
    } cases[] = {
        {"struct index past the table", 0x12, 2},
        {"string offset past the section", 0x11, 100},
        {"uint32 offset past the directory", 0x14, 0x7FFFFFF0},
        {"sequence count past the directory", 0x14, 0},
        {"byte offset past the section", 0x18, 40},
        {"unknown type", 0x33, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dir_maker m;
        m.names = {"p"};
        m.words = {1000, 1};
        m.lists.push_back({1, {m.named(c.type, "p"), c.body, DALPROP_END_OF_LIST}});
        DALPROP_PropsInfo p = {m.build(), structs_two, 0, nullptr};
        dalprop_handle h = {};
        ASSERT_EQ(dalprop_get_handle_in_set(1, &p, &h), 0);
        dalprop_var v = {};
        EXPECT_EQ(dalprop_get_value(&h, "p", 0, &v), -1);
    }
}

TEST(DevCfgReader, BrokenListsStopAtTheDirectoryEnd)
{
    /* No end marker, a name key past the name section, a list offset past
     * the directory: each read stays inside and fails. */
    dir_maker m;
    m.names = {"a"};
    m.lists.push_back({1, {0x02000000 | 0x800000 | 0x1000, 5, m.named(0x02, "b")}});
    DALPROP_PropsInfo p = {m.build(), nullptr, 0, nullptr};
    dalprop_handle h = {};
    ASSERT_EQ(dalprop_get_handle_in_set(1, &p, &h), 0);
    dalprop_var v = {};
    EXPECT_EQ(dalprop_get_value(&h, "a", 0, &v), -1);
    EXPECT_EQ(dalprop_get_value(&h, "zz", 0, &v), -1);
    h.pbDevicePropsPos = 0x7FFFFFFC;
    EXPECT_EQ(dalprop_get_value(&h, "a", 0, &v), -1);

    /* A device count larger than the directory holds. */
    std::vector<uint32_t> dir = {32, 24, 24, 24, 24, 1000, 5, 24};
    DALPROP_PropsInfo q = {(const uint8_t *)dir.data(), nullptr, 0, nullptr};
    EXPECT_EQ(dalprop_get_handle_in_set(5, &q, &h), 0);
    EXPECT_EQ(dalprop_get_handle_in_set(6, &q, &h), -1);
    EXPECT_EQ(h.props, nullptr);
}

TEST(DevCfgReader, AlternativesNeedTheExactName)
{
    static const uint32_t alts[] = {1, 0};
    const char *a = "tms_eic", *b = "tms_ejB"; /* same djb2 hash */
    dir_maker m;
    m.names = {"v"};
    m.lists.push_back({0, {m.named(0x02, "v"), 1, DALPROP_END_OF_LIST}});
    m.lists.push_back({0, {m.named(0x02, "v"), 2, DALPROP_END_OF_LIST}});
    const uint8_t *dir = m.build();
    uint32_t hash = dalprop_name_hash(a);
    const DALProp_StringDevice devs[] = {{a, hash, m.list_off[0], 0, 2, alts},
                                         {b, hash, m.list_off[1], 0, 2, alts}};
    DALPROP_PropsInfo p = {dir, nullptr, 2, devs};
    const struct {
        const char *name;
        int32_t rc;
        uint32_t value;
    } cases[] = {{a, 0, 1}, {b, 0, 2}, {"tms_fHc", -1, 0} /* same hash, no such name */};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(dalprop_name_hash(c.name), hash);
        dalprop_handle h = {};
        ASSERT_EQ(dalprop_get_handle_str_in_set(c.name, &h, &p), c.rc);
        if (c.rc != 0)
            continue;
        dalprop_var v = {};
        ASSERT_EQ(dalprop_get_value(&h, "v", 0, &v), 0);
        EXPECT_EQ(v.Val.dwVal, c.value);
    }
    const DALProp_StringDevice *e = nullptr;
    EXPECT_EQ(dalprop_find_string_device(nullptr, &e, &p), -1);
    EXPECT_EQ(dalprop_find_string_device(a, nullptr, &p), -1);
    DALPROP_PropsInfo empty = {dir, nullptr, 0, devs};
    EXPECT_EQ(dalprop_find_string_device(a, &e, &empty), -1);
}

TEST(DevCfgReader, VersionRedirectPicksThePlatformsList)
{
    /* List: the version info (two versions), then version 0's and version
     * 3's properties. */
    dir_maker m;
    m.names = {"DevCfgVersionInfo", "x"};
    m.words = {1, 0x00000008, 0x00030014};
    m.lists.push_back({7, {m.named(0x14, "DevCfgVersionInfo"), 0,
                           /* +8 */ m.named(0x02, "x"), 100, DALPROP_END_OF_LIST,
                           /* +20 */ m.named(0x02, "x"), 300, DALPROP_END_OF_LIST}});
    DALPROP_PropsInfo p = {m.build(), nullptr, 0, nullptr};
    dalprop_handle h = {};
    ASSERT_EQ(dalprop_get_handle_in_set(7, &p, &h), 0);
    uint32_t pos = 0;
    ASSERT_EQ(dalprop_version_redirect(h.pbDevicePropsPos, p.pDALPropsDir, &pos), 0);
    EXPECT_EQ(pos, h.pbDevicePropsPos + 8);

    dalprop_var v = {};
    ASSERT_EQ(dalprop_get_value(&h, "x", 0, &v), 0);
    EXPECT_EQ(v.Val.dwVal, 100u);
    uint16_t saved = devcfg_platform_version;
    devcfg_platform_version = 3;
    ASSERT_EQ(dalprop_get_value(&h, "x", 0, &v), 0);
    EXPECT_EQ(v.Val.dwVal, 300u);
    devcfg_platform_version = 9; /* no list for it: search from the start */
    EXPECT_EQ(dalprop_version_redirect(h.pbDevicePropsPos, p.pDALPropsDir, &pos), -1);
    ASSERT_EQ(dalprop_get_value(&h, "x", 0, &v), 0);
    EXPECT_EQ(v.Val.dwVal, 100u);
    devcfg_platform_version = saved;
}

TEST_F(DevCfg, ListAppendPrependAndLastInTable)
{
    static const DALPROP_PropsInfo other = {devcfg_image_props.pDALPropsDir, nullptr, 0, nullptr};
    devcfg_list_create();
    devcfg_node *n = devcfg_list_append(&other, 5);
    EXPECT_EQ(devcfg_find_props(5), &other);
    EXPECT_EQ(devcfg_find_props(0xFFFFFFFF), nullptr) << "the first set replaces the placeholder";
    devcfg_list_prepend(&devcfg_image_props, 5);
    EXPECT_EQ(devcfg_find_props(5), &devcfg_image_props) << "a prepended set is found first";
    EXPECT_EQ(n->next, nullptr);

    devcfg_node *free_node = devcfg_node_new(&other);
    EXPECT_EQ(free_node->key, 0xFFFFFFFFu);
    EXPECT_EQ(free_node->next, nullptr);

    /* 16-byte records from the second; the set before the terminator. */
    const uint32_t table[] = {0, 0, 0, 0,
                              0, (uint32_t)(uintptr_t)&devcfg_image_props, 0, 0,
                              0, (uint32_t)(uintptr_t)&other, 0, 0,
                              0, 0, 0, 0};
    devcfg_register_last_in_table(table, 9);
    EXPECT_EQ(devcfg_find_props(9), &other);
    dalprop_handle h = {};
    EXPECT_EQ(dalprop_get_handle_with_key(0x02000020, &h, 9), 0);
    EXPECT_EQ(dalprop_get_handle_str_with_key("tms_eic", &h, 9), -1) << "no named devices in it";
}

TEST_F(DevCfg, SetOneIsSearchedWhenSetZeroMisses)
{
    static const uint32_t one_dir[] = {32, 24, 24, 24, 24, 1, 0x0BADF00D, 28};
    static const DALPROP_PropsInfo one = {(const uint8_t *)one_dir, nullptr, 0, nullptr};
    dalprop_handle h = {};
    EXPECT_EQ(dalprop_get_handle(0x0BADF00D, &h), -1);
    devcfg_list_append(&one, 1);
    ASSERT_EQ(dalprop_get_handle(0x0BADF00D, &h), 0);
    EXPECT_EQ(h.props, &one);
    EXPECT_EQ(h.pbDevicePropsPos, 28u);
    ASSERT_EQ(dalprop_get_handle(0x02000020, &h), 0);
    EXPECT_EQ(h.props, &devcfg_image_props) << "set 0 first";
}

/* A numbered device is found in any registered set, the first in list
 * order winning, where the by-id handle looks only at sets 0 and 1. */
TEST_F(DevCfg, ValueByIdSearchesEverySetInOrder)
{
    static const uint32_t first_dir[] = {32, 32, 32, 32, 32, 1, 0x0BADF00D, 28};
    static const uint32_t second_dir[] = {40, 40, 40, 40, 40, 2, 0x0BADF00D, 36, 0x0C0FFEE0, 28};
    static const DALPROP_PropsInfo first = {(const uint8_t *)first_dir, nullptr, 0, nullptr};
    static const DALPROP_PropsInfo second = {(const uint8_t *)second_dir, nullptr, 0, nullptr};
    dalprop_handle h = {&devcfg_image_props, 1};
    EXPECT_EQ(dalprop_get_value_by_id(0x0BADF00D, &h), -1);
    EXPECT_EQ(h.props, nullptr);
    EXPECT_EQ(h.pbDevicePropsPos, 0u);
    devcfg_list_append(&first, 7);
    devcfg_list_append(&second, 8);
    EXPECT_EQ(dalprop_get_handle(0x0BADF00D, &h), -1) << "sets 7 and 8 are not sets 0 and 1";
    ASSERT_EQ(dalprop_get_value_by_id(0x0BADF00D, &h), 0);
    EXPECT_EQ(h.props, &first);
    EXPECT_EQ(h.pbDevicePropsPos, 28u);
    ASSERT_EQ(dalprop_get_value_by_id(0x0C0FFEE0, &h), 0);
    EXPECT_EQ(h.props, &second);
    EXPECT_EQ(h.pbDevicePropsPos, 28u);
    ASSERT_EQ(dalprop_get_value_by_id(0x02000020, &h), 0);
    EXPECT_EQ(h.props, &devcfg_image_props) << "the image's set comes first";
    EXPECT_EQ(dalprop_get_value_by_id(0x02000020, nullptr), -1);
}

/* A named device likewise: the image's named devices, one of a later set,
 * and unknown or missing names clearing the handle. */
TEST_F(DevCfg, ValueByIdFindsNamedDevicesInEverySet)
{
    static const uint32_t dir[] = {32, 24, 24, 24, 24, 0, 0, 0};
    static const DALProp_StringDevice named[] = {
        {"/dev/k220_named", dalprop_name_hash("/dev/k220_named"), 28, 0, 0, nullptr}};
    static const DALPROP_PropsInfo later = {(const uint8_t *)dir, nullptr, 1, named};
    dalprop_handle h = {};
    ASSERT_EQ(dalprop_get_value_by_id("/dev/core/systemdrivers/chipinfo/pcie_attach", &h), 0);
    dalprop_handle want = {};
    ASSERT_EQ(dalprop_get_handle_str("/dev/core/systemdrivers/chipinfo/pcie_attach", &want), 0);
    EXPECT_EQ(h.props, want.props);
    EXPECT_EQ(h.pbDevicePropsPos, want.pbDevicePropsPos);

    EXPECT_EQ(dalprop_get_value_by_id("/dev/k220_named", &h), -1);
    EXPECT_EQ(h.props, nullptr);
    devcfg_list_append(&later, 7);
    ASSERT_EQ(dalprop_get_value_by_id("/dev/k220_named", &h), 0);
    EXPECT_EQ(h.props, &later);
    EXPECT_EQ(h.pbDevicePropsPos, 28u);
    EXPECT_EQ(dalprop_get_handle_str("/dev/k220_named", &h), -1) << "set 7 is not the image's set";

    h = {&later, 28};
    EXPECT_EQ(dalprop_get_value_by_id(static_cast<const char *>(nullptr), &h), -1);
    EXPECT_EQ(h.props, nullptr);
    EXPECT_EQ(dalprop_get_value_by_id("tms_eic", nullptr), -1);
}

}  // namespace
