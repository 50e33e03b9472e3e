#pragma once
// Self-update and installation of the product. The relay comes with the download service;
// until then every operation reports failure.
#include <atomic>
#include <string>

#include "CoreApi.h"

class TW_CORE_API CUpdate {
public:
    bool Install(const std::string&) { return false; }
    bool CleanUpInstall(const std::string&) { return false; }
    bool Update(bool) { return false; }
    void CancelUpdate() { m_bCancel = true; }

private:
    std::atomic<bool> m_bCancel{false};
};
