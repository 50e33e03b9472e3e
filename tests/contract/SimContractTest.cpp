// The port's contract on the machine profile.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "PortContract.h"
#include "ServiceProcess.h"
#include "TestSupport.h"

#include <nlohmann/json.hpp>

namespace {

// A fresh machine profile per test; started children find it through the environment, as the
// programs of a machine do.
class SimMachine {
public:
    SimMachine() {
        folder_ = std::filesystem::temp_directory_path() /
                  ("tw-contract-" + std::to_string(::getpid()) + "-" + std::to_string(++count_));
        std::filesystem::create_directories(folder_ / "profile");
        std::FILE* f = std::fopen((folder_ / "profile" / "machine.json").c_str(), "w");
        // The management data a PC has: one board, one BIOS, one enclosure, its SMBIOS tables (a
        // BIOS structure and the end of the table).
        std::fputs(R"({"wmi": {"root\\cimv2": {
            "Win32_BaseBoard": [{"Manufacturer": "Veyra", "Product": "VB-4120"}],
            "Win32_BIOS": [{"ReleaseDate": "20150312000000.000000+000"}],
            "Win32_SystemEnclosure": [{"ChassisTypes": [3]}]},
            "root\\wmi": {"MSSmBios_RawSMBiosTables": [
                {"SMBiosData": "0004000000007f04ffff0000"}]}}})",
                   f);
        std::fclose(f);
        ::setenv("TARNWELL_MACHINE", (folder_ / "profile").c_str(), 1);
        platform_ = tw::port::Platform::CreateForProfile((folder_ / "profile").string());
        previous_ = tw::port::Platform::Replace(platform_.get());
    }
    ~SimMachine() {
        tw::port::Platform::Replace(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    tw::port::Platform& platform() { return *platform_; }
    std::string ScratchFolder() const { return folder_.string(); }
    static bool UnderWine() { return false; }
    static char Separator() { return '/'; }
    static const char* HelperName() { return "TarnwellCore64"; }
    // Devices are entries of machine.json, which the platform reads again when it changes.
    bool AddDevice(const contract::TestDevice& d) {
        const std::filesystem::path file = folder_ / "profile" / "machine.json";
        nlohmann::json doc = nlohmann::json::parse(twtest::ReadFile(file.string()));
        doc["devices"].push_back({{"enumerator", d.enumerator},
                                  {"hardwareIds", d.hardwareIds},
                                  {"compatibleIds", d.compatibleIds},
                                  {"driver", d.driverKey},
                                  {"driverDate", d.driverDate},
                                  {"driverVersion", d.driverVersion},
                                  {"matchingDeviceId", d.matchingDeviceId},
                                  {"classGuid", d.classGuid},
                                  {"classDescription", d.classDescription},
                                  {"description", d.description}});
        twtest::WriteFile(file.string(), doc.dump());
        return true;
    }
    // The system ends a session by the termination signal.
    void EndSession() { ::kill(::getpid(), SIGTERM); }
    bool StartService(contract::Service* service) {
        service_ = std::make_unique<twtest::ServiceProcess>(
            TW_TEST_DEMO_REPOSITORY, folder_.string(), std::vector<std::string>{}, true);
        *service = {service_->https(), service_->http(), TW_TEST_DEMO_REPOSITORY,
                    service_->certificate()};
        return !service->https.empty();
    }

private:
    static inline int count_ = 0;
    std::filesystem::path folder_;
    std::unique_ptr<twtest::ServiceProcess> service_;
    std::unique_ptr<tw::port::Platform> platform_;
    tw::port::Platform* previous_ = nullptr;
};

}  // namespace

namespace contract {
INSTANTIATE_TYPED_TEST_SUITE_P(Sim, PortContract, SimMachine);
}
