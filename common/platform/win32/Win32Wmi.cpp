// The management-data port on Windows: WMI over COM, initialised on each thread that asks.
#include "platform/win32/Win32Wmi.h"

#include "platform/win32/Com.h"
// After windows.h (through Com.h): the WMI header needs its types.
#include <wbemcli.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/TextCodec.h"

namespace tw::port::win32 {
namespace {

// Lets a namespace be written with either separator, e.g. "root/wmi" becomes "root\wmi"; Instances
// compares against this form.
std::string NormalizeNamespace(const std::string& ns) {
    std::string n = ns;
    for (char& c : n) {
        if (c == '/')
            c = '\\';
    }
    return n;
}

// Each call initialises COM on the calling thread, creates a new locator and connects, so nothing
// is cached between calls; the result is the COM HRESULT, the initialisation code or kNoError.
long Connect(const std::string& ns, ComPtr<IWbemServices>* services) {
    if (!InitializeThread())
        return wbem::kInitializationFailure;
    ComPtr<IWbemLocator> locator;
    HRESULT hr = CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IWbemLocator, reinterpret_cast<void**>(locator.Put()));
    if (FAILED(hr))
        return hr;
    const Bstr name(NormalizeNamespace(ns));
    hr = locator->ConnectServer(name.Get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                services->Put());
    if (FAILED(hr))
        return hr;
    // Call-level authentication with impersonation lets the service act with the caller's
    // identity; the result of this call is not checked.
    CoSetProxyBlanket(services->Get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                      RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    return wbem::kNoError;
}

// Reads one value of `type` from the storage at `data`, widening every integer type to int64 and
// both float sizes to double; the buffer must hold a value of exactly that type, and a BSTR
// arrives as a pointer to the BSTR, hence the extra dereference.
WmiValue Scalar(VARTYPE type, const void* data) {
    switch (type) {
        case VT_BSTR:
            return WmiValue::Of(Narrow(*static_cast<const BSTR*>(data)));
        case VT_BOOL: {
            WmiValue v;
            v.type = WmiValue::Type::Bool;
            // Any nonzero VARIANT_BOOL counts as true, not only VARIANT_TRUE.
            v.boolean = *static_cast<const VARIANT_BOOL*>(data) != VARIANT_FALSE;
            return v;
        }
        case VT_I1:
            return WmiValue::Of(static_cast<int64_t>(*static_cast<const signed char*>(data)));
        case VT_UI1:
            return WmiValue::Of(static_cast<int64_t>(*static_cast<const unsigned char*>(data)));
        case VT_I2:
            return WmiValue::Of(static_cast<int64_t>(*static_cast<const int16_t*>(data)));
        case VT_UI2:
            return WmiValue::Of(static_cast<int64_t>(*static_cast<const uint16_t*>(data)));
        case VT_I4:
        case VT_INT:
            return WmiValue::Of(static_cast<int64_t>(*static_cast<const int32_t*>(data)));
        case VT_UI4:
        case VT_UINT:
            return WmiValue::Of(static_cast<int64_t>(*static_cast<const uint32_t*>(data)));
        case VT_I8:
            return WmiValue::Of(*static_cast<const int64_t*>(data));
        case VT_UI8:
            return WmiValue::Of(static_cast<int64_t>(*static_cast<const uint64_t*>(data)));
        case VT_R4:
        case VT_R8: {
            WmiValue v;
            v.type = WmiValue::Type::Real;
            v.real = type == VT_R4 ? *static_cast<const float*>(data)
                                   : *static_cast<const double*>(data);
            return v;
        }
        default:
            return {};  // null, and types no property of the product's classes has
    }
}

// A VARIANT as the port's value; numbers in text (64-bit integers come as text) stay text, as
// the service hands them out.
WmiValue ValueOf(const VARIANT& v) {
    // &v.llVal is the start of the VARIANT's value union, so Scalar reads whichever member the
    // type names from that one address.
    if (!(v.vt & VT_ARRAY))
        return v.vt == VT_EMPTY || v.vt == VT_NULL ? WmiValue{} : Scalar(v.vt, &v.llVal);
    WmiValue array;
    array.type = WmiValue::Type::Array;
    SAFEARRAY* items = v.parray;
    LONG low = 0, high = -1;
    // Only the first dimension is read; an absent array or unreadable bounds gives an empty array,
    // not a null value.
    if (!items || SafeArrayGetLBound(items, 1, &low) != S_OK ||
        SafeArrayGetUBound(items, 1, &high) != S_OK) {
        return array;
    }
    const VARTYPE type = static_cast<VARTYPE>(v.vt & ~VT_ARRAY);
    // An element is copied out whole: only types whose size is known here are read (a VARIANT
    // is larger than a scalar's buffer and holds its own references).
    if (SafeArrayGetElemsize(items) > 8 && type != VT_VARIANT)
        return array;
    for (LONG i = low; i <= high; ++i) {
        if (type == VT_VARIANT) {
            VARIANT element;
            VariantInit(&element);
            // The element is a copy, so it is cleared whether or not it was read; nested arrays
            // recurse through ValueOf.
            if (SafeArrayGetElement(items, &i, &element) == S_OK)
                array.items.push_back(ValueOf(element));
            VariantClear(&element);
            continue;
        }
        // Eight bytes hold every scalar Scalar reads, a BSTR pointer included, and the alignment
        // lets them be read as a double or an int64.
        alignas(8) unsigned char element[8] = {};
        if (SafeArrayGetElement(items, &i, element) != S_OK)
            continue;
        array.items.push_back(Scalar(type, element));
        // A BSTR element comes back as a new string that Scalar has already converted, so it is
        // freed here.
        if (type == VT_BSTR)
            SysFreeString(*reinterpret_cast<BSTR*>(element));
    }
    return array;
}

// A port value as a VARIANT for a method's input (strings, numbers and truth values).
void ToVariant(const WmiValue& value, VARIANT* v) {
    VariantInit(v);
    switch (value.type) {
        case WmiValue::Type::String:
            v->vt = VT_BSTR;
            v->bstrVal = SysAllocString(Wide(value.text).c_str());
            break;
        case WmiValue::Type::Bool:
            v->vt = VT_BOOL;
            v->boolVal = value.boolean ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        case WmiValue::Type::Integer:
            v->vt = VT_I4;
            // Integers go in as 32-bit VT_I4, so a method input must fit a LONG; otherwise only
            // its low 32 bits remain, e.g. 4294967296 becomes 0.
            v->lVal = static_cast<LONG>(value.integer);
            break;
        case WmiValue::Type::Real:
            v->vt = VT_R8;
            v->dblVal = value.real;
            break;
        // Any other type, arrays included, goes in as VT_NULL.
        default:
            v->vt = VT_NULL;
            break;
    }
}

// Every non-system property of an object, and its relative path.
void ReadObject(IWbemClassObject* object, std::string* relPath, WmiParameters* properties) {
    VARIANT value;
    VariantInit(&value);
    // relPath is null for method outputs, and then the path is not read.
    if (relPath && SUCCEEDED(object->Get(L"__RELPATH", 0, &value, nullptr, nullptr)) &&
        value.vt == VT_BSTR) {
        *relPath = Narrow(value.bstrVal);
    }
    VariantClear(&value);
    // The non-system flag skips the double-underscore properties, which is why __RELPATH is
    // fetched on its own above.
    if (FAILED(object->BeginEnumeration(WBEM_FLAG_NONSYSTEM_ONLY)))
        return;
    BSTR name = nullptr;
    // Stops at the first result other than WBEM_S_NO_ERROR, which covers both the end and a
    // failure; each name and value is freed before the next call reuses them.
    while (object->Next(0, &name, &value, nullptr, nullptr) == WBEM_S_NO_ERROR) {
        (*properties)[Narrow(name)] = ValueOf(value);
        SysFreeString(name);
        VariantClear(&value);
    }
    object->EndEnumeration();
}

// The SMBIOS tables as the management class hands them out, from the firmware-table call:
// a header (calling method, major and minor version, DMI revision, length) and the tables.
bool RawSmbiosFromFirmware(WmiInstance* instance) {
    // The firmware-table provider signature, built from four characters with the first in the
    // highest byte.
    constexpr DWORD kRawSmbios = 'R' << 24 | 'S' << 16 | 'M' << 8 | 'B';
    constexpr size_t kHeaderBytes = 8;
    // Called without a buffer it returns the size needed; a size not above the 8-byte header means
    // there are no tables.
    const UINT size = GetSystemFirmwareTable(kRawSmbios, 0, nullptr, 0);
    if (size <= kHeaderBytes)
        return false;
    std::vector<BYTE> data(size);
    if (GetSystemFirmwareTable(kRawSmbios, 0, data.data(), size) != size)
        return false;
    DWORD length = 0;
    // The stated table length in header bytes 4 to 7 is clamped to what was returned, e.g. a size
    // of 108 with a stated length of 200 gives 100, so the loop never reads past the buffer.
    std::memcpy(&length, data.data() + 4, sizeof length);
    length = std::min<DWORD>(length, static_cast<DWORD>(size - kHeaderBytes));
    WmiValue tables;
    tables.type = WmiValue::Type::Array;
    for (DWORD i = 0; i < length; ++i)
        tables.items.push_back(WmiValue::Of(static_cast<int64_t>(data[kHeaderBytes + i])));
    instance->relPath = "MSSmBios_RawSMBiosTables.InstanceName=\"SMBiosData\"";
    instance->properties["Used20CallingMethod"] = WmiValue::Of(static_cast<int64_t>(data[0]));
    instance->properties["SmbiosMajorVersion"] = WmiValue::Of(static_cast<int64_t>(data[1]));
    instance->properties["SmbiosMinorVersion"] = WmiValue::Of(static_cast<int64_t>(data[2]));
    instance->properties["DmiRevision"] = WmiValue::Of(static_cast<int64_t>(data[3]));
    instance->properties["Size"] = WmiValue::Of(static_cast<int64_t>(length));
    instance->properties["SMBiosData"] = std::move(tables);
    return true;
}

}  // namespace

// Connects and drops the connection at once, so the result only tells whether the namespace can be
// reached.
long Win32Wmi::CheckNamespace(const std::string& ns) {
    ComPtr<IWbemServices> services;
    return Connect(ns, &services);
}

long Win32Wmi::Instances(const std::string& ns, const std::string& className,
                         std::vector<WmiInstance>* instances) {
    const long rc = Query(ns, className, instances);
    // Where the management service has no SMBIOS tables (Wine's instance holds none), the
    // firmware-table call that the service itself reads them from has them.
    const std::string where = NormalizeNamespace(ns);
    // Null unless the query succeeded with at least one instance that holds SMBiosData.
    const WmiValue* tables = rc == wbem::kNoError && !instances->empty()
                                 ? instances->front().Find("SMBiosData")
                                 : nullptr;
    // The fallback runs only for this class in root\wmi, written bare or with the local-machine
    // prefix, when the first instance's tables are missing, not an array or empty; if the firmware
    // read fails too, the query's own result is returned.
    if (EqualsNoCaseAscii(className, "MSSmBios_RawSMBiosTables") &&
        (EqualsNoCaseAscii(where, "root\\wmi") || EqualsNoCaseAscii(where, "\\\\.\\root\\wmi")) &&
        (!tables || tables->type != WmiValue::Type::Array || tables->items.empty())) {
        if (WmiInstance raw; RawSmbiosFromFirmware(&raw)) {
            instances->assign(1, std::move(raw));
            return wbem::kNoError;
        }
    }
    return rc;
}

long Win32Wmi::Query(const std::string& ns, const std::string& className,
                     std::vector<WmiInstance>* instances) {
    // Cleared first, so nothing from an earlier call remains; a failure partway through the rows
    // leaves the rows read so far.
    instances->clear();
    ComPtr<IWbemServices> services;
    if (long rc = Connect(ns, &services); rc != wbem::kNoError)
        return rc;
    // The class name goes into the query as it is: only names of the product's own classes
    // reach here, and one with anything but letters, digits and '_' is refused.
    for (char c : className) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return wbem::kInvalidClass;
    }
    const Bstr language("WQL"), query("SELECT * FROM " + className);
    ComPtr<IEnumWbemClassObject> rows;
    HRESULT hr = services->ExecQuery(language.Get(), query.Get(),
                                     WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                     rows.Put());
    if (FAILED(hr))
        return hr;
    for (;;) {
        ComPtr<IWbemClassObject> row;
        ULONG got = 0;
        // One row at a time, waiting without limit; zero rows returned marks the end.
        hr = rows->Next(WBEM_INFINITE, 1, row.Put(), &got);
        if (FAILED(hr))
            return hr;
        if (got == 0)
            return wbem::kNoError;
        WmiInstance instance;
        ReadObject(row.Get(), &instance.relPath, &instance.properties);
        instances->push_back(std::move(instance));
    }
}

long Win32Wmi::ExecMethod(const std::string& ns, const std::string& objectPath,
                          const std::string& method, const WmiParameters& in, WmiParameters* out) {
    out->clear();
    ComPtr<IWbemServices> services;
    if (long rc = Connect(ns, &services); rc != wbem::kNoError)
        return rc;
    // The class is the object path up to its first '.', e.g. "Win32_Process.Handle=\"4\"" gives
    // "Win32_Process"; a path without '.' is taken whole.
    const std::string className = objectPath.substr(0, objectPath.find('.'));
    const Bstr classPath(className), path(objectPath), methodName(method);
    ComPtr<IWbemClassObject> classObject, signature, input, output;
    HRESULT hr = services->GetObject(classPath.Get(), 0, nullptr, classObject.Put(), nullptr);
    if (FAILED(hr))
        return hr;
    // The input signature is null for a method without input parameters, and then no input object
    // is built and `in` is not used.
    hr = classObject->GetMethod(Wide(method).c_str(), 0, signature.Put(), nullptr);
    if (FAILED(hr))
        return hr;
    if (signature.Get()) {
        hr = signature->SpawnInstance(0, input.Put());
        if (FAILED(hr))
            return hr;
        for (const auto& [name, value] : in) {
            VARIANT v;
            ToVariant(value, &v);
            // The first failed Put ends the call; the VARIANT is cleared first, freeing any string
            // made for it.
            hr = input->Put(Wide(name).c_str(), 0, &v, 0);
            VariantClear(&v);
            if (FAILED(hr))
                return hr;
        }
    }
    hr = services->ExecMethod(path.Get(), methodName.Get(), 0, nullptr, input.Get(), output.Put(),
                              nullptr);
    if (FAILED(hr))
        return hr;
    // The output object is read without its path, and only when the method returned one.
    if (output.Get())
        ReadObject(output.Get(), nullptr, out);
    return wbem::kNoError;
}

}  // namespace tw::port::win32
