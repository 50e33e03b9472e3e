#pragma once
#include <sys/types.h>
#include <unistd.h>

#include <string>

#include "platform/Pipes.h"

namespace tw::port::sim {

// Pipes are Unix sockets in a folder only the user can enter (/tmp/tarnwell-<uid>, mode 0700),
// one per profile and pipe name. Both ends check the other's credentials: a server serves only
// `allowedUid` (the user itself unless a test says otherwise), and a client talks only to a
// server of its own user.
class SimPipes : public Pipes {
public:
    explicit SimPipes(std::string profileDirectory, uid_t allowedUid = ::geteuid());

    std::unique_ptr<PipeServer> CreateServer(const std::string& name, long* error) override;
    long Call(const std::string& name, const std::string& request, std::string* reply,
              size_t maxReply) override;

    // The socket that stands for the pipe `name`.
    std::string SocketPath(const std::string& name) const;

private:
    std::string profile_;
    uid_t allowedUid_;
};

}  // namespace tw::port::sim
