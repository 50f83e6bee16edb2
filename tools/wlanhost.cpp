// wlanhost: start a firmware image, play the host, print what happens.
//
// Today the host's side is the root domain's: start the image, connect to
// it over the host link, show what it prints and what the stand-ins trace,
// optionally inject a fatal error (over the link), stop it, and decode the
// exit record it sends back (status word, the fatal call's parameters,
// flags and text from the crash record).  --raw prints every frame that
// crosses the link as hex, with its direction and channel.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/image_proc.h"
#include "host/svc_link.h"
#include "hostlink/hostlink.h"

using namespace std::chrono_literals;

namespace {

void usage()
{
    fprintf(stderr,
            "usage: wlanhost [options] [IMAGE]\n"
            "  IMAGE            the image to start (default: wlanfw_int beside this tool's build)\n"
            "  --seconds N      stop the image after N seconds (default 3)\n"
            "  --inject-fatal   inject a fatal error once start-up is done, instead of stopping it\n"
            "  --quiet          do not print what the image wrote\n"
            "  --raw            also print every frame on the host link as hex, and all the image wrote\n");
}

const char *kind_name(uint32_t k)
{
    switch (k) {
    case 1: return "process exit";
    case 2: return "fatal stop";
    case 3: return "unhandled exception";
    default: return "?";
    }
}

void print_record(const host::exit_record &r)
{
    constexpr size_t err = 0xC78;
    printf("exit record: status 0x%08x (%s), crash record %zu bytes\n", r.status, kind_name(r.kind),
           r.coredump.size());
    if (r.coredump.size() < err + 0x328)
        return;
    printf("  fatal descriptor 0x%08x  params 0x%x 0x%x 0x%x  flags 0x%x\n", r.u32(err + 0x00C),
           r.u32(err + 0x000), r.u32(err + 0x004), r.u32(err + 0x008), r.u32(err + 0x10C));
    printf("  link register 0x%08x  frame 0x%08x  progress 0x%x\n", r.u32(err + 0x010 + 31 * 4),
           r.u32(err + 0x010 + 30 * 4), r.u32(0xA50));
    std::string aux = r.text(err + 0x120, 512);
    if (!aux.empty())
        printf("  aux_msg \"%s\"\n", aux.c_str());
    std::string nested = r.text(0x578, 57);
    if (!nested.empty())
        printf("  nested \"%s\"\n", nested.c_str());
    std::string version = r.text(0xA70, 128);
    if (!version.empty())
        printf("  image version \"%s\"\n", version.c_str());
}

void print_frame(bool to_image, uint8_t ch, const uint8_t *p, size_t n)
{
    printf("[raw] %s %-8s %zu bytes\n", to_image ? "host->image" : "image->host",
           hostlink::channel_name(ch), n);
    for (size_t off = 0; off < n; off += 16) {
        printf("[raw]   %04zx ", off);
        for (size_t i = off; i < n && i < off + 16; i++)
            printf(" %02x", p[i]);
        printf("\n");
    }
}

std::string default_image(const char *argv0)
{
    std::string self = argv0;
    auto slash = self.rfind('/');
    std::string dir = slash == std::string::npos ? "." : self.substr(0, slash);
    return dir + "/../images/wlanfw_int/wlanfw_int";
}

}  // namespace

int main(int argc, char **argv)
{
    int seconds = 3;
    bool inject = false, quiet = false, raw = false;
    std::string image;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc)
            seconds = atoi(argv[++i]);
        else if (a == "--inject-fatal")
            inject = true;
        else if (a == "--quiet")
            quiet = true;
        else if (a == "--raw")
            raw = true;
        else if (a == "-h" || a == "--help") {
            usage();
            return 0;
        } else if (!a.empty() && a[0] != '-')
            image = a;
        else {
            usage();
            return 2;
        }
    }
    if (image.empty())
        image = default_image(argv[0]);

    // The trace shows when start-up is done; --quiet only keeps it off the screen.
    auto p = host::image_proc::start(image, {}, {{"KORA_TRACE", "1"}});
    if (!p) {
        fprintf(stderr, "wlanhost: cannot start %s\n", image.c_str());
        return 1;
    }
    printf("started %s, pid %d\n", image.c_str(), p->pid());

    bool up = p->wait_for_line(false, "Entering main() ...", 60s).has_value();
    printf(up ? "image entered main\n" : "image did not enter main\n");
    if (up && p->wait_for_line(true, "thread \"wlan_platform\" created", 60s))
        printf("start-up done: platform thread \"wlan_platform\" running\n");

    hostlink::peer link;
    if (up && link.connect(p->link(), 30000)) {
        printf("connected over the host link \"%s\"\n", p->link().c_str());
        if (raw)
            link.set_tap(print_frame);
        // The image's IPC router answers lookups as soon as start-up is done.
        host::svc_link svc(link);
        std::vector<hostlink::svc_server> servers;
        if (!svc.lookup(0x45, 0xFFFFFFFF, servers, 10000))
            printf("service lookup: the image's router did not answer\n");
        else if (servers.empty())
            printf("service lookup: firmware service 0x45 not published yet\n");
        for (const auto &sv : servers)
            printf("service lookup: service 0x%x instance 0x%x at node %u port %u\n", sv.service,
                   sv.instance, sv.addr.node, sv.addr.port);
    }

    auto code = p->wait_exit(std::chrono::seconds(inject ? 0 : seconds));
    if (!code) {
        if (inject && link.connected()) {
            printf("injecting a fatal error over the host link\n");
            link.send(hostlink::CH_FATAL, nullptr, 0);
            uint8_t ch = 0;
            std::vector<uint8_t> frame;
            while (link.recv(ch, frame, 60000))
                if (ch == hostlink::CH_EXIT)
                    printf("exit record received over the host link (%zu bytes)\n", frame.size());
        } else if (inject) {
            printf("injecting a fatal error (SIGUSR1)\n");
            p->kill(SIGUSR1);
        } else {
            printf("stopping the image (SIGTERM)\n");
            p->kill(SIGTERM);
        }
        code = p->wait_exit(60s);
    }
    if (raw || !quiet) {
        printf("---- image stdout\n%s", p->out().c_str());
        printf("---- image stderr\n%s", p->err().c_str());
        printf("----\n");
    }
    if (!code) {
        printf("image did not end\n");
        return 1;
    }
    printf("image ended with exit code %d%s\n", *code, *code == 3 ? " (fatal stop)" : "");
    if (auto r = p->record())
        print_record(*r);
    return 0;
}
