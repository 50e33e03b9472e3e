#pragma once
// Named pipes between the programs of one machine: one request and one reply per connection.
#include <cstddef>
#include <memory>
#include <string>

#include "platform/PortApi.h"

namespace tw::port {

// The serving end of a pipe; only one exists per name.
class TW_PORT_API PipeServer {
public:
    virtual ~PipeServer() = default;
    // Waits for the next client and reads its request, at most `maxBytes`. Answers 0 or a
    // system error code; a client that may not use the pipe is turned away without a request.
    virtual long Next(std::string* request, size_t maxBytes) = 0;
    // Sends the reply to the current client and ends its connection.
    virtual long Reply(const std::string& reply) = 0;
};

class TW_PORT_API Pipes {
public:
    virtual ~Pipes() = default;
    // Creates the one server of `name`; null with a system error code when it cannot be made
    // (kErrorAccessDenied when another server already holds the name).
    virtual std::unique_ptr<PipeServer> CreateServer(const std::string& name, long* error) = 0;
    // Connects, sends `request`, reads the reply (at most `maxReply` bytes) and disconnects.
    // kErrorFileNotFound when no server holds the name.
    virtual long Call(const std::string& name, const std::string& request, std::string* reply,
                      size_t maxReply) = 0;
};

}  // namespace tw::port
