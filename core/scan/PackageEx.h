#pragma once
// The package base: what every kind of package (driver, application, Windows update, BIOS
// update) has in common.
#include <string>

#include "CoreApi.h"

enum ePackageType { PackageDriver = 0, PackageApplication = 1, PackageHotfix = 2, PackageBios = 3 };

class TW_CORE_API CPackageEx {
  public:
    explicit CPackageEx(ePackageType type) : m_ePackageType(type) {}

    ePackageType GetPackageType() const { return m_ePackageType; }
    std::string GetID() const { return m_sID; }
    std::string GetPath() const { return m_sPath; }
    std::string GetName() const { return m_sName; }
    std::string GetDescription() const { return m_sDescription; }
    void SetID(const std::string& s) { m_sID = s; }
    void SetPath(const std::string& s) { m_sPath = s; }
    void SetName(const std::string& s) { m_sName = s; }
    void SetDescription(const std::string& s) { m_sDescription = s; }

  private:
    ePackageType m_ePackageType;
    std::string m_sID;
    std::string m_sPath;
    std::string m_sDescription;
    std::string m_sName;
};

// A driver package matched to one device of the machine.
class TW_CORE_API CPackageDriver : public CPackageEx {
  public:
    CPackageDriver() : CPackageEx(PackageDriver) {}
    // The device's hardware ID as the package description writes it.
    std::string GetPCIID() const { return m_sPCIID; }
    void SetPCIID(const std::string& s) { m_sPCIID = s; }

  private:
    std::string m_sPCIID;
};

class TW_CORE_API CPackageApplication : public CPackageEx {
  public:
    CPackageApplication() : CPackageEx(PackageApplication) {}
};

class TW_CORE_API CHotfix : public CPackageEx {
  public:
    CHotfix() : CPackageEx(PackageHotfix) {}
};
