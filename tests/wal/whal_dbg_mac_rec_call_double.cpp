// The WAL tests' per-MAC debug record (see
// tests/support/whal_dbg_mac_rec_call_double.h).
#include "tests/support/whal_dbg_mac_rec_call_double.h"

#include <gtest/gtest.h>

#include "whal/whal_debug.h"
#include "whal/whal_dev.h"

namespace {

std::vector<uint32_t> g_kept[WHAL_MAX_MACS];

/* Each test starts with every record empty, whatever the test before it
 * sent. */
class dbg_mac_rec_reset : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &) override
    {
        for (std::vector<uint32_t> &k : g_kept)
            k.clear();
    }
};

const bool g_dbg_mac_rec_reset_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new dbg_mac_rec_reset);
    return true;
}();

}  // namespace

void whal_dbg_mac_rec_set(uint32_t mac_id, uint32_t count, const uint32_t *words)
{
    if (mac_id >= WHAL_MAX_MACS || words == nullptr)
        return;
    const uint32_t n = count < WHAL_DBG_MAC_REC_WORDS ? count : WHAL_DBG_MAC_REC_WORDS;
    g_kept[mac_id].assign(words, words + n);
}

std::vector<uint32_t> whal_dbg_mac_rec_words(uint32_t mac_id)
{
    return mac_id < WHAL_MAX_MACS ? g_kept[mac_id] : std::vector<uint32_t>{};
}
