#pragma once
// The progress messages every long operation sends to the front ends, with the fixed list of
// parameters each one carries.
#include <cstdint>
#include <string>
#include <vector>

#include "CoreApi.h"

enum eStatusMessage {
    CheckingInternetConnection = 0,
    CheckingInternetConnectionFinished = 1,
    NewTWVersionAvailable = 2,
    StartingSystemIdentification = 3,
    SetSystemName = 4,
    DownloadingXmlCatalogFinished = 5,
    Download_Init = 6,
    Download_Init_Size = 7,
    Download_File_Init = 8,
    Download_File_Progress = 9,
    Download_Finished = 10,
    Dependencies_PrePackageFound = 11,
    Dependencies_PostPackageFound = 12,
    Dependencies_Finished = 13,
    Dependencies_Failed = 14,
    PreparingInstallation = 15,
    PreparingFinished = 16,
    PreparingExtractionFailed = 17,
    PreparingHotfixInstallation = 18,
    PreparingHotfixFinished = 19,
    PreparingHotfixFailed = 20,
    SoftwareInstallationInit = 21,
    SoftwareInstallationFinished = 22,
    SoftwareInstallationFailed = 23,
    DriverInstallationInit = 24,
    DriverInstallationFinished = 25,
    DriverInstallationFailed = 26,
    HotfixInstallationInit = 27,
    HotfixInstallationFinished = 28,
    HotfixInstallationFailed = 29,
    BiosUpdateFailed = 30,
    Update_ConnectingDownloadServer = 31,
    Update_DownloadFailed = 32,
    Update_StartingExtraction = 33,
    Update_ExtractionFailed = 34,
    Update_Restarting_Tarnwell = 35,
    Update_Starting_Installation = 36,
    Update_Installation_Finished = 37,
};

constexpr int kStatusMessageCount = 38;

// One parameter of a status message, turned into text the way the callbacks receive it:
// text as is, 32-bit integers "%d", doubles "%f", 64-bit integers in full.
class TW_CORE_API StatusParam {
public:
    enum Kind : char { Text = 'T', Int32 = 'I', Double = 'D', Int64 = 'Q' };

    StatusParam(const char* text) : kind_(Text), text_(text ? text : "") {}
    StatusParam(const std::string& text) : kind_(Text), text_(text) {}
    StatusParam(int value) : kind_(Int32), integer_(value) {}
    StatusParam(unsigned value) : kind_(Int32), integer_(static_cast<int32_t>(value)) {}
    StatusParam(long value) : kind_(Int64), integer_(value) {}
    StatusParam(long long value) : kind_(Int64), integer_(value) {}
    StatusParam(unsigned long value) : kind_(Int64), integer_(static_cast<int64_t>(value)) {}
    StatusParam(unsigned long long value) : kind_(Int64), integer_(static_cast<int64_t>(value)) {}
    StatusParam(double value) : kind_(Double), real_(value) {}

    Kind kind() const { return kind_; }
    std::string ToString() const;

private:
    Kind kind_;
    std::string text_;
    int64_t integer_ = 0;
    double real_ = 0;
};

// The name of a message as the trace shows it ("<unknown>" outside the table).
TW_CORE_API const char* StatusMessageName(int message);
// The kinds of a message's parameters in order, one StatusParam::Kind letter each.
TW_CORE_API const char* StatusMessageParameterKinds(int message);

// Receiver of status messages; the front end that makes one deletes it.
class CStatusReceiver {
public:
    virtual bool Notify(eStatusMessage message, const std::vector<std::string>& parameters) = 0;

protected:
    ~CStatusReceiver() = default;
};

// Binds the receiver to a member function of a front-end object.
template <typename T>
class TStatusReceiver : public CStatusReceiver {
public:
    using Member = bool (T::*)(eStatusMessage, const std::vector<std::string>&);
    TStatusReceiver(T* object = nullptr, Member member = nullptr)
        : m_pObject(object), m_pMember(member) {}
    virtual ~TStatusReceiver() = default;
    bool Notify(eStatusMessage message, const std::vector<std::string>& parameters) override {
        if (!m_pObject || !m_pMember)
            return false;
        return (m_pObject->*m_pMember)(message, parameters);
    }

private:
    T* m_pObject;
    Member m_pMember;
};
