@rem The driver's setup program: hands its INF file to the system.
@pnputil.exe /add-driver "%~dp0mei\heci.inf" /install >nul
