#pragma once
// The engine's enumerations that the front ends see.

enum eExecutableType { ExecutableGui = 0, ExecutableCommandLine = 1 };

// Coarse engine state; 1 to 3 are never set.
enum eStatus { StatusIdle = 0, StatusPreparingInstall = 4, StatusInstalling = 5 };

// Power condition of a notebook for an installation.
enum eACStatus { ACStatusSufficient = 0, ACStatusBatteryLow = 1, ACStatusUnknown = 2 };

// Outcome of the web-service sequence; the values are the command line's exit codes.
enum eResult {
    ResultSuccess = 0,
    ResultNoInternetConnection = 100,
    ResultNoWebServiceConnection = 110,
    ResultWebServiceDisabled = 120,
    ResultSystemNotSupported = 130,
    ResultOsNotSupported = 131,
    ResultVersionBlocked = 150,
    ResultNewVersionStop = 155,
    ResultDownloadDenied = 170,
    ResultCancelled = 200,
};
