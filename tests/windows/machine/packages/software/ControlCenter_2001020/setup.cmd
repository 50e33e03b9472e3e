@rem The application's setup program: registers the installed version.
@reg.exe add "HKLM\SOFTWARE\Veyra\ControlCenter" /v Version /t REG_SZ /d 1.5 /f >nul
