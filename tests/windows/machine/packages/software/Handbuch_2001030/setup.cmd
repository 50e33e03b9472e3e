@rem The application's setup program: registers the installed version.
@reg.exe add "HKLM\SOFTWARE\Veyra\Handbuch" /v Version /t REG_SZ /d 1.0 /f >nul
