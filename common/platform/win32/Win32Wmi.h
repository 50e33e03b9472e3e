/*
 * Declares the Windows management-data port: Instances runs a whole-class query through the
 * private Query and may put firmware SMBIOS tables in its place, while each call connects anew.
 */
#pragma once
// Management data on Windows: WMI over COM.
#include "platform/Wmi.h"

namespace tw::port::win32 {

class Win32Wmi : public Wmi {
public:
    long CheckNamespace(const std::string& ns) override;
    long Instances(const std::string& ns, const std::string& className,
                   std::vector<WmiInstance>* instances) override;
    long ExecMethod(const std::string& ns, const std::string& objectPath, const std::string& method,
                    const WmiParameters& in, WmiParameters* out) override;

private:
    long Query(const std::string& ns, const std::string& className,
               std::vector<WmiInstance>* instances);
};

}  // namespace tw::port::win32
