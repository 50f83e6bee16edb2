// wlanhost's scenario parser: any bytes as a whole script and as one line.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/host_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<host::script_cmd> cmds;
    host::script_error err;
    if (host::script_parse(text, cmds, err)) {
        for (const host::script_cmd &c : cmds) {
            /* What the runner asks of every command. */
            (void)c.num("status", 0);
            (void)c.mac("mac", nullptr);
            (void)c.word("width", "80");
        }
    }
    std::optional<host::script_cmd> one;
    std::string why;
    host::script_parse_line(text, 1, one, why);
    return 0;
}
