# The libraries of the Windows build that Debian has no mingw builds of, compiled from the
# sources scripts/windows-deps.sh fetched, under the names the Linux build finds them by.
set(TW_WINDOWS_DEPS "" CACHE PATH "The folder scripts/windows-deps.sh filled")
if(NOT EXISTS "${TW_WINDOWS_DEPS}/pugixml/src/pugixml.cpp")
  message(FATAL_ERROR "TW_WINDOWS_DEPS must name the folder scripts/windows-deps.sh filled")
endif()
enable_language(C)

add_library(tw_pugixml STATIC ${TW_WINDOWS_DEPS}/pugixml/src/pugixml.cpp)
target_include_directories(tw_pugixml SYSTEM PUBLIC ${TW_WINDOWS_DEPS}/pugixml/src)
add_library(pugixml::pugixml ALIAS tw_pugixml)

find_package(ZLIB REQUIRED)
set(minizip ${TW_WINDOWS_DEPS}/minizip)
add_library(tw_minizip STATIC ${minizip}/ioapi.c ${minizip}/unzip.c ${minizip}/zip.c
  ${minizip}/iowin32.c)
target_include_directories(tw_minizip SYSTEM PUBLIC ${minizip})
target_link_libraries(tw_minizip PUBLIC ZLIB::ZLIB)
add_library(PkgConfig::MINIZIP ALIAS tw_minizip)

add_library(tw_nlohmann_json INTERFACE)
target_include_directories(tw_nlohmann_json SYSTEM INTERFACE ${TW_WINDOWS_DEPS}/include)
add_library(nlohmann_json::nlohmann_json ALIAS tw_nlohmann_json)

# The compiler's runtime libraries lie beside the programs, as an installer would put them.
foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll zlib1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${found}")
    find_file(found_${runtime} ${runtime} PATHS /usr/x86_64-w64-mingw32/lib NO_DEFAULT_PATH)
    set(found ${found_${runtime}})
  endif()
  if(EXISTS "${found}")
    file(COPY ${found} DESTINATION ${TW_BIN_DIR})
  else()
    message(WARNING "${runtime} not found; the programs will not start without it")
  endif()
endforeach()
