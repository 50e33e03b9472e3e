/*
 * Keeps one connection to a WMI namespace and a cursor over the instances of one class at a time.
 * Calls must come in order: ConnectToNamespace first, then GetClassInstances, which fetches all
 * instances and already moves to the first one. After that, GetProperty reads the current instance
 * and GetNextWMIInstanceInEnumerator moves on. ExecuteMethod needs only the connection. The
 * connected flag, the enumerating flag and the current-instance pointer guard these steps, and
 * each step returns a status code when its precondition is not met.
 */
#include "scan/WMIAccess.h"

#include "StringUtil.h"
#include "Trace.h"
#include "platform/Platform.h"

namespace wbem = tw::port::wbem;
using tw::trace::kError;
using tw::trace::kVerbose;

namespace {
// The stored namespace name is cut to this many characters.
constexpr size_t kMaxNamespaceChars = 259;
}

// Codes not listed here give "unknown".
std::string CCWMIAccess::StatusText(long status) {
    switch (status) {
        case wbem::kNoError:
            return "success";
        case wbem::kAlreadyExists:
            return "already connected";
        case wbem::kNotFound:
            return "object not found";
        case wbem::kNotAvailable:
            return "no more instances";
        case wbem::kInvalidParameter:
            return "invalid parameter";
        case wbem::kInvalidClass:
            return "invalid class";
        case wbem::kInvalidNamespace:
            return "invalid namespace";
        case wbem::kInitializationFailure:
            return "not connected";
        case wbem::kUnexpected:
            return "unexpected call";
        case wbem::kInvalidMethod:
            return "invalid method";
        default:
            return "unknown";
    }
}

// Case-insensitive match against the stored name; false whenever not connected.
bool CCWMIAccess::AlreadyConnectedToNamespace(const std::string& szNamespace) const {
    return m_bConnected && tw::EqualsNoCase(m_sNamespace, szNamespace);
}

long CCWMIAccess::ConnectToNamespace(const std::string& szNamespace) {
    TRACE_FUNCTION_ARGS("CCWMIAccess::ConnectToNamespace", "szNamespace: %s", szNamespace.c_str());
    // Asking again for the current namespace returns kAlreadyExists and keeps all state, including
    // a running enumeration.
    if (AlreadyConnectedToNamespace(szNamespace))
        return wbem::kAlreadyExists;
    // All state is dropped before the check, so a failed check leaves the object disconnected,
    // with no enumeration and no current instance.
    m_sNamespace.clear();
    m_bConnected = false;
    m_bEnumerating = false;
    m_pCurrent = nullptr;
    long rc = tw::port::Platform::Get().wmi().CheckNamespace(szNamespace);
    if (rc < 0) {
        TRACE_INTERNAL(kError, "Throwing exception because ConnectServer (native) failed",
                       "hr=0x%lX", static_cast<unsigned long>(rc) & 0xFFFFFFFFul);
        return rc;
    }
    m_sNamespace = szNamespace.substr(0, kMaxNamespaceChars);
    m_bConnected = true;
    return rc;
}

long CCWMIAccess::GetClassInstances(const std::string& szClassname) {
    TRACE_FUNCTION_ARGS("CCWMIAccess::GetClassInstances", "szClassname: %s", szClassname.c_str());
    if (!m_bConnected) {
        TRACE_INTERNAL(kError, "Namespace pointer invalid, but shouldnt be.", "%s", "");
        return wbem::kInitializationFailure;
    }
    // The cursor is cleared first, so a failed query leaves no current instance and no
    // enumeration.
    m_bEnumerating = false;
    m_pCurrent = nullptr;
    long rc = tw::port::Platform::Get().wmi().Instances(m_sNamespace, szClassname, &m_instances);
    if (rc < 0)
        return rc;
    m_bEnumerating = true;
    m_nNext = 0;
    // Returns the code of the first advance: kNoError with the first instance current, or
    // kNotAvailable for a class with no instances.
    return GetNextWMIInstanceInEnumerator();
}

long CCWMIAccess::GetNextWMIInstanceInEnumerator() {
    if (!m_bEnumerating) {
        TRACE_RECORD("CCWMIAccess::GetNextWMIInstanceInEnumerator", "Internal", kError,
                     "Enumeration pointer member invalid.", "%s", "");
        return wbem::kUnexpected;
    }
    // Cleared before the bound test, so once the end is reached GetProperty returns kUnexpected.
    // With two instances, GetClassInstances makes index 0 current, the next call makes index 1
    // current, and a third call returns kNotAvailable.
    m_pCurrent = nullptr;
    if (m_nNext >= m_instances.size()) {
        TRACE_RECORD("CCWMIAccess::GetNextWMIInstanceInEnumerator", "Internal", kVerbose,
                     "No data available or end of enumeration reached.", "%s", "");
        return wbem::kNotAvailable;
    }
    // Points into m_instances. Only GetClassInstances refills that vector, and it clears this
    // pointer first.
    m_pCurrent = &m_instances[m_nNext++];
    return wbem::kNoError;
}

// Copies the named property of the current instance into pvPropertyValue, which must not be null.
// On any failure the output is left unchanged.
long CCWMIAccess::GetProperty(const std::string& szPropertyName,
                              tw::port::WmiValue* pvPropertyValue) {
    if (!m_pCurrent) {
        TRACE_RECORD("CCWMIAccess::GetProperty", "Internal", kError,
                     "Throwing exception because class instance pointer invalid.", "%s", "");
        return wbem::kUnexpected;
    }
    const tw::port::WmiValue* value = m_pCurrent->Find(szPropertyName);
    if (!value) {
        TRACE_RECORD("CCWMIAccess::GetProperty", "Internal", kError,
                     "Throwing exception because Get (native) failed!", "szPropertyName: %s",
                     szPropertyName.c_str());
        return wbem::kNotFound;
    }
    *pvPropertyValue = *value;
    return wbem::kNoError;
}

long CCWMIAccess::ExecuteMethod(const std::string& szPath, const std::string& szMethodName,
                                tw::port::WmiParameters* pmOutParams, int nArgCount,
                                const std::vector<Argument>& arguments) {
    TRACE_FUNCTION_ARGS("CCWMIAccess::ExecuteMethod", "szPath: %s, szMethodName: %s",
                        szPath.c_str(), szMethodName.c_str());
    // Needs a connection but no enumeration.
    if (!m_bConnected) {
        TRACE_INTERNAL(kError, "Throwing exception because m_pWbemServices member not initialized!",
                       "%s", "");
        return wbem::kInitializationFailure;
    }
    tw::port::WmiParameters in;
    // Only the first nArgCount arguments are passed, and never more than the vector holds. With
    // the default nArgCount of 0, no arguments are sent even when the vector is not empty.
    for (int i = 0; i < nArgCount && i < static_cast<int>(arguments.size()); ++i)
        in[arguments[i].first] = arguments[i].second;
    tw::port::WmiParameters out;
    long rc =
        tw::port::Platform::Get().wmi().ExecMethod(m_sNamespace, szPath, szMethodName, in, &out);
    if (rc < 0) {
        TRACE_INTERNAL(kError, "Throwing exception because ExecMethod (native) failed!", "hr=0x%lX",
                       static_cast<unsigned long>(rc) & 0xFFFFFFFFul);
        return rc;
    }
    // Output parameters reach the caller only on success and only when pmOutParams is not null.
    if (pmOutParams)
        *pmOutParams = std::move(out);
    return rc;
}
