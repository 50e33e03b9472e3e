@rem The application's setup program: registers the installed version.
@reg.exe add "HKLM\SOFTWARE\Veyra\PowerManager" /v Version /t REG_SZ /d 2.1 /f >nul
