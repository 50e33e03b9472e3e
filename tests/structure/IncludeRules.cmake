# The directions the sources' #include lines may take, checked on a tree:
#   cmake -DROOT=<source tree> -P IncludeRules.cmake
# Each rule: the files it covers (a regular expression on the path below ROOT), what is
# forbidden, and the included names that are (a regular expression), joined by " @ ". A break
# prints the file, the line and the rule, and fails.
set(rules
  # The port's implementations stay behind its interfaces.
  "^(core|cli|gui|helper64)/|^common/[^/]*$ @ a port implementation above the port @ ^platform/(sim|win32)/"
  # The support library knows nothing of the engine.
  "^common/ @ the engine in the support library @ ^(engine|scan|install|web|maintenance)/"
  # The engine's parts depend on models and the port, never on the facade that holds them.
  "^core/engine/RunState\\. @ the facade in a part it holds @ ^engine/Tarnwell\\.h$"
  "^core/web/WebClient\\. @ the facade in a part it holds @ ^engine/Tarnwell\\.h$"
  "^core/install/DownloadList\\. @ the facade in a part it holds @ ^engine/Tarnwell\\.h$"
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
    if(source MATCHES "${files}")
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
