// The image's end of a host link, played by a test: the socket and the
// host-memory file of the link's name, the accepted connection of a
// hostlink::peer, and the frames the image sends or reads on it, byte for
// byte as an image's link writes them.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hostlink/hostlink.h"

namespace test_support {

class fake_image_link {
public:
    fake_image_link() = default;
    fake_image_link(const fake_image_link &) = delete;
    fake_image_link &operator=(const fake_image_link &) = delete;
    ~fake_image_link() { close(); }

    /* Listens under name with mem_bytes of host memory and has peer
     * connect; false when any of it fails. */
    bool open(const std::string &name, hostlink::peer &peer, size_t mem_bytes = 4096)
    {
        name_ = name;
        const int mem = ::open(hostlink::memory_path(name).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        if (mem < 0)
            return false;
        const bool sized = ftruncate(mem, (off_t)mem_bytes) == 0;
        ::close(mem);
        listen_fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
        if (!sized || listen_fd_ < 0)
            return false;
        sockaddr_un a = {};
        a.sun_family = AF_UNIX;
        const std::string path = hostlink::socket_path(name);
        if (path.size() >= sizeof a.sun_path)
            return false;
        memcpy(a.sun_path, path.c_str(), path.size() + 1);
        unlink(path.c_str());
        if (bind(listen_fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(listen_fd_, 1) != 0)
            return false;
        if (!peer.connect(name, 5000))
            return false;
        fd_ = accept(listen_fd_, nullptr, nullptr);
        return fd_ >= 0;
    }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (listen_fd_ >= 0)
            ::close(listen_fd_);
        if (!name_.empty())
            hostlink::remove_files(name_);
        fd_ = listen_fd_ = -1;
        name_.clear();
    }
    int fd() const { return fd_; }

    /* One frame the host sent: false once the link ends. */
    bool read_frame(uint8_t &ch, std::vector<uint8_t> &payload)
    {
        uint8_t h[5];
        if (!read_all(h, sizeof h))
            return false;
        const uint32_t len = (uint32_t)h[0] | (uint32_t)h[1] << 8 | (uint32_t)h[2] << 16 | (uint32_t)h[3] << 24;
        if (len == 0)
            return false;
        ch = h[4];
        payload.resize(len - 1);
        return read_all(payload.data(), payload.size());
    }
    bool write_frame(uint8_t ch, const void *payload, size_t n)
    {
        const std::vector<uint8_t> f = hostlink::encode_frame(ch, payload, n);
        return write(fd_, f.data(), f.size()) == (ssize_t)f.size();
    }
    /* The image's answer to a clock step: its now in ticks. */
    bool answer_step(uint64_t now)
    {
        uint8_t b[8];
        for (int i = 0; i < 8; i++)
            b[i] = (uint8_t)(now >> (8 * i));
        return write_frame(hostlink::CH_CLOCK, b, sizeof b);
    }

private:
    bool read_all(uint8_t *p, size_t n)
    {
        for (size_t have = 0; have < n;) {
            const ssize_t r = read(fd_, p + have, n - have);
            if (r <= 0)
                return false;
            have += (size_t)r;
        }
        return true;
    }

    std::string name_;
    int listen_fd_ = -1, fd_ = -1;
};

}  // namespace test_support
