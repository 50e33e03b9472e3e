#pragma once
// Named pipes on Windows: one instance per name, admitting only the local system, the
// administrators and the user the server runs as.
#include "platform/Pipes.h"

namespace tw::port::win32 {

class Win32Pipes : public Pipes {
public:
    std::unique_ptr<PipeServer> CreateServer(const std::string& name, long* error) override;
    long Call(const std::string& name, const std::string& request, std::string* reply,
              size_t maxReply) override;
};

}  // namespace tw::port::win32
