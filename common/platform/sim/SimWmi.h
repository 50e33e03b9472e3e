/*
 * Serves the Wmi port from a MachineProfile held by reference, so the profile must outlive this
 * object. Lookups find a namespace first and then a class within it, each as a JSON node. ValueOf
 * turns a JSON value into a WmiValue. NormalizeNamespace brings the spellings of a namespace path
 * to one form.
 */
#pragma once
#include "platform/Wmi.h"
#include "platform/sim/MachineProfile.h"

namespace tw::port::sim {

// Management data from the profile's "wmi" object: namespace → class → array of instances.
class SimWmi : public Wmi {
public:
    explicit SimWmi(MachineProfile& profile) : profile_(profile) {}
    long CheckNamespace(const std::string& ns) override;
    long Instances(const std::string& ns, const std::string& className,
                   std::vector<WmiInstance>* instances) override;
    long ExecMethod(const std::string& ns, const std::string& objectPath, const std::string& method,
                    const WmiParameters& in, WmiParameters* out) override;

    // "\\.\root\cimv2", "root/cimv2" → "root\cimv2".
    static std::string NormalizeNamespace(const std::string& ns);
    static WmiValue ValueOf(const nlohmann::json& json);

private:
    const nlohmann::json* FindNamespace(const std::string& ns) const;
    const nlohmann::json* FindClass(const std::string& ns, const std::string& className) const;

    MachineProfile& profile_;
};

}  // namespace tw::port::sim
