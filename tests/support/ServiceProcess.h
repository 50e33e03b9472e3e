#pragma once
// twservice running beside a test on 127.0.0.1, with the certificate it made.
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace twtest {

class ServiceProcess {
public:
    // Starts twservice on `repository` with extra options; `folder` receives its certificate.
    ServiceProcess(const std::string& repository, const std::string& folder,
                   std::vector<std::string> options = {}, bool plainHttp = false) {
        certificate_ = folder + "/twservice.pem";
        // Tests serve repositories broken on purpose; the check at start has a test of its own.
        std::vector<std::string> args{"--repository", repository, "--cert-out", certificate_,
                                      "--allow-faults"};
        if (plainHttp)
            args.insert(args.end(), {"--http-port", "0"});
        args.insert(args.end(), options.begin(), options.end());
        process_ = std::make_unique<ChildProcess>(BinDir() + "/twservice", args);
        httpsUrl_ = process_->ReadLine(30);
        if (plainHttp)
            httpUrl_ = process_->ReadLine(30);
    }
    ~ServiceProcess() {
        if (process_)
            process_->Kill(15);
    }
    // "https://127.0.0.1:<port>" (empty when the service did not start) and the plain one.
    const std::string& https() const { return httpsUrl_; }
    const std::string& http() const { return httpUrl_; }
    const std::string& certificate() const { return certificate_; }
    // Stops the service and returns its exit code.
    int Stop() {
        process_->Kill(15);
        int code = process_->Wait();
        process_.reset();
        return code;
    }

private:
    std::unique_ptr<ChildProcess> process_;
    std::string httpsUrl_, httpUrl_, certificate_;
};

}  // namespace twtest
