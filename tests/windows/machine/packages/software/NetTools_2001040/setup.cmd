@rem The application's setup program: registers the installed version.
@reg.exe add "HKLM\SOFTWARE\Veyra\NetTools" /v Version /t REG_SZ /d 3.0 /f >nul
