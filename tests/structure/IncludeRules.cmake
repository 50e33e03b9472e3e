# The directions the sources' #include lines may take, checked on a tree:
#   cmake -DROOT=<source tree> -P IncludeRules.cmake
# Each rule: the files it covers (a regular expression on the path below ROOT), what is
# forbidden, the included names that are (a regular expression), and optionally the covered
# files it leaves out, joined by " @ ". A break prints the file, the line and the rule, and
# fails.
#
# The core's layers, from the bottom: the models (core/model/); the engine's support (core/engine/
# but the facade: settings, XML log, paths, digests, ZIP, status messages, the run's state); the
# parts, each below the next: the scan (core/scan/), the web client (core/web/), the install run
# (core/install/); the facade (core/engine/Tarnwell*); above it, what uses the whole engine
# (core/maintenance/: scheduled scans, self-update) and the front ends. The headers the front
# ends may include are in core/public/ (and the models); each belongs to the layer that
# implements it.
set(facade "^core/engine/Tarnwell(Parts)?\\.(h|cpp)$")
set(internal "^(engine|scan|install|web|maintenance)/")
set(public_scan "OsDetect|WMI|HotfixInstaller")
set(public_web "DetectFx|BIOSUpdate")
set(public_above "Tarnwell|Update|TaskScheduler")
set(rules
  # The port's implementations stay behind its interfaces.
  "^(core|cli|gui|helper64)/|^common/[^/]*$ @ a port implementation above the port @ ^platform/(sim|win32)/"
  # The support library knows nothing of the engine.
  "^common/ @ the engine in the support library @ ^(engine|model|public|scan|install|web|maintenance)/"
  # Models depend on nothing else in the core.
  "^core/model/ @ the core in a model @ ^(engine|public|scan|install|web|maintenance)/"
  # The public interface stands on itself and the models.
  "^core/public/ @ an internal header in the public interface @ ${internal}"
  # The front ends use the public interface only.
  "^(cli|gui)/ @ an internal header in a front end @ ${internal}"
  # The engine's support serves the parts and knows none of them.
  "^core/engine/ @ a part in the engine's support @ ^(scan|install|web|maintenance)/|^public/(${public_scan}|${public_web}|${public_above})\\.h$ @ ${facade}"
  # The parts depend on models, support, the port and the parts below them, never on the facade
  # that holds them.
  "^core/scan/ @ a later layer in the scan @ ^(web|install|maintenance)/|^public/(${public_web}|${public_above})\\.h$"
  "^core/web/ @ a later layer in the web client @ ^(install|maintenance)/|^public/(${public_above})\\.h$"
  "^core/install/ @ a later layer in the install run @ ^maintenance/|^public/(${public_above})\\.h$"
  # The facade holds the parts; what uses the whole engine stands above it.
  "${facade} @ what uses the engine in the facade @ ^maintenance/|^public/(Update|TaskScheduler)\\.h$"
)
set(sources)
foreach(folder core cli gui helper64 common)
  file(GLOB_RECURSE found RELATIVE ${ROOT} ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.h)
  list(APPEND sources ${found})
endforeach()
set(breaks 0)
foreach(source ${sources})
  set(covering)
  foreach(rule ${rules})
    string(REPLACE " @ " ";" parts "${rule}")
    list(GET parts 0 files)
    list(LENGTH parts fields)
    set(excepted FALSE)
    if(fields GREATER 3)
      list(GET parts 3 except)
      if(source MATCHES "${except}")
        set(excepted TRUE)
      endif()
    endif()
    if(source MATCHES "${files}" AND NOT excepted)
      list(APPEND covering "${rule}")
    endif()
  endforeach()
  if(NOT covering)
    continue()
  endif()
  file(STRINGS ${ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" name "${line}")
    foreach(rule ${covering})
      string(REPLACE " @ " ";" parts "${rule}")
      list(GET parts 1 what)
      list(GET parts 2 forbidden)
      if(name MATCHES "${forbidden}")
        message("${source}: #include \"${name}\": ${what}")
        math(EXPR breaks "${breaks} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()
if(breaks GREATER 0)
  message(FATAL_ERROR "${breaks} include(s) against the rules")
endif()
