#pragma once
// Chassis type and power status of the machine, queried anew for each check.
#include <cstdint>
#include <set>

#include "CoreApi.h"
#include "platform/SystemInfo.h"

class CHardware {
public:
    enum AcStatus { AcUnknown = 0, AcOnline = 1, AcOffline = 2 };
    enum BatteryState { BatteryUnknown = 0, BatteryPresent = 1, BatteryNone = 2 };

    bool IsNotebook();
    void ChassisTypeGet();
    bool SystemPowerStatusGet();

    int GetAcStatus() const { return m_nACStatus; }
    int GetBatteryState() const { return m_nBatteryState; }
    int GetBatteryLifePercent() const { return m_powerStatus.batteryLifePercent; }
    const std::set<uint32_t>& GetChassisTypes() const { return m_setChassisType; }

private:
    tw::port::PowerStatus m_powerStatus{0, 0, 0};
    std::set<uint32_t> m_setChassisType;
    int m_nACStatus = AcUnknown;
    int m_nBatteryState = BatteryUnknown;
};

// The power condition of a notebook for an installation, from its power status
// (0 sufficient, 1 battery low, 2 cannot be judged).
int JudgeNotebookCondition(int acStatus, int batteryState, int batteryLifePercent);
