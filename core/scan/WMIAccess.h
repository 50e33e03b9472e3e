#pragma once
// A client of the machine's management data for one use: connect to a namespace, walk the
// instances of a class, read properties, call methods. Failures are negative status codes.
#include <string>
#include <utility>
#include <vector>

#include "CoreApi.h"
#include "platform/Wmi.h"

class CCWMIAccess {
public:
    using Argument = std::pair<std::string, tw::port::WmiValue>;

    long ConnectToNamespace(const std::string& szNamespace);
    bool AlreadyConnectedToNamespace(const std::string& szNamespace) const;
    long GetClassInstances(const std::string& szClassname);
    long GetNextWMIInstanceInEnumerator();
    long GetProperty(const std::string& szPropertyName, tw::port::WmiValue* pvPropertyValue);
    long ExecuteMethod(const std::string& szPath, const std::string& szMethodName,
                       tw::port::WmiParameters* pmOutParams, int nArgCount = 0,
                       const std::vector<Argument>& arguments = {});

    // The system's text of a status code, for traces.
    static std::string StatusText(long status);

private:
    bool m_bConnected = false;
    std::string m_sNamespace;
    bool m_bEnumerating = false;
    std::vector<tw::port::WmiInstance> m_instances;
    size_t m_nNext = 0;
    const tw::port::WmiInstance* m_pCurrent = nullptr;
};
