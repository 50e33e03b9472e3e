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
# (core/maintenance/: scheduled scans, self-update) and the front ends.
set(facade "^core/engine/Tarnwell(Parts)?\\.(h|cpp)$")
set(rules
  # The port's implementations stay behind its interfaces.
  "^(core|cli|gui|helper64)/|^common/[^/]*$ @ a port implementation above the port @ ^platform/(sim|win32)/"
  # The support library knows nothing of the engine.
  "^common/ @ the engine in the support library @ ^(engine|model|scan|install|web|maintenance)/"
  # Models depend on nothing else in the core.
  "^core/model/ @ the core in a model @ ^(engine|scan|install|web|maintenance)/"
  # The engine's support serves the parts and knows none of them.
  "^core/engine/ @ a part in the engine's support @ ^(scan|install|web|maintenance)/|^engine/Tarnwell\\.h$ @ ${facade}"
  # The parts depend on models, support, the port and the parts below them, never on the facade
  # that holds them.
  "^core/(scan|web|install)/ @ the facade in a part it holds @ ^engine/Tarnwell\\.h$"
  "^core/scan/ @ a later part in the scan @ ^(web|install|maintenance)/"
  "^core/web/ @ a later part in the web client @ ^(install|maintenance)/"
  "^core/install/ @ what uses the engine in the install run @ ^maintenance/"
  # The facade holds the parts; what uses the whole engine stands above it.
  "${facade} @ what uses the engine in the facade @ ^maintenance/"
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
