#pragma once
// The package model: what every kind of package (driver, application, Windows update, BIOS
// update) has in common, and the driver, application and hotfix kinds.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CoreApi.h"
#include "model/PackageDescription.h"

enum ePackageType { PackageDriver = 0, PackageApplication = 1, PackageHotfix = 2, PackageBios = 3 };

class TW_CORE_API CPackageEx {
public:
    explicit CPackageEx(ePackageType type) : m_ePackageType(type) {}
    virtual ~CPackageEx() = default;

    ePackageType GetPackageType() const { return m_ePackageType; }
    std::string GetID() const { return m_sID; }
    std::string GetPath() const { return m_sPath; }
    std::string GetName() const { return m_sName; }
    std::string GetDescription() const { return m_sDescription; }
    void SetID(const std::string& s) { m_sID = s; }
    void SetPath(const std::string& s) { m_sPath = s; }
    void SetName(const std::string& s) { m_sName = s; }
    void SetDescription(const std::string& s) { m_sDescription = s; }
    // The SHA-256 of the package's file (hexadecimal) when its description gives one: then it
    // is what a download must match.
    const std::string& GetSha256() const { return m_sSha256; }
    void SetSha256(const std::string& s) { m_sSha256 = s; }

private:
    ePackageType m_ePackageType;
    std::string m_sID;
    std::string m_sPath;
    std::string m_sDescription;
    std::string m_sName;
    std::string m_sSha256;
};

// A driver package matched to one device of the machine (or to none, for a "static" package).
class TW_CORE_API CPackageDriver : public CPackageEx {
public:
    CPackageDriver() : CPackageEx(PackageDriver) {}

    std::string m_sCRC;
    std::string m_sReboot;
    std::string m_sSequence;
    std::string m_sInfDate;
    std::string m_sInfVersion;
    std::string m_sInstallationFile;
    std::string m_sManufacturer;
    std::string m_sPCIID;              // the device's ID as the description writes it
    std::string m_sRegistryPath;       // the device's driver key; empty for a static package
    std::string m_sDeviceType;         // class description; "Unknown device" for a static package
    std::string m_sDeviceDescription;  // the device's own name; empty for a static package
    std::string m_sDeviceHardwareID;   // the device's most specific hardware ID
    std::string m_sType;               // dependency type: "pre", "post" or empty
    int32_t m_nMatchLevel = 0;
    std::string m_sClassGuid;
    std::string m_sSetupFile;
    std::string m_sSetupParameter;
    std::string m_sParentPackage;
    std::string m_sOldDriverDate;
    std::string m_sOldDriverVersion;  // of the driver the device has
    std::string m_sMatchedHardwareID;
    long m_nSequenceValue = 0;  // the sequence as a number, kept by the list that holds the package

    std::string GetPCIID() const { return m_sPCIID; }
};

// An application description.
class TW_CORE_API CApplication {
public:
    std::string GetVersion() const { return m_sVersion; }
    std::string GetReleaseDate() const { return m_sReleaseDate; }
    std::string GetManufacturer() const { return m_sManufacturer; }
    std::string GetSequence() const { return m_sSequence; }
    std::string GetParentPackageID() const { return m_sParentPackageID; }

    std::string m_sName;
    std::string m_sPackageID;
    std::string m_sDescription;
    std::string m_sSetupFile;
    std::string m_sSetupParameter;
    std::string m_sReboot;
    std::string m_sReleaseDate;
    std::string m_sVersion;
    std::string m_sManufacturer;
    std::string m_sCRC;
    std::string m_sSha256;
    std::string m_sLanguage;
    std::string m_sSequence;
    std::string m_sType;
    std::string m_sMethod;
    std::string m_sParentPackageID;
    std::vector<InfData> m_deviceDependencies;
    std::vector<RegKeyCheck> m_registryChecks;
};

class TW_CORE_API CPackageApplication : public CPackageEx {
public:
    explicit CPackageApplication(CApplication* application = nullptr)
        : CPackageEx(PackageApplication), m_pApplication(application) {}
    CApplication* Application() const { return m_pApplication; }

private:
    CApplication* m_pApplication;  // owned by the engine's application list
};

class TW_CORE_API CHotfix : public CPackageEx {
public:
    CHotfix() : CPackageEx(PackageHotfix) {}
    std::string GetSequence() const { return m_sSequence; }
    std::string GetLanguage() const { return m_sLanguage; }
    std::string GetServicePack() const { return m_sServicePack; }
    std::string GetMinServicePack() const { return m_sMinServicePack; }
    std::string GetParameter() const { return m_sParameter; }
    std::string GetReboot() const { return m_sReboot; }
    std::string GetKbId() const { return m_sKbId; }
    void SetSequence(const std::string& s) { m_sSequence = s; }
    void SetLanguage(const std::string& s) { m_sLanguage = s; }
    void SetServicePack(const std::string& s) { m_sServicePack = s; }
    void SetMinServicePack(const std::string& s) { m_sMinServicePack = s; }
    void SetParameter(const std::string& s) { m_sParameter = s; }
    void SetPreInstall(const std::string& s) { m_sPreInstall = s; }
    void SetBoard(const std::string& s) { m_sBoard = s; }
    void SetReboot(const std::string& s) { m_sReboot = s; }
    void SetKbId(const std::string& s) { m_sKbId = s; }

private:
    std::string m_sSequence, m_sLanguage, m_sServicePack, m_sMinServicePack, m_sParameter,
        m_sPreInstall, m_sBoard, m_sReboot, m_sKbId;
};

// The scan's lists of packages newer than what the machine has, in install order.
using CompatibleDriverPackageList = std::vector<CPackageDriver*>;
using CompatibleApplicationPackageList = std::vector<CPackageApplication*>;
using CompatibleHotfixPackageList = std::vector<CHotfix*>;
