/*
 * Chip-information client (see ChipInfoKVIClient.h).
 *
 * Called from any thread, first from start-up and the platform thread.  No
 * lock: racing first calls may open the driver twice, and the later handle
 * is kept (both stay valid, the driver being stateless for its clients).
 * What must never fail: the open; without the driver the image cannot know
 * its chip, so a failed open is fatal.
 */
#include "core/chipinfo/ChipInfoKVIClient.h"

#include "core/err/err.h"
#include "kora/kora.h"

int32_t ChipInfo_KviHandle;

namespace {

const char k_chipinfo_dev[] = "ChipInfo";

bool takes_two_words(uint32_t method)
{
    return method == 258 || method == 260 || method == 261 || method == 263;
}

/* The driver answers "0" when it has no handle to give; the stand-in and
 * the kernel report failures as negative values.  Both mean no driver. */
void chipinfo_open_once(void)
{
    if (ChipInfo_KviHandle != 0)
        return;
    int32_t h = kora_kvi_open(k_chipinfo_dev, nullptr, 0);
    if (h <= 0)
        ERR_FATAL_AT(43, "", 0, 0, 0);
    ChipInfo_KviHandle = h;
}

}  // namespace

int32_t ChipInfo_Invoke(uint32_t method, uint32_t a, uint32_t b)
{
    if (method < CHIPINFO_KVI_FIRST || method > CHIPINFO_KVI_LAST)
        return -1;
    chipinfo_open_once();
    const uint32_t w[2] = {a, b};
    if (takes_two_words(method))
        return kora_kvi_handle_invoke(ChipInfo_KviHandle, method, w, 2);
    return kora_kvi_handle_invoke(ChipInfo_KviHandle, method, nullptr, 0);
}
